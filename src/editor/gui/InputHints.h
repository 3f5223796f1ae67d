#pragma once

#include "editor/TypedInput.h"

#include <QLabel>
#include <QValidator>

#include <utility>

class QLineEdit;
class QTimer;

namespace tramelo {

// A line of the editor or of a pop-up frame that says, for a while, why a
// key did nothing or what a change did ("Допустимы только цифры...",
// "Поля ... очищены. Вернуть как было: Ctrl+Z"). A tool-tip would vanish
// with the very key release that caused it.
class THintLine : public QLabel {
    Q_OBJECT
public:
    explicit THintLine(QWidget *parent = nullptr);
    // Shows the text for ms milliseconds (beeping when asked); empty hides.
    void say(const QString &text, bool beep = false, int ms = 8000);
    void clearHint();
    // Keep the line's place in the layout while empty (inside frames whose
    // size is set when they open), or hide it.
    void setKeepsPlace(bool keep);

private:
    QTimer *m_timer;
    bool m_keepsPlace = false;
};

// Amounts and dates checked as they are typed (see editor/TypedInput.h): a
// key that makes the text wrong for good is refused, and the reason kept
// for the hint line.
class TTypedValidator : public QValidator {
    Q_OBJECT
public:
    enum Kind { Amount, Date };
    explicit TTypedValidator(Kind kind, QObject *parent = nullptr) : QValidator(parent), m_kind(kind) {}
    State validate(QString &input, int &pos) const override;
    // Why the last text it refused was wrong (once); empty when the refusal
    // was not its own (a key the input mask refuses).
    QString takeWhy() { return std::exchange(m_why, QString()); }
    TypedCheck check(const QString &text) const;

private:
    Kind m_kind;
    mutable QString m_why;
};

// A key the edit's validator or mask refuses is not lost silently: the
// line says why (the validator's reason, else what), with a beep.
void sayRefusedKeys(QLineEdit *edit, THintLine *hint, const QString &what);
// Enter or Tab on an unfinished amount or date is held back (the editor
// stays as typed) and the line says why; leaving the field so says it too.
void sayUnfinished(QLineEdit *edit, THintLine *hint);

} // namespace tramelo
