// tramelo-cli idcard-sign: one signature through the ID-card reader service.
#include "CliCommon.h"

#include "login/ClientLoginThread.h"
#include "signature/IDCardClient.h"

namespace tramelo::cli {

namespace {

int runIdCardSign(CliArgs &args)
{
    const QString url = args.requireUrl();
    QString data;
    if (!args.take(QStringLiteral("--data"), &data))
        throw UsageError(QStringLiteral("--data is required"));
    args.requireNoRest();
    try {
        QString signature;
        // The card signs the Base64 text of the given text's UTF-8 bytes.
        SignStringByIDCard(QString::fromLatin1(data.toUtf8().toBase64()), signature, url);
        out(QStringLiteral("Signature=") + signature);
        return 0;
    } catch (const std::exception &e) {
        err(errorText(e));
        return 1;
    }
}

const CliRegistrar registrar("idcard-sign", "idcard-sign --url READER_URL --data TEXT", runIdCardSign);

} // namespace

} // namespace tramelo::cli
