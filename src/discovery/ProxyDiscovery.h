#pragma once

#include <QString>

namespace tramelo {

// Where the Internet proxy configured on this desktop is found. Read only;
// everything missing or unreadable gives an empty result.

// Kinds of the default web browser; equal to the tags of the connection
// dialog's proxy import menu.
enum BrowserKind { bkInternetExplorer = 0, bkFirefox = 1, bkOpera = 2, bkChrome = 3, bkSafari = 4, bkOther = 5 };

// The default handler of HTML files as the desktop names it ("xdg-mime query
// default text/html", e.g. "firefox-esr.desktop"); empty when unknown.
QString GetDefaultBrowserHandler();
// The executable the default handler starts, with links resolved; empty when
// it cannot be found.
QString GetDefaultBrowserProgram();
// Classifies a browser handler or program name.
int browserKindFromName(const QString &name);
int GetDefaultBrowserKind();

// The environment's proxy as libcurl reads it: http_proxy, else https_proxy
// (or HTTPS_PROXY), else all_proxy (or ALL_PROXY), as host:port.
QString GetSystemProxy();
// Firefox's manual HTTP proxy of the first profile ($HOME/.mozilla/firefox).
QString GetFirefoxProxy();
// Opera's HTTP proxy from operaprefs.ini (see docs/discovery.md for the places).
QString GetOperaProxy();
// Firefox's or Opera's when that is the default browser, else the system's.
QString GetDefaultBrowserProxy();
// The proxy of a browser of the given kind, by the same rule.
QString GetBrowserProxy(int kind);
// File name of the running program without folder and extension.
QString GetAppName();

} // namespace tramelo
