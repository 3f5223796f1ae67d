#pragma once

#include <QString>

namespace tramelo {

class TRovian;
class TUpdateComp;

// Name of the settings file beside the program.
QString SettingsFilePath(const QString &exePath);

// Reads "Tramelo.ini" beside the program into the path-discovery component:
// [Rovian] MenuID, AllowSetProxy, RovianURLType and, for type 2, RovianURL;
// the [Proxy] values come from the update component's per-user settings file
// when proxy editing is allowed, else from "Tramelo.ini". A missing file or
// key leaves the type at plDefault. Also reads the certificate opt-in for test
// servers ([Connection] AllowInvalidCertificates, default off) and the factor
// of the lot deletion's check value ([Connection] DelLotCheckFactor, default
// 0.7315; a value that is no positive number reads as the default).
void ReadConnectionSettings(const QString &exePath, TRovian &rovian, TUpdateComp &update);

// The message shown when path discovery raised: the first status code found
// in the error's text, else the text itself.
QString ConnectionFailureText(const QString &errorText);

} // namespace tramelo
