/*
 * Shows the program's message-box requests as QMessageBox dialogs and maps the clicked button back
 * to a MsgResult. showWidgetBox, installed by installWidgetMessageBoxes, translates the icon,
 * builds the buttons from a fixed set per MsgButtons value and picks the default and escape
 * buttons. It then runs the box and looks the clicked button up among those it made.
 */
#include "platform/gui/WidgetMessageBoxes.h"

#include "platform/MessageBox.h"

#include <QApplication>
#include <QMessageBox>
#include <QPushButton>

namespace tramelo {

namespace {

QMessageBox::Icon toIcon(MsgIcon icon)
{
    switch (icon) {
    case MsgIcon::Information: return QMessageBox::Information;
    case MsgIcon::Warning: return QMessageBox::Warning;
    case MsgIcon::Error: return QMessageBox::Critical;
    case MsgIcon::Question: return QMessageBox::Question;
    // None, and any value outside the enum, give no icon.
    case MsgIcon::None: break;
    }
    return QMessageBox::NoIcon;
}

struct ButtonSpec {
    MsgResult result;
    const char *text;
    QMessageBox::ButtonRole role;
};

QList<ButtonSpec> buttonsFor(MsgButtons buttons)
{
    const ButtonSpec ok{MsgResult::Ok, "ОК", QMessageBox::AcceptRole};
    const ButtonSpec cancel{MsgResult::Cancel, "Отмена", QMessageBox::RejectRole};
    const ButtonSpec yes{MsgResult::Yes, "Да", QMessageBox::YesRole};
    const ButtonSpec no{MsgResult::No, "Нет", QMessageBox::NoRole};
    switch (buttons) {
    case MsgButtons::Ok: return {ok};
    case MsgButtons::OkCancel: return {ok, cancel};
    case MsgButtons::YesNo: return {yes, no};
    case MsgButtons::YesNoCancel: return {yes, no, cancel};
    }
    // A value outside the enum falls back to a lone Ok button.
    return {ok};
}

// What closing the box with Escape or the title bar means: Cancel where there
// is one, else No, else Ok.
MsgResult escapeResult(MsgButtons buttons)
{
    switch (buttons) {
    case MsgButtons::Ok: return MsgResult::Ok;
    case MsgButtons::YesNo: return MsgResult::No;
    case MsgButtons::OkCancel:
    case MsgButtons::YesNoCancel: return MsgResult::Cancel;
    }
    return MsgResult::Ok;
}

MsgResult showWidgetBox(const MessageBoxRequest &request)
{
    // An open modal dialog is preferred over the active window as parent; with neither, the box
    // has no parent.
    QWidget *parent = QApplication::activeModalWidget();
    if (!parent)
        parent = QApplication::activeWindow();
    QMessageBox box(parent);
    box.setObjectName(QStringLiteral("messageBox"));
    box.setWindowTitle(request.caption);
    box.setText(request.text);
    box.setIcon(toIcon(request.icon));
    // Plain text, so markup characters in the request show as written.
    box.setTextFormat(Qt::PlainText);
    // The platform's system-modal boxes block only this program here.
    box.setWindowModality(Qt::ApplicationModal);

    const QList<ButtonSpec> specs = buttonsFor(request.buttons);
    QList<QPair<QAbstractButton *, MsgResult>> made;
    for (const ButtonSpec &s : specs) {
        // The button texts are UTF-8 literals, hence fromUtf8.
        QPushButton *b = box.addButton(QString::fromUtf8(s.text), s.role);
        made.append({b, s.result});
    }
    // The first button is the default unless the requested default is among those made; e.g. YesNo
    // with a requested Cancel keeps Yes.
    QAbstractButton *byDefault = made.first().first;
    for (const auto &m : made)
        if (request.defaultButton && m.second == *request.defaultButton)
            byDefault = m.first;
    box.setDefaultButton(qobject_cast<QPushButton *>(byDefault));
    // The escape button is the one whose result matches escapeResult, which every button set
    // contains.
    const MsgResult onEscape = escapeResult(request.buttons);
    for (const auto &m : made)
        if (m.second == onEscape)
            box.setEscapeButton(m.first);

    box.exec();
    QAbstractButton *clicked = box.clickedButton();
    for (const auto &m : made)
        if (m.first == clicked)
            return m.second;
    // When the clicked button is none of those made, the box answers as if closed with Escape.
    return onEscape;
}

} // namespace

void installWidgetMessageBoxes()
{
    setMessageBoxHandler(showWidgetBox);
}

} // namespace tramelo
