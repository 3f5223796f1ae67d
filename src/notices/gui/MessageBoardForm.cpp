/*
 * Builds the Qt widgets of the notice board and installs them as the process's MessageBoardUi.
 * WidgetMessageBoardUi first runs the TfmBackground splash modally to fetch the notices. It then
 * shows them in a modal TfmMessageBoard. Both dialogs are parented to the active window only when
 * that window is visible. installMessageBoardUi registers a single static instance, so the
 * registered pointer stays valid until the process exits.
 */
#include "notices/gui/MessageBoardForm.h"

#include "notices/MessageBoard.h"
#include "notices/gui/BackgroundForm.h"

#include <QApplication>
#include <QHBoxLayout>
#include <QPlainTextEdit>
#include <QPushButton>
#include <QScreen>
#include <QStyle>
#include <QVBoxLayout>

namespace tramelo {

TfmMessageBoard::TfmMessageBoard(const QString &caption, const QString &text, QWidget *parent) : QDialog(parent)
{
    setObjectName(QStringLiteral("fmMessageBoard"));
    setWindowTitle(caption);
    setWindowIcon(style()->standardIcon(QStyle::SP_MessageBoxInformation));
    setWindowFlag(Qt::WindowContextHelpButtonHint, false);

    QFont font(QStringLiteral("Tahoma"));
    // Pixel size rather than point size, so the memo's text has the same pixel height whatever the
    // screen's DPI.
    font.setPixelSize(13);
    memNotices = new QPlainTextEdit(this);
    memNotices->setObjectName(QStringLiteral("memNotices"));
    memNotices->setReadOnly(true);
    memNotices->setFont(font);
    memNotices->setVerticalScrollBarPolicy(Qt::ScrollBarAlwaysOn);
    // Click focus only, so the memo does not take keyboard focus when the dialog opens.
    memNotices->setFocusPolicy(Qt::ClickFocus);
    // The text keeps CR LF line breaks; the memo breaks lines at LF alone.
    QString shown = text;
    // Example: "a\r\n\r\nb" becomes "a\n\nb". Any lone CR left after that is removed by the next
    // line.
    shown.replace(QStringLiteral("\r\n"), QStringLiteral("\n"));
    shown.remove(QLatin1Char('\r'));
    memNotices->setPlainText(shown);

    btnClose = new QPushButton(QStringLiteral("Закрыть"), this);
    btnClose->setObjectName(QStringLiteral("btnClose"));
    // Not auto-default, so the button does not become the dialog's default when it gets focus.
    btnClose->setAutoDefault(false);
    // Close rejects the dialog; showNotices ignores the result.
    connect(btnClose, &QPushButton::clicked, this, &QDialog::reject);

    auto *layout = new QVBoxLayout(this);
    layout->setContentsMargins(6, 6, 6, 6);
    layout->addWidget(memNotices, 1);
    auto *buttons = new QHBoxLayout;
    buttons->addStretch(1);
    buttons->addWidget(btnClose);
    buttons->addStretch(1);
    layout->addLayout(buttons);

    resize(480, 360);
    // The dialog is centred on the primary screen's available area. Without a screen it keeps its
    // default position.
    if (const QScreen *screen = QGuiApplication::primaryScreen())
        move(screen->availableGeometry().center() - rect().center());
}

namespace {

QWidget *visibleOwner()
{
    QWidget *owner = QApplication::activeWindow();
    // An active window that is hidden is not used. nullptr makes the dialog a top-level window.
    return owner && owner->isVisible() ? owner : nullptr;
}

class WidgetMessageBoardUi : public MessageBoardUi {
public:
    bool fetchNotices(const NoticeRequest &request, QString &response) override
    {
        TfmBackground splash(request, visibleOwner());
        // Any result other than Accepted, including the user closing the splash, means no notices.
        if (splash.exec() != QDialog::Accepted)
            return false;
        response = splash.response();
        return true;
    }

    void showNotices(const QString &caption, const QString &text) override
    {
        TfmMessageBoard board(caption, text, visibleOwner());
        board.exec();
    }
};

} // namespace

void installMessageBoardUi()
{
    // A function-local static: it is created on the first call and lives until exit, and repeated
    // calls register the same object.
    static WidgetMessageBoardUi ui;
    setMessageBoardUi(&ui);
}

} // namespace tramelo
