// tramelo-cli containers: the signature facade's container list.
#include "CliCommon.h"

#include "signature/SimpleSignVerify.h"

namespace tramelo::cli {

namespace {

// Parses the options, asks the signer for its container list and prints each container as a block
// of Name=value lines, with an empty line between blocks. Any leftover argument raises a usage
// error before the list is read.
int runContainers(CliArgs &args)
{
    TSimpleSignVerify signer;
    QString value;
    // Without --filter the list is asked for with coListWithCert. A given value must be an integer
    // from coListWithCert to coListOnlyContainerCert inclusive; text such as "x" fails toInt and
    // gives a usage error too.
    int filter = coListWithCert;
    if (args.take(QStringLiteral("--filter"), &value)) {
        bool ok = false;
        filter = value.toInt(&ok);
        if (!ok || filter < coListWithCert || filter > coListOnlyContainerCert)
            throw UsageError(QStringLiteral("--filter needs 0 (with certificate), 1 (without), 2 (all) or 3 (own certificate)"));
    }
    // When --crypto-port or --keystore is absent, the signer keeps its own value for it.
    args.takePort(QStringLiteral("--crypto-port"), &signer.CryptoPort);
    args.take(QStringLiteral("--keystore"), &signer.KeyStorePath);
    args.requireNoRest();
    TContainerList list;
    signer.GetContainerList(list, TSignContainerList(filter));
    bool first = true;
    for (const auto &entry : list) {
        // An entry without info prints nothing and leaves first unchanged, so no empty separator
        // line stands for it.
        if (!entry.info)
            continue;
        const TContainerInfo &c = *entry.info;
        if (!first)
            out(QString());
        first = false;
        const TCertEncodedData cert = c.CertData();
        // The fields print in this order, with booleans written as true or false and numbers in
        // decimal.
        const std::pair<const char *, QString> fields[] = {
            {"ContainerName", c.ContainerName},
            {"FQCN", c.FQCN},
            {"IsPasswordSet", c.IsPasswordSet ? QStringLiteral("true") : QStringLiteral("false")},
            {"ProviderName", c.ProviderName},
            {"ProviderType", QString::number(c.ProviderType)},
            {"CertContName", c.CertContName},
            {"CertStorName", c.CertStorName},
            {"KeySpecification", QString::number(c.KeySpecification)},
            {"IsCertInCont", c.IsCertInCont() ? QStringLiteral("true") : QStringLiteral("false")},
            {"IsCertInStor", c.IsCertInStor() ? QStringLiteral("true") : QStringLiteral("false")},
            {"CertName", cert.CertName},
        };
        for (const auto &[name, v] : fields)
            out(QString::fromLatin1(name) + QLatin1Char('=') + v);
    }
    return 0;
}

const CliRegistrar registrar("containers", "containers [--filter N] [--crypto-port N] [--keystore DIR]", runContainers);

} // namespace

} // namespace tramelo::cli
