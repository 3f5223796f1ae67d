#pragma once

#include "support/TestKeys.h"

#include <QByteArray>
#include <QDateTime>
#include <QList>
#include <QString>

#include <optional>

namespace tramelo::test {

// Additions to TestKeys for signature verification tests.

// A self-signed CA valid from validFromDays to validToDays (relative to now),
// for chains checked at times the default root does not cover.
TestCertificate makeRootCa(const QString &commonName, long validFromDays, long validToDays);

// The certificate's serial number.
long serialOf(const TestCertificate &cert);

struct RevokedEntry {
    long serial;
    QDateTime when;            // UTC
    std::optional<int> reason; // no reason-code extension when absent
};
// A DER revocation list signed by issuer.
QByteArray makeTestCrl(const TestCertificate &issuer, const QList<RevokedEntry> &revoked, const QDateTime &thisUpdate,
                       const QDateTime &nextUpdate);

// A detached DER CMS signature over content by signer, carrying the signer's
// certificate unless told not to (and extra certificates). With no signing
// time given the signature has no authenticated attributes at all.
QByteArray signDetached(const TestCertificate &signer, const QByteArray &content,
                        const std::optional<QDateTime> &signingTimeUtc, const QList<TestCertificate> &extraCerts = {},
                        bool withSignerCert = true);

// Detached signed data that carries the certificates and no signer at all.
QByteArray certificatesOnly(const QList<TestCertificate> &certs);

} // namespace tramelo::test
