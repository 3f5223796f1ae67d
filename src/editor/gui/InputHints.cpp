#include "editor/gui/InputHints.h"

#include <QApplication>
#include <QLineEdit>
#include <QPointer>
#include <QTimer>

namespace tramelo {

THintLine::THintLine(QWidget *parent) : QLabel(parent), m_timer(new QTimer(this))
{
    setObjectName(QStringLiteral("hintLine"));
    setWordWrap(true);
    setTextFormat(Qt::PlainText);
    QPalette p = palette();
    p.setColor(QPalette::WindowText, QColor(0xA0, 0x20, 0x00));
    setPalette(p);
    m_timer->setSingleShot(true);
    connect(m_timer, &QTimer::timeout, this, &THintLine::clearHint);
    setVisible(false);
}

void THintLine::say(const QString &text, bool beep, int ms)
{
    if (text.isEmpty()) {
        clearHint();
        return;
    }
    setText(text);
    setToolTip(text);
    show();
    if (beep)
        QApplication::beep();
    m_timer->start(ms);
}

void THintLine::clearHint()
{
    m_timer->stop();
    clear();
    setToolTip(QString());
    setVisible(m_keepsPlace);
}

void THintLine::setKeepsPlace(bool keep)
{
    m_keepsPlace = keep;
    if (keep)
        show();
    else if (text().isEmpty())
        hide();
}

void sayRefusedKeys(QLineEdit *edit, THintLine *hint, const QString &what)
{
    if (!edit || !hint)
        return;
    const QPointer<THintLine> line(hint);
    QObject::connect(edit, &QLineEdit::inputRejected, hint, [line, what] {
        if (line)
            line->say(what, true);
    });
}

} // namespace tramelo
