/*
 * Restores every field to the defaults given by its member initializers.
 */
#include "app/MainWindowState.h"

namespace tramelo {

void TMainWindowState::resetToInitial()
{
    *this = TMainWindowState{};
}

} // namespace tramelo
