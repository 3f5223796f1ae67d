#pragma once

#include <QLabel>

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

// A key the edit's validator or mask refuses is not lost silently: the
// line says what the field takes, with a beep.
void sayRefusedKeys(QLineEdit *edit, THintLine *hint, const QString &what);

} // namespace tramelo
