#pragma once

#include <QByteArray>

namespace tramelo {

// Inflates a whole zlib stream (RFC 1950). The output buffer starts at the
// input length rounded up to 256 bytes and doubles while inflating, so the
// work stays linear in the output size. Raises Error when the data is not a
// complete zlib stream or would inflate beyond maxOutput bytes.
QByteArray inflateZlib(const QByteArray &compressed, qint64 maxOutput = qint64(1) << 30);

// Deflates into a zlib stream (the servers' side of the same format).
QByteArray deflateZlib(const QByteArray &plain, int level = 6);

} // namespace tramelo
