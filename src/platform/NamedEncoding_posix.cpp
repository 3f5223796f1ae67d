/*
 * Decodes through Qt's decoder for the given name; a name Qt does not know yields nothing.
 */
#include "platform/NamedEncoding.h"

#include <QStringDecoder>

namespace tramelo {

std::optional<QString> decodeNamedEncoding(const QByteArray &name, const QByteArray &bytes)
{
    QStringDecoder decoder(name.constData());
    if (!decoder.isValid())
        return std::nullopt;
    return QString(decoder.decode(bytes));
}

} // namespace tramelo
