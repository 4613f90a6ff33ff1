#include "platform/core/class_state.h"

#include <vector>

namespace eng {
namespace {
struct Entry {
    const char* name;
    ClassStateReset reset;
};
// A function-local list: registrations run during static initialisation, in any order
// across sources, so the list must exist before the first of them.
std::vector<Entry>& Entries() {
    static std::vector<Entry> entries;
    return entries;
}
}  // namespace

void RegisterClassState(const char* name, ClassStateReset reset) {
    for (const Entry& e : Entries())
        if (e.reset == reset) return;
    Entries().push_back({name, reset});
}

void ResetAll() {
    for (const Entry& e : Entries()) e.reset();
}

int ClassStateCount() { return static_cast<int>(Entries().size()); }

}  // namespace eng
