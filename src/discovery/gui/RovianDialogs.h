#pragma once

#include "discovery/Rovian.h"

namespace tramelo {

// Modal connection dialog of path discovery; see ConnectionDialogArgs.
bool ShowConnectionDialog(ConnectionDialogArgs &args);
// Modal service menu; the chosen entry's index or -1.
int ShowServiceMenu(const QString &caption, const QString &entries);

// Installs the widget implementation of RovianUi (the two dialogs above).
void installRovianUi();

} // namespace tramelo
