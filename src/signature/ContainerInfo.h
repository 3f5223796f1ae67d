#pragma once

#include <QByteArray>
#include <QString>

namespace tramelo {

// The certificate a container is known by: its own when it holds one, else
// the matching certificate of the personal store.
struct TCertEncodedData {
    bool IsAvailable = false;
    QString CertName;
    QByteArray CertEncodedData;
};

// One signing container as the signature facade lists it.
class TContainerInfo {
public:
    QString ContainerName;
    // The name that identifies the container to its provider; for containers
    // of the crypto service the certificate identifier.
    QString FQCN;
    bool IsPasswordSet = false;
    bool IsCertOnContainer = false;
    QString ProviderName;
    int ProviderType = 0;
    QString CertContName;
    QString CertStorName;
    int KeySpecification = 0; // 2 signature key, 1 exchange key

    bool IsCertInCont() const { return !m_certCont.isEmpty(); }
    bool IsCertInStor() const { return !m_certStor.isEmpty(); }
    TCertEncodedData CertData() const;

    // Replace the stored certificate; empty data leaves it unchanged.
    void LoadCertAsCertCont(const QByteArray &encoded);
    void LoadCertAsCertStor(const QByteArray &encoded);

private:
    QByteArray m_certCont;
    QByteArray m_certStor;
};

} // namespace tramelo
