/*
 * Turns libFuzzer's raw input into a QByteArray of the same length.
 */
#pragma once

#include "platform/Errors.h"

#include <QByteArray>

#include <cstddef>
#include <cstdint>

namespace tramelo::fuzz {

inline QByteArray bytes(const uint8_t *data, size_t size)
{
    return QByteArray(reinterpret_cast<const char *>(data), qsizetype(size));
}

} // namespace tramelo::fuzz
