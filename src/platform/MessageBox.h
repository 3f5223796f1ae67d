#pragma once

#include <QString>

#include <functional>
#include <optional>

namespace tramelo {

enum class MsgIcon { None, Information, Warning, Error, Question };
enum class MsgButtons { Ok, OkCancel, YesNo, YesNoCancel };
enum class MsgResult { Ok, Cancel, Yes, No };

struct MessageBoxRequest {
    QString text;
    QString caption; // empty: no title text
    MsgIcon icon = MsgIcon::None;
    MsgButtons buttons = MsgButtons::Ok;
    bool systemModal = false;
    // The button Enter presses; the first one when not set. A question whose
    // Yes cannot be undone makes No the default.
    std::optional<MsgResult> defaultButton{};
};

// Every message box of the program goes through here, on the user-interface
// thread. The GUI installs a handler that shows real dialogs; tests install
// one that records the texts and answers for the user. Without a handler the
// text goes to stderr and the box answers as if its first button was pressed.
using MessageBoxHandler = std::function<MsgResult(const MessageBoxRequest &)>;
MsgResult showMessageBox(const MessageBoxRequest &request);
MessageBoxHandler setMessageBoxHandler(MessageBoxHandler handler); // returns the previous one

// Shorthands for the common forms.
MsgResult showInfo(const QString &text, const QString &caption = {});
MsgResult showWarning(const QString &text, const QString &caption = {});
MsgResult showError(const QString &text, const QString &caption = {});
MsgResult askYesNo(const QString &text, const QString &caption = {}, MsgIcon icon = MsgIcon::Question);

} // namespace tramelo
