// Class-wide state: the managers and flags the game keeps for the whole run (an
// instance found on first use, a boot flag). A fresh process starts with all of it
// cleared; everything that starts the game again in one process (the tests, the
// balance report's in-process runs) clears it all at once with ResetAll, so no
// fixture has to know every class that keeps some.
#pragma once

namespace eng {

using ClassStateReset = void (*)();

// Registers one class's reset; a static ClassState in the class's source does it.
void RegisterClassState(const char* name, ClassStateReset reset);

// Puts every registered class back as a fresh start has it, in registration order.
void ResetAll();

// How many classes are registered (for the tests of the registry itself).
int ClassStateCount();

struct ClassState {
    ClassState(const char* name, ClassStateReset reset) { RegisterClassState(name, reset); }
};

}  // namespace eng
