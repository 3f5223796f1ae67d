#pragma once

namespace tramelo {

// The process-wide counter from which every bid editor numbers its new
// top-level rows (`id_good`). The number ties a row to its payment-terms
// record, so it must never repeat within a run: all editors share it, and
// only start-up resets it.
class RowCounter {
public:
    // Returns the current value, then increases it by one.
    static int addNodeCount();
    // The value the next addNodeCount() returns.
    static int peek();
    // Start-up: the first row gets `first`.
    static void reset(int first = 1);
};

} // namespace tramelo
