/*
 * Pure rules behind the connection dialog and the service menu: the start delay, status and
 * failure texts, which panels show and how tall the window gets, where it sits on screen, the tips
 * shown after a failure, the prepared support mail and the proxy-import menu. The functions keep
 * no state. They take the dialog's mode, the proxy permission and the error code as plain
 * arguments, so the widgets can call them again after each change and get the same answer for the
 * same inputs.
 */
#include "discovery/RovianDialogRules.h"

#include "platform/FormatSettings.h"

namespace tramelo::rovian {

QString supportMailLink()
{
    return QStringLiteral("mailto:support@tramelo.example");
}

// Example: a 3-second delay with proxy setting allowed waits 3000 ms. A zero or negative delay, or
// a dialog without proxy setting, starts after 100 ms.
int delayIntervalMs(int connectionDelaySeconds, bool allowSetProxy)
{
    if (allowSetProxy && connectionDelaySeconds > 0)
        return connectionDelaySeconds * 1000;
    return 100;
}

QString failureText(const QString &message, int errorCode)
{
    // Only HTTP statuses get the prefix: 407 and "denied" give "(407) denied". Codes 0 and -1
    // (refused) return the message unchanged.
    if (errorCode > 0)
        return QStringLiteral("(%1) %2").arg(errorCode).arg(message);
    return message;
}

QString statusText(int mode, int errorCode)
{
    // Any mode other than connecting or aborted gets a failure text, and only there does the code
    // matter: -1 picks the request-processing text and any other code the connection text.
    switch (mode) {
    case smConnecting:
        return QStringLiteral("Идет соединение с биржей");
    case smAborted:
        return QStringLiteral("Соединение прервано пользователем");
    default:
        return errorCode == -1 ? QStringLiteral("Ошибка обработки запроса на подключение")
                               : QStringLiteral("Ошибка соединения");
    }
}

bool proxyPanelVisible(int mode, bool allowSetProxy)
{
    return mode != smConnecting && allowSetProxy;
}

bool proxyControlsEnabled(int mode, bool allowSetProxy, int errorCode)
{
    return mode != smConnecting && allowSetProxy && errorCode != -1;
}

int clientHeight(int mode, bool allowSetProxy, int alwaysVisibleHeight, int tipsHeight, int proxyHeight)
{
    // With the default heights, connecting is 64 + 49 = 113, aborted with proxy setting is 113 +
    // 127 = 240, and failed with proxy setting is 113 + 228 + 127 = 468.
    int h = alwaysVisibleHeight;
    if (mode == smFailed)
        h += tipsHeight;
    if (proxyPanelVisible(mode, allowSetProxy))
        h += proxyHeight;
    return h;
}

int centredTop(int oldTop, int oldHeight, int newHeight, int workTop, int workBottom)
{
    // Example: top 300 and height 150, growing to 500, gives 300 + (-350)/2 = 125. The bottom
    // clamp comes last, so a window taller than the work area ends flush with its bottom and may
    // start above workTop.
    int top = oldTop + (oldHeight - newHeight) / 2; // truncates towards zero
    if (top < workTop)
        top = workTop;
    if (top + newHeight > workBottom)
        top = workBottom - newHeight;
    return top;
}

int centredStart(int low, int high, int size)
{
    // Example: a 420-wide span in [0, 1920) starts at 750.
    return (low + high - size) / 2;
}

QStringList recommendation(int errorCode, bool allowSetProxy, const QString &firstUrl, const QString &mailLink)
{
    QStringList lines;
    // Without proxy setting, every code gets the same single support line, without the mail
    // placeholder.
    if (!allowSetProxy) {
        lines = {QStringLiteral("* Свяжитесь со службой технической поддержки.")};
    } else {
        switch (errorCode) {
        case 400:
        case 403:
        case 404:
        case 500:
        case -1:
            lines = {QStringLiteral("* Свяжитесь со службой технической поддержки. (%MAIL%)")};
            break;
        case 407:
            lines = {QStringLiteral("* Проверьте настройки прокси-сервера")};
            break;
        case 503:
            lines = {QStringLiteral("* Повторите попытку через несколько минут")};
            break;
        // Any other code, including 0 and statuses not listed above, gets the general network
        // checklist, in which %URL% appears twice.
        default:
            lines = {
                QStringLiteral("* Проверьте Ваше соединение с Интернет"),
                QStringLiteral("* Если соединение с Интернет осуществляется через прокси-сервер, проверьте настройки "
                               "прокси-сервера (обратитесь к Вашему техническому специалисту)"),
                QStringLiteral("* Проверьте из браузера доступность адреса %URL%"),
                QStringLiteral("* Если у Вас включен файрвол(брандмауэр) или установлен антивирус, проверьте, не "
                               "блокируют ли они соединение данного приложения с адресом %URL% (обратитесь к Вашему "
                               "техническому специалисту)"),
            };
            break;
        }
    }
    // Substitution runs on every line, whichever branch filled it; an empty firstUrl replaces the
    // placeholder with nothing.
    for (QString &line : lines) {
        line.replace(QLatin1String("%URL%"), firstUrl);
        line.replace(QLatin1String("%MAIL%"), mailLink);
    }
    return lines;
}

namespace {

// Values put into the message are escaped where they would otherwise end the
// body or start another header of the mail (a message from the service could
// carry "&" or "#").
QString escapeValue(const QString &value)
{
    QString out;
    out.reserve(value.size());
    for (const QChar c : value) {
        switch (c.unicode()) {
        // The percent sign is escaped too, so a value's own percent signs are not read as escapes.
        case '%': out += QLatin1String("%25"); break;
        case '&': out += QLatin1String("%26"); break;
        case '#': out += QLatin1String("%23"); break;
        case '?': out += QLatin1String("%3F"); break;
        case '\r': out += QLatin1String("%0D"); break;
        case '\n': out += QLatin1String("%0A"); break;
        default: out += c; break;
        }
    }
    return out;
}

} // namespace

QString mailtoWithMessage(const QString &link, const MailContext &c)
{
    static const QString crlf = QStringLiteral("%0D%0A");
    // Only the values are escaped; the literal "?", "&" and "=" of the prefix stay as they are to
    // mark subject and body. Lines are separated by an encoded CR LF.
    QString body = QStringLiteral("?subject=Rovian Error&Body=Error message: ") + escapeValue(c.errorMessage) + crlf
        + QStringLiteral("Time = ") + escapeValue(dateTimeToStr(c.time)) + crlf
        + QStringLiteral("Application = ") + escapeValue(c.appName) + crlf
        + QStringLiteral("Title = ") + escapeValue(c.caption) + crlf
        + QStringLiteral("ID = ") + escapeValue(c.softwareID);
    // The menu identifier joins the ID line only when it is set, as "ID = soft : menu".
    if (!c.menuID.isEmpty())
        body += QStringLiteral(" : ") + escapeValue(c.menuID);
    body += crlf;
    // Example: two URLs add "URL[0] = first" and "URL[1] = second", each followed by the encoded
    // CR LF.
    for (int i = 0; i < c.urls.size(); ++i)
        body += QStringLiteral("URL[%1] = ").arg(i) + escapeValue(c.urls.at(i)) + crlf;
    // Spaces are encoded last, across the whole text including the subject. Because this runs
    // after escaping, the %20 is never turned into %2520.
    body.replace(QLatin1Char(' '), QLatin1String("%20"));
    return link + body;
}

bool isMailtoLink(const QString &link)
{
    // Compares the first seven characters case-insensitively, so "MAILTO:" counts and anything
    // shorter than seven characters never does.
    return link.left(7).toLower() == QLatin1String("mailto:");
}

QString proxyToReturn(const QString &editText, const QString &systemProxy)
{
    // A proxy typed to equal the system's also comes back empty. Any other text is returned as it
    // is.
    return editText != systemProxy ? editText : QString();
}

bool proxyMenuItemVisible(int tag, int browserKind)
{
    // Tag 0 is always shown; a browser item is shown only when its tag matches the default
    // browser's kind.
    return tag == 0 || tag == browserKind;
}

QString proxyMenuItemCaption(int tag, const QString &systemProxy, const QString &defaultProxy)
{
    // Nonzero tags are captioned with the default browser's proxy, and an empty proxy gets the
    // no-proxy caption.
    const QString caption = tag != 0 ? defaultProxy : systemProxy;
    return caption.isEmpty() ? QStringLiteral("без прокси") : caption;
}

QString proxyForMenuItem(int tag, const QString &systemProxy, const QString &defaultProxy)
{
    // Unlike the caption rule, a negative tag also picks the system proxy.
    return tag <= 0 ? systemProxy : defaultProxy;
}

int menuButtonTop(int index)
{
    // Example: index 0 sits at 24, index 2 at 24 + 80 = 104.
    return kMenuButtonTop + index * kMenuButtonStep;
}

int menuClientHeight(int entries)
{
    // The base height fits two entries: 2 gives 141, 3 gives 181 and 1 gives 101.
    return kMenuClientHeight + kMenuButtonStep * (entries - 2);
}

} // namespace tramelo::rovian
