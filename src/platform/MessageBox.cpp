/*
 * Routes every message box through one replaceable handler kept in a function-local static. The
 * shorthands only fill in a MessageBoxRequest and call showMessageBox.
 */
#include "platform/MessageBox.h"

#include <cstdio>

namespace tramelo {

namespace {

MessageBoxHandler &handler()
{
    static MessageBoxHandler h;
    return h;
}

} // namespace

MsgResult showMessageBox(const MessageBoxRequest &request)
{
    if (handler())
        return handler()(request);
    // Without a handler the output is "caption: text", or just the text when the caption is empty.
    std::fprintf(stderr, "%s%s%s\n", qUtf8Printable(request.caption), request.caption.isEmpty() ? "" : ": ",
                 qUtf8Printable(request.text));
    // Answers with the first button of the set and ignores defaultButton: Yes for YesNo and
    // YesNoCancel, Ok for the others.
    return request.buttons == MsgButtons::YesNo || request.buttons == MsgButtons::YesNoCancel ? MsgResult::Yes
                                                                                                : MsgResult::Ok;
}

MessageBoxHandler setMessageBoxHandler(MessageBoxHandler h)
{
    // Moving the old handler out before storing the new one lets a caller restore it later.
    // Installing an empty function brings back the stderr fallback.
    MessageBoxHandler previous = std::move(handler());
    handler() = std::move(h);
    return previous;
}

MsgResult showInfo(const QString &text, const QString &caption)
{
    return showMessageBox({text, caption, MsgIcon::Information, MsgButtons::Ok});
}

MsgResult showWarning(const QString &text, const QString &caption)
{
    return showMessageBox({text, caption, MsgIcon::Warning, MsgButtons::Ok});
}

MsgResult showError(const QString &text, const QString &caption)
{
    return showMessageBox({text, caption, MsgIcon::Error, MsgButtons::Ok});
}

MsgResult askYesNo(const QString &text, const QString &caption, MsgIcon icon)
{
    return showMessageBox({text, caption, icon, MsgButtons::YesNo});
}

} // namespace tramelo
