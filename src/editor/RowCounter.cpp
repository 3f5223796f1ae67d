/*
 * A single process-wide atomic counter, so concurrent callers never receive the same number.
 */
#include "editor/RowCounter.h"

#include <atomic>

namespace tramelo {

namespace {

std::atomic<int> g_next{1};

} // namespace

int RowCounter::addNodeCount()
{
    return g_next.fetch_add(1);
}

int RowCounter::peek()
{
    return g_next.load();
}

void RowCounter::reset(int first)
{
    g_next.store(first);
}

} // namespace tramelo
