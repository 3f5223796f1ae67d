// tramelo-cli sign: a detached signature of a file with a container the
// signature facade lists (a key-store container gives DER CMS with the
// signing time).
#include "CliCommon.h"
#include "CliContainers.h"

#include "login/ClientLoginThread.h"
#include "signature/SimpleSignVerify.h"

#include <QFile>
#include <QSaveFile>

namespace tramelo::cli {

namespace {

// Reads every option before any work, so a missing --container, --in or --out fails as a usage
// error before any file is opened. The content is then loaded, the named container is looked up
// among the listed containers that carry a certificate, and the file is signed. Each failure after
// the options prints one message and returns 1.
int runSign(CliArgs &args)
{
    TSimpleSignVerify signer;
    QString container, password, in, outPath;
    if (!args.take(QStringLiteral("--container"), &container))
        throw UsageError(QStringLiteral("--container is required"));
    // The password is optional here. When neither --password nor --password-stdin is given, the
    // signer gets an empty string.
    args.takePassword(&password);
    if (!args.take(QStringLiteral("--in"), &in))
        throw UsageError(QStringLiteral("--in is required"));
    if (!args.take(QStringLiteral("--out"), &outPath))
        throw UsageError(QStringLiteral("--out is required"));
    args.take(QStringLiteral("--keystore"), &signer.KeyStorePath);
    args.takePort(QStringLiteral("--crypto-port"), &signer.CryptoPort);
    // Comes after every take, so any argument this command did not consume, such as a repeated
    // --in, is reported instead of ignored.
    args.requireNoRest();

    try {
        TMemoryStream content;
        if (!TSimpleSignVerify::LoadMemoryStreamFromFile(content, in)) {
            err(QStringLiteral("Не удалось прочитать файл %1").arg(in));
            return 1;
        }
        TContainerList list;
        signer.GetContainerList(list, coListWithCert);
        const TContainerInfo *chosen = findListedContainer(list, container);
        if (!chosen) {
            err(QStringLiteral("Контейнер \"%1\" не найден").arg(container));
            return 1;
        }
        TMemoryStream signature;
        TCertInfo certificate;
        // certificate is filled by the signing call, and its CertName is printed as Signer below.
        signer.SignByCont(*chosen, password, content, signature, &certificate, QDateTime());
        // QSaveFile writes to a temporary file and replaces outPath only on commit. A failed open,
        // a short write or a failed commit therefore leaves any earlier file at outPath as it was.
        QSaveFile file(outPath);
        if (!file.open(QIODevice::WriteOnly) || file.write(signature.Data) != signature.Data.size() || !file.commit()) {
            err(QStringLiteral("Не удалось записать файл %1").arg(outPath));
            return 1;
        }
        out(QStringLiteral("Signer=") + certificate.CertName);
        out(QStringLiteral("SignatureSize=%1").arg(signature.Data.size()));
        return 0;
    } catch (const std::exception &e) {
        err(errorText(e));
        return 1;
    }
}

const CliRegistrar registrar("sign",
                             "sign --container NAME [--password P | --password-stdin] --in FILE --out FILE [--keystore DIR] "
                             "[--crypto-port N]",
                             runSign);

} // namespace

} // namespace tramelo::cli
