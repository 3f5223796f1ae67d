// tramelo-cli verify: checks a detached signature as the signature facade
// does and prints the verdict, the chain's texts and the signer.
#include "CliCommon.h"

#include "platform/FormatSettings.h"
#include "signature/CryptoErrors.h"
#include "signature/SimpleSignVerify.h"


#include <openssl/pem.h>
#include <openssl/x509.h>

namespace tramelo::cli {

namespace {

// Loads the whole file into memory. Any load failure throws Error with the same fixed message, and
// run() prints it with exit code 1.
TMemoryStream readFile(const QString &path)
{
    TMemoryStream stream;
    if (!TSimpleSignVerify::LoadMemoryStreamFromFile(stream, path))
        throw Error(QStringLiteral("Выполнение операции невозможно, т.к. файл %1 используется другим процессом.")
                        .arg(path));
    return stream;
}

// A certificate file in DER or PEM, as DER.
QByteArray certificateDer(const QString &path)
{
    // DER is tried first. When d2i_X509 rejects the bytes, the same bytes are read again as PEM.
    const QByteArray bytes = readFile(path).Data;
    const auto *p = reinterpret_cast<const unsigned char *>(bytes.constData());
    X509 *x = d2i_X509(nullptr, &p, long(bytes.size()));
    if (!x) {
        // The memory BIO only reads from bytes, which outlives it. It is freed as soon as the PEM
        // parse returns.
        BIO *bio = BIO_new_mem_buf(bytes.constData(), int(bytes.size()));
        x = PEM_read_bio_X509(bio, nullptr, nullptr, nullptr);
        BIO_free(bio);
    }
    if (!x)
        throw UsageError(QStringLiteral("--ca-file: %1 holds no certificate").arg(path));
    // The parsed certificate is re-encoded, so a PEM file also ends up in the trusted roots as
    // DER. The X509 object is freed once its DER is taken.
    const QByteArray der = X509Der(x);
    X509_free(x);
    return der;
}

// An absent option gives fallback. A present one must parse as an integer within low..high, both
// ends included. For example, "--crypto-port 0" with low 1 throws UsageError.
int intOption(CliArgs &args, const char *name, int low, int high, int fallback)
{
    QString value;
    if (!args.take(QString::fromLatin1(name), &value))
        return fallback;
    bool ok = false;
    const int n = value.toInt(&ok);
    if (!ok || n < low || n > high)
        throw UsageError(QStringLiteral("%1 needs a number from %2 to %3").arg(QString::fromLatin1(name)).arg(low).arg(high));
    return n;
}

// Texts keep their line breaks readable on one line; a backslash is doubled.
QString oneLine(QString text)
{
    // Backslashes are doubled before the escapes are added. Otherwise the "\n" written for a line
    // break would have its own backslash doubled. For example, the text C:\x followed by a line
    // break becomes C:\\x\n.
    return text.replace(QLatin1Char('\\'), QStringLiteral("\\\\"))
        .replace(QLatin1Char('\r'), QStringLiteral("\\r"))
        .replace(QLatin1Char('\n'), QStringLiteral("\\n"));
}

QString flag(bool b)
{
    return b ? QStringLiteral("true") : QStringLiteral("false");
}

int runVerify(CliArgs &args)
{
    QString in, sig, crlDir, caFile;
    if (!args.take(QStringLiteral("--in"), &in))
        throw UsageError(QStringLiteral("--in is required"));
    if (!args.take(QStringLiteral("--sig"), &sig))
        throw UsageError(QStringLiteral("--sig is required"));
    TSimpleSignVerify verifier;
    // With no --provider-type the value is 421. With no --crypto-port, the port the verifier was
    // constructed with is kept.
    const int providerType = intOption(args, "--provider-type", 1, 99999, 421);
    verifier.CryptoPort = intOption(args, "--crypto-port", 1, 65535, verifier.CryptoPort);
    // SiteCRL and DirectoryCRL are set together, and only when --crl-dir is given.
    if (args.take(QStringLiteral("--crl-dir"), &crlDir)) {
        verifier.SiteCRL = scFile;
        verifier.DirectoryCRL = crlDir;
    }
    if (args.take(QStringLiteral("--ca-file"), &caFile))
        verifier.ExtraTrustedRoots << certificateDer(caFile);
    args.requireNoRest();

    // Both files are read outside the try, so a read failure reaches run() as Error rather than
    // printing the Valid=false lines.
    const TMemoryStream content = readFile(in);
    const TMemoryStream signature = readFile(sig);
    TEDInfo ed;
    TCertInfo cert;
    // Only ECryptoError is turned into a verdict. It prints a message with both of its texts, then
    // Valid=false and SignValid=false, so a script reading standard output still sees a verdict.
    try {
        verifier.Verify(content, signature, ed, cert, providerType, QDateTime());
    } catch (const ECryptoError &e) {
        err(QStringLiteral("%1 (%2)").arg(e.message(), e.ErrorMessage()));
        out(QStringLiteral("Valid=false"));
        out(QStringLiteral("SignValid=false"));
        return 1;
    }
    // Printed as KEY=VALUE lines in this fixed order. Only the two trust descriptions pass through
    // oneLine; the other values are printed as they are.
    const std::pair<const char *, QString> fields[] = {
        {"Valid", flag(ed.Valid)},
        {"SignValid", flag(ed.SignValid)},
        {"CertValid", flag(ed.CertValid)},
        {"CertTrustStatusErrorDescription", oneLine(ed.CertTrustStatusErrorDescription)},
        {"CertTrustStatusInfoDescription", oneLine(ed.CertTrustStatusInfoDescription)},
        {"SignatureValue", ed.SignatureValue},
        {"CertName", cert.CertName},
        {"SerialNumber", cert.SerialNumber},
        {"SigningTime", dateTimeToStr(cert.SigningTime)},
        {"ProviderType", QString::number(cert.ProviderType)},
    };
    for (const auto &[name, value] : fields)
        out(QString::fromLatin1(name) + QLatin1Char('=') + value);
    // The exit code follows ed.Valid alone. SignValid and CertValid are printed but do not change
    // it.
    return ed.Valid ? 0 : 1;
}

const CliRegistrar registrar("verify",
                             "verify --in FILE --sig FILE [--provider-type N] [--crl-dir DIR] [--ca-file FILE] "
                             "[--crypto-port N]",
                             runVerify);

} // namespace

} // namespace tramelo::cli
