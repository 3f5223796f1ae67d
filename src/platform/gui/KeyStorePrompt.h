#pragma once

namespace tramelo {

// The key store asks for a container's password in a window of its own, as
// a provider does when the program passes none. Called once at start-up.
void installKeyStorePasswordPrompt();

} // namespace tramelo
