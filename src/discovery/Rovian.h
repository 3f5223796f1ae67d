#pragma once

#include "platform/Errors.h"

#include <QString>
#include <QStringList>

namespace tramelo {

// The software identifier the application presents to the exchange's services.
inline QString trameloSoftwareID()
{
    return QStringLiteral("{E66B80C9-597A-4975-9304-270798C88D51}");
}

// Inputs and results of one connection dialog run.
struct ConnectionDialogArgs {
    QString caption;
    QString rovianURL; // discovery addresses, one per line
    int connectionDelay = 3; // seconds
    bool allowSetProxy = true;
    QString softwareID;
    QString menuID;
    // In and out: the proxy the user may change in the dialog.
    QString proxy;
    QString proxyUserName;
    QString proxyPassword;
    // Out.
    QString menu;
    QString paths;
    QString errorText;
};

// The windows of path discovery, installed by the GUI library so that the
// core component can reach them.
class RovianUi {
public:
    virtual ~RovianUi() = default;
    // Modal; true when the service answered (menu and paths filled).
    virtual bool showConnectionDialog(ConnectionDialogArgs &args) = 0;
    // Modal; the chosen entry's index, or -1.
    virtual int showServiceMenu(const QString &caption, const QString &entries) = 0;
};
void setRovianUi(RovianUi *ui); // process-wide; nullptr = none
RovianUi *rovianUi();

// Raised when the chosen menu entry has no address line, or an empty one.
class ListIndexError : public Error {
public:
    explicit ListIndexError(int index)
        : Error(QStringLiteral("List index out of bounds (%1)").arg(index)) {}
};

// Lines of a text: CR LF, a lone CR or a lone LF ends a line; the last line
// needs no terminator and a final terminator adds no empty line.
QStringList textToLines(const QString &text);
// Lines joined back, each followed by CR LF.
QString linesToText(const QStringList &lines);
// Lines of the service's Menu and Paths texts: every LF becomes CR LF first,
// so a text whose lines already end in CR LF yields an empty line after every
// real one.
QStringList answerLines(const QString &text);

struct RovianEntry {
    QString MenuCaption;
    QStringList Paths;
};
// The entry at index of the split menu with its addresses from the Paths
// text. Raises ListIndexError when the Paths text has no line for the index or
// the line is empty.
RovianEntry selectRovianEntry(const QStringList &menuEntries, const QString &pathsText, int index);

enum class TRovianURLType { plDefault, plLocal, plCustom };
enum class TRovianLanguage { plRussian, plEnglish };

// Path discovery: asks the discovery service, through the connection dialog,
// for the addresses of the exchange's services and lets the user choose among
// several connections. Lives on the user-interface thread.
class TRovian {
public:
    TRovian();

    static const QString kAbout;
    // Built-in discovery address lists (local exchange defaults).
    static QStringList defaultRovianURL();
    static QStringList localRovianURL();
    // The list the application's data module configures its instance with.
    static QStringList dataModuleRovianURL();

    // Published properties.
    QString About() const { return m_about; }
    void setAbout(const QString &) { m_about = kAbout; } // read-only in effect
    QString Caption() const { return m_caption; }
    void setCaption(const QString &v) { m_caption = v; }
    int ConnectionDelay() const { return m_connectionDelay; }
    void setConnectionDelay(int seconds) { m_connectionDelay = seconds; }
    bool AllowSetProxy() const { return m_allowSetProxy; }
    void setAllowSetProxy(bool v) { m_allowSetProxy = v; }
    QString SoftwareID() const { return m_softwareID; }
    void setSoftwareID(const QString &v) { m_softwareID = v; }
    QString MenuID() const { return m_menuID; }
    void setMenuID(const QString &v) { m_menuID = v; }
    TRovianURLType RovianURLType() const { return m_urlType; }
    void setRovianURLType(TRovianURLType v) { m_urlType = v; }
    QStringList RovianURL() const { return m_rovianURL; }
    void setRovianURL(const QStringList &lines) { m_rovianURL = lines; }
    QString Proxy() const { return m_proxy; }
    void setProxy(const QString &v) { m_proxy = v; }
    QString ProxyUserName() const { return m_proxyUserName; }
    void setProxyUserName(const QString &v) { m_proxyUserName = v; }
    QString ProxyPassword() const { return m_proxyPassword; }
    void setProxyPassword(const QString &v) { m_proxyPassword = v; }
    TRovianLanguage Language() const { return m_language; }
    void setLanguage(TRovianLanguage v) { m_language = v; }

    // Results, valid after Execute.
    QString MenuCaption() const { return m_menuCaption; }
    QStringList Paths() const { return m_paths; }
    QString BasePath() const { return m_basePath; }
    QString ErrorMessage() const { return m_errorMessage; }

    // The discovery addresses this run uses, one per line.
    QString rovianURLText() const;

    // Modal: connection dialog, then the service menu when the service offers
    // two or more connections. True when a connection was chosen; Proxy and
    // its user and password then hold what the dialog settled. Raises
    // ListIndexError when the chosen entry has no addresses, and Error when
    // no user interface is installed.
    bool Execute();

private:
    QString m_about;
    QString m_caption;
    int m_connectionDelay = 3;
    bool m_allowSetProxy = true;
    QString m_softwareID;
    QString m_menuID;
    TRovianURLType m_urlType = TRovianURLType::plDefault;
    QStringList m_rovianURL;
    QString m_proxy;
    QString m_proxyUserName;
    QString m_proxyPassword;
    TRovianLanguage m_language = TRovianLanguage::plRussian;

    QString m_menuCaption;
    QStringList m_paths;
    QString m_basePath;
    QString m_errorMessage;
};

} // namespace tramelo
