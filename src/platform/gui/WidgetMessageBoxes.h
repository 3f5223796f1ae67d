#pragma once

namespace tramelo {

// Installs the handler that shows the program's message boxes as real modal
// dialogs (QMessageBox) over the active window, with Russian button texts.
// Boxes the platform would make system-modal are application-modal here.
void installWidgetMessageBoxes();

} // namespace tramelo
