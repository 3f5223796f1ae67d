/*
 * Lets edits explain refused or unfinished input on a THintLine, which shows a message for a
 * limited time and then clears itself. TTypedValidator runs the amount or date check and keeps the
 * reason for its last refusal. sayRefusedKeys reads that reason when the edit rejects a key.
 * sayUnfinished installs a filter that holds back Enter and Tab while the text is not yet
 * acceptable.
 */
#include "editor/gui/InputHints.h"

#include <QApplication>
#include <QKeyEvent>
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
    // One-shot timer: each say restarts it, so the latest message gets its full time.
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
    // After clearing, the line stays visible only when it keeps its place.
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

TypedCheck TTypedValidator::check(const QString &text) const
{
    return m_kind == Amount ? CheckTypedAmount(text) : CheckTypedDate(text);
}

QValidator::State TTypedValidator::validate(QString &input, int &) const
{
    const TypedCheck r = check(input);
    // Kept for the refusal only: a key the mask refuses never gets here.
    m_why = r.state == TypedState::Invalid ? r.why : QString();
    switch (r.state) {
    case TypedState::Invalid: return Invalid;
    case TypedState::Intermediate: return Intermediate;
    case TypedState::Acceptable: break;
    }
    return Acceptable;
}

void sayRefusedKeys(QLineEdit *edit, THintLine *hint, const QString &what)
{
    if (!edit || !hint)
        return;
    // Both are held as QPointer and checked in the handler, so a destroyed line or edit makes it
    // return quietly.
    const QPointer<THintLine> line(hint);
    const QPointer<QLineEdit> field(edit);
    QObject::connect(edit, &QLineEdit::inputRejected, hint, [line, field, what] {
        if (!line || !field)
            return;
        // The validator's own reason for this key, when it gave one (a key
        // the mask refuses never reaches it).
        QString why;
        // takeWhy reads and clears the reason, so the same reason is not repeated for a later
        // refusal by the mask.
        if (auto *v = qobject_cast<TTypedValidator *>(const_cast<QValidator *>(field->validator())))
            why = v->takeWhy();
        line->say(why.isEmpty() ? what : why, true);
    });
}

namespace {

class UnfinishedWatch : public QObject {
public:
    UnfinishedWatch(QLineEdit *edit, THintLine *hint) : QObject(edit), m_edit(edit), m_hint(hint)
    {
        edit->installEventFilter(this);
    }

protected:
    bool eventFilter(QObject *, QEvent *event) override
    {
        const auto *v = qobject_cast<const TTypedValidator *>(m_edit->validator());
        // Events pass through untouched while the edit has no TTypedValidator or the line is gone.
        if (!v || !m_hint)
            return false;
        const TypedCheck r = v->check(m_edit->displayText());
        if (r.state == TypedState::Acceptable)
            return false;
        if (event->type() == QEvent::KeyPress) {
            const int k = static_cast<QKeyEvent *>(event)->key();
            if (k == Qt::Key_Return || k == Qt::Key_Enter || k == Qt::Key_Tab || k == Qt::Key_Backtab) {
                m_hint->say(r.why, true);
                // Swallowing the key keeps Enter from committing and Tab from moving focus.
                return true;
            }
        } else if (event->type() == QEvent::FocusOut) {
            // Leaving the field is not prevented; the line only reports the text that was not
            // accepted.
            m_hint->say(QStringLiteral("Значение «%1» не принято. %2").arg(m_edit->text(), r.why), true);
        }
        return false;
    }

private:
    QLineEdit *m_edit;
    QPointer<THintLine> m_hint;
};

} // namespace

void sayUnfinished(QLineEdit *edit, THintLine *hint)
{
    // The watcher is a child of the edit, so it is deleted with it.
    if (edit && hint)
        new UnfinishedWatch(edit, hint);
}

} // namespace tramelo
