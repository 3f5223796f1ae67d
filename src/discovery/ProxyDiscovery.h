#pragma once

#include <QString>
#include <QStringList>

namespace tramelo {

// Where the Internet proxy configured on this desktop is found. Read only;
// everything missing or unreadable gives an empty result. The places differ
// by platform (ProxyDiscovery_posix.cpp, ProxyDiscovery_win.cpp); reading
// the browsers' files is the same everywhere.

// Kinds of the default web browser; equal to the tags of the connection
// dialog's proxy import menu.
enum BrowserKind { bkInternetExplorer = 0, bkFirefox = 1, bkOpera = 2, bkChrome = 3, bkSafari = 4, bkOther = 5 };

// The default handler of HTML files as the desktop names it: on Linux
// "xdg-mime query default text/html" (e.g. "firefox-esr.desktop"), on
// Windows the program associated with ".htm" files; empty when unknown.
QString GetDefaultBrowserHandler();
// The executable the default handler starts, with links resolved; empty when
// it cannot be found.
QString GetDefaultBrowserProgram();
// Classifies a browser handler or program name.
int browserKindFromName(const QString &name);
int GetDefaultBrowserKind();

// The system's proxy. Linux: the environment's as libcurl reads it:
// http_proxy, else https_proxy (or HTTPS_PROXY), else all_proxy (or
// ALL_PROXY), as host:port. Windows: "ProxyServer" of the current user's
// Internet settings in the registry, as stored, when "ProxyEnable" is set.
QString GetSystemProxy();
// Firefox's manual HTTP proxy of the first profile of FirefoxFolder().
QString GetFirefoxProxy();
// Opera's HTTP proxy from operaprefs.ini (see docs/discovery.md for the places).
QString GetOperaProxy();
// Firefox's or Opera's when that is the default browser, else the system's.
QString GetDefaultBrowserProxy();
// The proxy of a browser of the given kind, by the same rule.
QString GetBrowserProxy(int kind);
// File name of the running program without folder and extension.
QString GetAppName();

// Firefox's folder of profiles.ini, ending in "/": $HOME/.mozilla/firefox/
// on Linux, %APPDATA%/Mozilla/Firefox/ on Windows.
QString FirefoxFolder();
// The user's own operaprefs.ini files to try, in order, before the ones in
// the folder of the default browser's program.
QStringList OperaUserPreferenceFiles();

} // namespace tramelo
