#pragma once

#include "notices/MessageBoardThread.h"

#include <QString>

namespace tramelo {

// The windows of the notice board, installed by the GUI library
// (installMessageBoardUi in notices/gui/MessageBoardForm.h).
class MessageBoardUi {
public:
    virtual ~MessageBoardUi() = default;
    // Shows the splash modally while a TMessageBoardThread fetches the
    // notices. True with the notices text when the fetch succeeded; false when
    // it failed (the splash has shown the failure) or the splash was closed.
    virtual bool fetchNotices(const NoticeRequest &request, QString &response) = 0;
    // Shows the notices window modally.
    virtual void showNotices(const QString &caption, const QString &text) = 0;
};
void setMessageBoardUi(MessageBoardUi *ui); // process-wide; nullptr = none
MessageBoardUi *messageBoardUi();

// The notices as the window shows them: every LF becomes CR LF CR LF, so an
// empty line separates the notices.
QString noticesDisplayText(const QString &response);

// Fetches the exchange's notices for this application and shows them in a
// modal window. Used on the user-interface thread.
class TMessageBoard {
public:
    static const QString kAbout;

    QString About() const { return kAbout; }
    // Read-only in effect: any value stores the constant again.
    void setAbout(const QString &) {}
    QString Caption() const { return FCaption; }
    void setCaption(const QString &v) { FCaption = v; }
    QString SoftwareID() const { return FSoftwareID; }
    void setSoftwareID(const QString &v) { FSoftwareID = v; }
    // Base address of the notice board.
    QString URL() const { return FURL; }
    void setURL(const QString &v) { FURL = v; }
    // "host:port"; empty means the environment's proxy.
    QString Proxy() const { return FProxy; }
    void setProxy(const QString &v) { FProxy = v; }
    QString ProxyUserName() const { return FProxyUserName; }
    void setProxyUserName(const QString &v) { FProxyUserName = v; }
    QString ProxyPassword() const { return FProxyPassword; }
    void setProxyPassword(const QString &v) { FProxyPassword = v; }

    // Why the last Execute did not run; empty when it did.
    QString ErrorMessage;

    // Always false; its effect is the notices window. Failures of the fetch
    // are shown by the splash; nothing is shown when there are no notices.
    bool Execute();

private:
    QString FCaption = QStringLiteral("Доска объявлений");
    QString FSoftwareID;
    QString FURL;
    QString FProxy;
    QString FProxyUserName;
    QString FProxyPassword;
};

} // namespace tramelo
