/*
 * A top-level guide window: a bar of back, forward and contents buttons above a QTextBrowser. The
 * buttons drive the browser's history, and the browser's availability signals switch them on and
 * off. showPage checks the file first, then points the browser's search path at the file's folder
 * and loads the page.
 */
#include "app/gui/HelpWindow.h"

#include <QFileInfo>
#include <QHBoxLayout>
#include <QKeySequence>
#include <QShortcut>
#include <QTextBrowser>
#include <QToolButton>
#include <QUrl>
#include <QVBoxLayout>

namespace tramelo {

// Qt::Window makes this a separate top-level window even when it has a parent.
THelpWindow::THelpWindow(QWidget *parent) : QWidget(parent, Qt::Window)
{
    setObjectName(QStringLiteral("helpWindow"));
    setWindowTitle(QStringLiteral("Справка — Tramelo"));
    auto *column = new QVBoxLayout(this);
    column->setContentsMargins(4, 4, 4, 4);

    auto *bar = new QHBoxLayout;
    // Each button is parented to the window and added to the bar in call order, so the bar reads
    // back, forward, contents from left to right.
    const auto button = [this, bar](const char *name, const QString &text, const QString &hint) {
        auto *b = new QToolButton(this);
        b->setObjectName(QString::fromLatin1(name));
        b->setText(text);
        b->setToolTip(hint);
        bar->addWidget(b);
        return b;
    };
    QToolButton *back = button("helpBack", QStringLiteral("Назад"), QStringLiteral("Назад (Alt+Влево)"));
    QToolButton *forward = button("helpForward", QStringLiteral("Вперед"), QStringLiteral("Вперед (Alt+Вправо)"));
    QToolButton *home = button("helpHome", QStringLiteral("Содержание"), QStringLiteral("К содержанию"));
    bar->addStretch(1);
    column->addLayout(bar);

    m_browser = new QTextBrowser(this);
    m_browser->setObjectName(QStringLiteral("helpBrowser"));
    // Links with external schemes are handed to the desktop; local links are followed inside the
    // browser.
    m_browser->setOpenExternalLinks(true);
    column->addWidget(m_browser, 1);

    // Both buttons start disabled because there is no history yet. The browser's signals enable
    // them once there is.
    back->setEnabled(false);
    forward->setEnabled(false);
    connect(back, &QToolButton::clicked, m_browser, &QTextBrowser::backward);
    connect(forward, &QToolButton::clicked, m_browser, &QTextBrowser::forward);
    connect(home, &QToolButton::clicked, m_browser, &QTextBrowser::home);
    connect(m_browser, &QTextBrowser::backwardAvailable, back, &QToolButton::setEnabled);
    connect(m_browser, &QTextBrowser::forwardAvailable, forward, &QToolButton::setEnabled);
    // Escape closes the guide, as a reader expects of such a window.
    auto *close = new QShortcut(QKeySequence(Qt::Key_Escape), this);
    connect(close, &QShortcut::activated, this, &QWidget::close);

    resize(900, 700);
}

bool THelpWindow::showPage(const QString &path)
{
    const QFileInfo file(path);
    if (!file.isFile() || !file.isReadable())
        return false;
    // Relative links and image names in the page resolve against the page's own folder.
    m_browser->setSearchPaths({file.absolutePath()});
    m_browser->setSource(QUrl::fromLocalFile(file.absoluteFilePath()));
    // Also returns false when the file loads but yields an empty document.
    return !m_browser->document()->isEmpty();
}

} // namespace tramelo
