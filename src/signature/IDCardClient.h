#pragma once

#include "platform/HttpTransport.h"

#include <QString>

namespace tramelo {

// The status the reader service reports on success (0x9000).
constexpr int kIdCardSuccess = 36864;

// How long the reader service may stay silent: it answers once the holder
// has typed the PIN and confirmed at the card terminal, which the card itself
// allows 300 s for (status 903).
constexpr int kIdCardReplyTimeoutSec = 600;

// Texts of the exchange with the reader service failing in the transport.
extern const QString kIdCardReaderUnreachable;
extern const QString kIdCardReaderDropped;
extern const QString kIdCardReaderSilent;
extern const QString kIdCardReaderFailed;

// The message of a reader-service status: the table's text, else
// "Неизвестная ошибка, код N".
QString IdCardStatusMessage(int status);

// One POST of a JSON object to the ID-card reader service, straight to it,
// never through a proxy: the data to sign and the card's signature stay on
// this machine.
class TIdCardPostRequestManager {
public:
    explicit TIdCardPostRequestManager(const QString &aIdCardReaderUrl, const CancelToken &cancel = {},
                                       int replyTimeoutSec = kIdCardReplyTimeoutSec);
    // aRequest is "name:value": the object gets that one string member. The
    // body of a 2xx reply or of a 400 reply goes to aResponse; any other
    // status leaves it empty. Transport failures raise Error with the
    // kIdCardReader... texts (cancellation AbortError).
    void SendRequestAndReceiveResponse(const QString &aRequest, QString &aResponse);
    const QString &LastJSON() const { return fsJSON; }

private:
    QString fIdCardReaderUrl;
    QString fsJSON;
    CancelToken fCancel;
    int fReplyTimeoutSec;
};

class TIDCardOperation {
public:
    explicit TIDCardOperation(const QString &aIdCardReaderUrl, const CancelToken &cancel = {});
    // aData: the Base64 text to sign. Raises Error with the status's message.
    void SignStringIdCard(const QString &aData, QString &aSignature);

private:
    QString fIdCardReaderUrl;
    CancelToken fCancel;
};

void SignStringByIDCard(const QString &aData, QString &aSignature, const QString &aIdCardReaderUrl,
                        const CancelToken &cancel = {});

} // namespace tramelo
