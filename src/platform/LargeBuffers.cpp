#include "platform/LargeBuffers.h"

#include <array>
#include <mutex>

namespace tramelo::LargeBuffers {

namespace {

// Two replies may be in flight at once (the exchange serves several clients);
// more would hold memory no reply is using.
constexpr size_t kSlots = 2;
constexpr qsizetype kMaxKept = qsizetype(64) * 1024 * 1024;

std::mutex g_mutex;
std::array<QByteArray, kSlots> g_slots;
size_t g_next = 0; // the slot the next buffer replaces when none is free

} // namespace

QByteArray acquire(qsizetype size)
{
    QByteArray buffer;
    if (size >= kMinSize) {
        std::lock_guard lock(g_mutex);
        for (QByteArray &slot : g_slots) {
            // Detached: nobody but this slot holds it any more.
            if (!slot.isNull() && slot.isDetached() && slot.capacity() >= size) {
                buffer = std::move(slot);
                slot = QByteArray();
                break;
            }
        }
    }
    buffer.resize(size);
    return buffer;
}

void remember(const QByteArray &buffer)
{
    if (buffer.capacity() < kMinSize || buffer.capacity() > kMaxKept)
        return;
    std::lock_guard lock(g_mutex);
    for (QByteArray &slot : g_slots) {
        if (slot.isNull() || slot.isDetached()) {
            slot = buffer;
            return;
        }
    }
    g_slots[g_next] = buffer; // the holder of the one replaced keeps it
    g_next = (g_next + 1) % kSlots;
}

} // namespace tramelo::LargeBuffers
