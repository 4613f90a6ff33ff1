// The engine's one random generator. Seeded from the command line so runs repeat.
#pragma once

#include <cstdint>

namespace eng {

class RandomGenerator {
public:
    explicit RandomGenerator(std::uint64_t seed = 1) { Seed(seed); }
    void Seed(std::uint64_t seed);
    std::uint32_t NextU32();
    // Both ends included.
    float Range(float lo, float hi);
    // Upper end excluded; an empty range yields lo.
    int Range(int lo, int hi);
    // 0..1, both ends included.
    float Value() { return Range(0.f, 1.f); }

private:
    std::uint64_t s_[4];
};

}  // namespace eng
