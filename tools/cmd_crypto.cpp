// tramelo-cli crypto-certs / crypto-sign: the crypto service through the
// client's own protocol layer.
#include "CliCommon.h"

#include "platform/DateTimeFields.h"
#include "signature/CryptoServiceClient.h"

#include <QFile>

namespace tramelo::cli {

namespace {

// The crypto service's address; both parts must be given on the command line.
struct Endpoint {
    QString host;
    int port = 0;
};

// Takes --host and --port out of the arguments. A missing option raises a usage error, and so does
// a port that takePort rejects.
Endpoint endpoint(CliArgs &args)
{
    Endpoint e;
    if (!args.take(QStringLiteral("--host"), &e.host))
        throw UsageError(QStringLiteral("--host is required"));
    if (!args.takePort(QStringLiteral("--port"), &e.port))
        throw UsageError(QStringLiteral("--port is required"));
    return e;
}

QString dateText(const QDateTime &d)
{
    // An invalid date (one never set, for example) prints as an empty value, so its Name= line
    // still appears.
    return d.isValid() ? d.toString(QStringLiteral("dd.MM.yyyy hh:mm:ss")) : QString();
}

// Prints one Name=value line per field in this fixed order, with IsCanBeVisitor written as true or
// false.
void printCertificate(const TCertificateInfo &c)
{
    const std::pair<const char *, QString> fields[] = {
        {"IDCertificate", c.IDCertificate},
        {"CertSubjectName", c.CertSubjectName()},
        {"ValidFrom", dateText(c.ValidFrom)},
        {"ValidTo", dateText(c.ValidTo)},
        {"SubjectCommonName", c.SubjectCommonName},
        {"SubjectOrganizationName", c.SubjectOrganizationName},
        {"SubjectCountryName", c.SubjectCountryName},
        {"SubjectRegion", c.SubjectRegion},
        {"SubjectDistrict", c.SubjectDistrict},
        {"SubjectCity", c.SubjectCity},
        {"SubjectStreet", c.SubjectStreet},
        {"SubjectZip", c.SubjectZip},
        {"SubjectTitle", c.SubjectTitle},
        {"SubjectOrganizationUnit", c.SubjectOrganizationUnit},
        {"SubjectSurName", c.SubjectSurName},
        {"SubjectSubjectName", c.SubjectSubjectName},
        {"UNP", c.UNP},
        {"PassportSerial", c.PassportSerial},
        {"PassportInfo", c.PassportInfo},
        {"SubjectCredentialDocum", c.SubjectCredentialDocum},
        {"SubjectCredentialNum", c.SubjectCredentialNum},
        {"SubjectCredentialDate", dateText(c.SubjectCredentialDate)},
        {"SubjectCredentialDateBegin", dateText(c.SubjectCredentialDateBegin)},
        {"SubjectCredentialDateEnd", dateText(c.SubjectCredentialDateEnd)},
        {"IssuerCommonName", c.IssuerCommonName},
        {"IssuerOrganizationName", c.IssuerOrganizationName},
        {"IssuerCountryName", c.IssuerCountryName},
        {"IssuerRegion", c.IssuerRegion},
        {"IssuerCity", c.IssuerCity},
        {"IssuerStreet", c.IssuerStreet},
        {"IssuerMail", c.IssuerMail},
        {"IssuerKeyldentifier", c.IssuerKeyldentifier},
        {"SubjectType", c.SubjectType},
        {"KeyUsage", c.KeyUsage},
        {"Keyldentifier", c.Keyldentifier},
        {"ExtendedKeyUsage", c.ExtendedKeyUsage},
        {"PublicKey", c.PublicKey},
        {"IncorporationForm", c.IncorporationForm},
        {"IsCanBeVisitor", c.IsCanBeVisitor ? QStringLiteral("true") : QStringLiteral("false")},
    };
    for (const auto &[name, value] : fields)
        out(QString::fromLatin1(name) + QLatin1Char('=') + value);
}

int runCerts(CliArgs &args)
{
    const Endpoint e = endpoint(args);
    QString amount;
    // A value of -1 means no limit. With --valid-amount 0, the resize empties the list and nothing
    // is printed, while a negative or non-numeric value is a usage error.
    int validAmount = -1;
    if (args.take(QStringLiteral("--valid-amount"), &amount)) {
        bool ok = false;
        validAmount = amount.toInt(&ok);
        if (!ok || validAmount < 0)
            throw UsageError(QStringLiteral("--valid-amount needs a count"));
    }
    args.requireNoRest();
    TArrayCertificateInfo list;
    QString error;
    // A failed call prints the service's error text on stderr and exits with 1, and nothing goes
    // to stdout.
    if (!GetCertificateListFromCS(e.host, e.port, 300, 600, list, error)) {
        err(error);
        return 1;
    }
    // Only the list's head is kept. For example, 5 certificates with --valid-amount 2 keep the
    // first two, and an amount of 7 leaves all 5.
    if (validAmount >= 0 && size_t(validAmount) < list.size())
        list.resize(size_t(validAmount));
    bool first = true;
    for (const auto &c : list) {
        // Null entries are skipped without a separator line.
        if (!c)
            continue;
        if (!first)
            out(QString());
        first = false;
        printCertificate(*c);
    }
    return 0;
}

// Requires --cert and --in. The password is optional: when neither --password nor --password-stdin
// is given, it stays empty and is still passed to the service.
int runSign(CliArgs &args)
{
    const Endpoint e = endpoint(args);
    QString cert, path, password;
    if (!args.take(QStringLiteral("--cert"), &cert))
        throw UsageError(QStringLiteral("--cert is required"));
    if (!args.take(QStringLiteral("--in"), &path))
        throw UsageError(QStringLiteral("--in is required"));
    args.takePassword(&password);
    args.requireNoRest();
    QFile f(path);
    // The whole file is read into memory before the service is contacted. An unreadable or missing
    // file prints a message on stderr and exits with 1.
    if (!f.open(QIODevice::ReadOnly)) {
        err(QStringLiteral("Файл ") + path + QStringLiteral(" не найден"));
        return 1;
    }
    TMemoryStream content;
    content.Data = f.readAll();
    TMemoryStream signature;
    TCertificateInfo info;
    QString error;
    // The current time from nowFields goes with the request. info receives the certificate's
    // details, but they are not printed.
    if (!SignStreamByCS(e.host, e.port, 300, 600, cert, password, nowFields(), content, signature,
                        info, error)) {
        err(error);
        return 1;
    }
    // The service's signature text is already Base64.
    out(QStringLiteral("Signature=") + QString::fromLatin1(signature.Data));
    return 0;
}

// Both subcommands are registered during static initialisation, each under its own name with its
// usage line.
const CliRegistrar certsRegistrar("crypto-certs", "crypto-certs --host H --port P [--valid-amount N]", runCerts);
const CliRegistrar signRegistrar("crypto-sign",
                                 "crypto-sign --host H --port P --cert SERIAL [--password P | --password-stdin] --in FILE", runSign);

} // namespace

} // namespace tramelo::cli
