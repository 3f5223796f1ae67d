/*
 * Runs the notice board. Execute checks the address and the software identifier, then fetches the
 * notices, then shows them. The fetch goes through the installed MessageBoardUi windows, or
 * directly on the calling thread with message boxes when none is installed. The UI pointer is a
 * process-wide global set by setMessageBoardUi, so whether the windows are installed before
 * Execute decides which path runs.
 */
#include "notices/MessageBoard.h"

#include "platform/MessageBox.h"

namespace tramelo {

namespace {
// Not owned. Null selects the windowless path in Execute.
MessageBoardUi *g_ui = nullptr;
}

void setMessageBoardUi(MessageBoardUi *ui)
{
    g_ui = ui;
}

MessageBoardUi *messageBoardUi()
{
    return g_ui;
}

const QString TMessageBoard::kAbout = QStringLiteral("TMessageBoard 1.0: доска объявлений биржи");

QString noticesDisplayText(const QString &response)
{
    QString text = response;
    // Example: "a\nb" becomes "a\r\n\r\nb", leaving an empty line between the two notices.
    text.replace(QLatin1Char('\n'), QStringLiteral("\r\n\r\n"));
    return text;
}

bool TMessageBoard::Execute()
{
    ErrorMessage.clear();
    if (FURL.isEmpty()) {
        ErrorMessage = QStringLiteral("Не задан путь подключения");
        return false;
    }
    if (FSoftwareID.isEmpty()) {
        ErrorMessage = QStringLiteral("Не задан идентификатор приложения");
        return false;
    }

    const NoticeRequest request{FSoftwareID, FURL, FProxy, FProxyUserName, FProxyPassword};
    QString response;
    MessageBoardUi *ui = messageBoardUi();
    if (ui) {
        // A failed or closed splash has already reported what happened, so Execute just stops.
        if (!ui->fetchNotices(request, response))
            return false;
    } else {
        // Without windows the fetch runs here and the notices go to a box.
        try {
            SoapClient client;
            // Here the fetch blocks the calling thread, with no splash and no way to abandon it.
            response = fetchNotices(client, request);
        } catch (const NoticeFetchError &e) {
            showMessageBox({noticeErrorText(e.message(), e.code()), QString(), MsgIcon::None, MsgButtons::Ok});
            return false;
        }
    }
    // A response of only whitespace counts as no notices, and nothing is shown.
    if (response.trimmed().isEmpty())
        return false;
    const QString text = noticesDisplayText(response);
    if (ui)
        ui->showNotices(FCaption, text);
    else
        showMessageBox({text, FCaption, MsgIcon::Information, MsgButtons::Ok});
    return false;
}

} // namespace tramelo
