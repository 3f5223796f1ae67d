#pragma once

#include <QDateTime>
#include <QString>
#include <QStringList>

// The connection dialog's and the service menu's rules, apart from the
// widgets that display them.
namespace tramelo::rovian {

// Panel heights of the connection dialog's client area, 420 wide.
inline constexpr int kClientWidth = 420;
inline constexpr int kStatusHeight = 64;
inline constexpr int kActionHeight = 49;
inline constexpr int kTipsHeight = 228;
inline constexpr int kProxyHeight = 127;

enum ShowMode { smConnecting = 0, smAborted = 1, smFailed = 2 };

// The technical-support address offered in the tips, as a mailto: link.
QString supportMailLink();

// Wait before the first attempt.
int delayIntervalMs(int connectionDelaySeconds, bool allowSetProxy);
// The failure text shown: "(" + code + ") " + message for a positive code.
QString failureText(const QString &message, int errorCode);
QString statusText(int mode, int errorCode);
bool proxyPanelVisible(int mode, bool allowSetProxy);
// Proxy editing makes no sense once the service itself refused (-1).
bool proxyControlsEnabled(int mode, bool allowSetProxy, int errorCode);
int clientHeight(int mode, bool allowSetProxy, int alwaysVisibleHeight = kStatusHeight + kActionHeight,
                 int tipsHeight = kTipsHeight, int proxyHeight = kProxyHeight);
// Top of a window that changes height around its old centre, kept inside the
// work area [workTop, workBottom) (workBottom is one past the last row).
int centredTop(int oldTop, int oldHeight, int newHeight, int workTop, int workBottom);
// Start of a span of the given size centred in [low, high).
int centredStart(int low, int high, int size);

// Recommendation lines of the failed state, %URL% and %MAIL% substituted.
QStringList recommendation(int errorCode, bool allowSetProxy, const QString &firstUrl,
                           const QString &mailLink = supportMailLink());

struct MailContext {
    QString errorMessage;
    QDateTime time;
    QString appName;
    QString caption;
    QString softwareID;
    QString menuID;
    QStringList urls;
};
// The mailto: link with a prepared message appended (subject and body).
QString mailtoWithMessage(const QString &link, const MailContext &context);
// True for mailto: links, which get the prepared message.
bool isMailtoLink(const QString &link);

// The proxy handed back on success: empty while the edit still shows the
// system's proxy, so that the system's setting keeps applying.
QString proxyToReturn(const QString &editText, const QString &systemProxy);

// Import menu: items tagged 0 (system) to 4 by browser kind.
bool proxyMenuItemVisible(int tag, int browserKind);
QString proxyMenuItemCaption(int tag, const QString &systemProxy, const QString &defaultProxy);
QString proxyForMenuItem(int tag, const QString &systemProxy, const QString &defaultProxy);

// Service menu: buttons at left 16, 265 x 25, the first at top 24 and 40 pixels apart.
inline constexpr int kMenuClientWidth = 330;
inline constexpr int kMenuClientHeight = 141;
inline constexpr int kMenuButtonLeft = 16;
inline constexpr int kMenuButtonTop = 24;
inline constexpr int kMenuButtonStep = 40;
inline constexpr int kMenuButtonWidth = 265;
inline constexpr int kMenuButtonHeight = 25;
int menuButtonTop(int index);
int menuClientHeight(int entries);

} // namespace tramelo::rovian
