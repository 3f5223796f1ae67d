/*
 * Keeps the two encodings a container's certificate may have, one from the container and one from
 * the store, and reports the container's copy first.
 */
#include "signature/ContainerInfo.h"

namespace tramelo {

TCertEncodedData TContainerInfo::CertData() const
{
    if (!m_certCont.isEmpty())
        return {true, CertContName, m_certCont};
    if (!m_certStor.isEmpty())
        return {true, CertStorName, m_certStor};
    return {};
}

void TContainerInfo::LoadCertAsCertCont(const QByteArray &encoded)
{
    if (!encoded.isEmpty())
        m_certCont = encoded;
}

void TContainerInfo::LoadCertAsCertStor(const QByteArray &encoded)
{
    if (!encoded.isEmpty())
        m_certStor = encoded;
}

} // namespace tramelo
