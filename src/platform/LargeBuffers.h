#pragma once

#include <QByteArray>

namespace tramelo {

// Large reply buffers kept for the next reply. A buffer of many megabytes
// given back to the system comes back as fresh pages, and faulting those in
// costs more than filling them; whether the allocator keeps such a buffer
// depends on its own thresholds, so the largest ones are kept here.
namespace LargeBuffers {

// Buffers below this size are left to the allocator.
constexpr qsizetype kMinSize = 1024 * 1024;

// A buffer of `size` bytes, contents undefined: one kept earlier whose
// holders all let it go when one is large enough, else a new one.
QByteArray acquire(qsizetype size);

// Keeps a reference to a buffer just handed out, so that acquire() may reuse
// it once every other holder let it go. A holder that writes into it gets a
// copy of its own, as with any shared QByteArray.
void remember(const QByteArray &buffer);

} // namespace LargeBuffers

} // namespace tramelo
