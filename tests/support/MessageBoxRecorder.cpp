/*
 * Installs a handler that records each box and answers from the queued answers in order. Once the
 * queue is empty, it answers Yes for yes/no boxes and Ok for the rest. The destructor puts the
 * earlier handler back.
 */
#include "support/MessageBoxRecorder.h"

#include <QStringList>

namespace tramelo::test {

MessageBoxRecorder::MessageBoxRecorder()
{
    m_previous = setMessageBoxHandler([this](const MessageBoxRequest &r) {
        // A box is recorded even when it is answered from the queue.
        m_shown.append(r);
        if (!m_answers.empty()) {
            const MsgResult a = m_answers.front();
            m_answers.pop_front();
            return a;
        }
        return r.buttons == MsgButtons::YesNo || r.buttons == MsgButtons::YesNoCancel ? MsgResult::Yes : MsgResult::Ok;
    });
}

MessageBoxRecorder::~MessageBoxRecorder()
{
    setMessageBoxHandler(std::move(m_previous));
}

QStringList MessageBoxRecorder::texts() const
{
    QStringList out;
    for (const auto &r : m_shown)
        out.append(r.text);
    return out;
}

} // namespace tramelo::test
