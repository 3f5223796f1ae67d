#pragma once

#include <QByteArray>

namespace tramelo {

// Process-wide cap on the size a reply may inflate to, from the settings
// file; 256 MiB unless set.
constexpr qint64 kDefaultMaxInflatedSize = qint64(256) * 1024 * 1024;
void setMaxInflatedSize(qint64 bytes);
qint64 maxInflatedSize();

// Inflates a whole zlib stream (RFC 1950). The output buffer starts at a few
// times the input length and doubles while inflating, so the work stays
// linear in the output size. Raises Error when the data is not a complete
// zlib stream or would inflate beyond maxOutput bytes (the process-wide cap
// when negative).
QByteArray inflateZlib(const QByteArray &compressed, qint64 maxOutput = -1);

// Maps the pages of [data, data + size) in one call where the system can,
// rather than one fault a page as they are first written. Large buffers are
// fresh mappings, and faulting them in costs more than filling them.
void populateAhead(char *data, qsizetype size);
constexpr qsizetype kPopulateWindow = 1024 * 1024;

// Deflates into a zlib stream (the servers' side of the same format).
QByteArray deflateZlib(const QByteArray &plain, int level = 6);

} // namespace tramelo
