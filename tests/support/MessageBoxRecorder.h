#pragma once

#include "platform/MessageBox.h"

#include <QList>

#include <deque>

namespace tramelo::test {

// Answers the program's message boxes for a test and keeps what they said.
// Boxes are answered from the queue of answers given, then with the first
// button (Ok or Yes).
class MessageBoxRecorder {
public:
    MessageBoxRecorder();
    ~MessageBoxRecorder();

    void answerNext(MsgResult answer) { m_answers.push_back(answer); }
    const QList<MessageBoxRequest> &shown() const { return m_shown; }
    QStringList texts() const;
    QString lastText() const { return m_shown.isEmpty() ? QString() : m_shown.last().text; }
    void clear() { m_shown.clear(); }

private:
    MessageBoxHandler m_previous;
    QList<MessageBoxRequest> m_shown;
    std::deque<MsgResult> m_answers;
};

} // namespace tramelo::test
