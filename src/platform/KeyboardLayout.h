#pragma once

#include <QString>
#include <QStringList>

namespace tramelo {

// Keyboard layouts by name: eight hexadecimal digits whose low four are the
// language identifier ("00000419" Russian, "00000409" US English).
//
// The desktops this program runs on offer no common interface to read or
// switch the active keyboard layout (X11, Wayland compositors and input
// methods each keep their own), so this layer keeps the state itself: the
// active layout starts as the one of the user's locale, activate() records
// the requested layout and activeName() reports it back. A platform with such
// an interface would call it from activate() and read it in activeName().
// Everything happens on the user-interface thread.
class KeyboardLayout {
public:
    static constexpr const char *kRussian = "00000419";

    // Name of the active layout.
    static QString activeName();
    // Makes the named layout the active one. False, and nothing changes, when
    // the name is not eight hexadecimal digits.
    static bool activate(const QString &name);

    // Every layout activated so far in this process, oldest first.
    static QStringList activations();
    static void clearActivations();

    // The layout name of a locale's language ("00000409" when unknown).
    static QString nameForLocale(const QString &localeName);
};

} // namespace tramelo
