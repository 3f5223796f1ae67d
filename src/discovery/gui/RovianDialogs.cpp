#include "discovery/gui/RovianDialogs.h"

#include "discovery/gui/RovianConnection.h"
#include "discovery/gui/RovianMenu.h"

#include <QApplication>
#include <QMainWindow>

namespace tramelo {

namespace {

// While the main window is visible the dialogs belong to it; otherwise they
// stand alone and get a taskbar button of their own.
QWidget *dialogOwner()
{
    for (QWidget *w : QApplication::topLevelWidgets()) {
        if (qobject_cast<QMainWindow *>(w) && w->isVisible())
            return w;
    }
    return nullptr;
}

class WidgetRovianUi : public RovianUi {
public:
    bool showConnectionDialog(ConnectionDialogArgs &args) override { return ShowConnectionDialog(args); }
    int showServiceMenu(const QString &caption, const QString &entries) override
    {
        return ShowServiceMenu(caption, entries);
    }
};

} // namespace

bool ShowConnectionDialog(ConnectionDialogArgs &args)
{
    args.menu.clear();
    args.paths.clear();
    args.errorText.clear();
    TfmRovianConnection dialog(dialogOwner());
    dialog.prepare(args);
    dialog.centreOnScreen();
    dialog.exec();
    return dialog.collect(args);
}

int ShowServiceMenu(const QString &caption, const QString &entries)
{
    TfmRovianMenu menu(dialogOwner());
    menu.prepare(caption, entries);
    menu.exec();
    return menu.choice();
}

void installRovianUi()
{
    static WidgetRovianUi ui;
    setRovianUi(&ui);
}

} // namespace tramelo
