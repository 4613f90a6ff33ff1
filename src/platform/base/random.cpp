/*
 * Turns one 64-bit seed into a repeatable stream of 32-bit draws and scales them into float or int
 * ranges.
 */
#include "platform/base/random.h"

namespace eng {
namespace {
std::uint64_t SplitMix(std::uint64_t& x) {
    std::uint64_t z = (x += 0x9e3779b97f4a7c15ULL);
    z = (z ^ (z >> 30)) * 0xbf58476d1ce4e5b9ULL;
    z = (z ^ (z >> 27)) * 0x94d049bb133111ebULL;
    return z ^ (z >> 31);
}
std::uint64_t Rotl(std::uint64_t x, int k) { return (x << k) | (x >> (64 - k)); }
}  // namespace

void RandomGenerator::Seed(std::uint64_t seed) {
    // Each call advances the local `seed`, so the four words differ; an all-zero state would never
    // leave zero.
    for (auto& s : s_) s = SplitMix(seed);
}

// xoshiro256**: same sequence on every compiler and library, unlike <random>'s distributions.
std::uint32_t RandomGenerator::NextU32() {
    std::uint64_t result = Rotl(s_[1] * 5, 7) * 9;
    std::uint64_t t = s_[1] << 17;
    s_[2] ^= s_[0];
    s_[3] ^= s_[1];
    s_[1] ^= s_[2];
    s_[0] ^= s_[3];
    s_[2] ^= t;
    s_[3] = Rotl(s_[3], 45);
    return static_cast<std::uint32_t>(result >> 32);
}

float RandomGenerator::Range(float lo, float hi) {
    double u = static_cast<double>(NextU32()) / 4294967295.0;  // 0..1 inclusive
    return static_cast<float>(lo + (static_cast<double>(hi) - lo) * u);
}

int RandomGenerator::Range(int lo, int hi) {
    // An empty range takes no draw, so the sequence does not advance.
    if (hi <= lo) return lo;
    std::uint64_t span = static_cast<std::uint64_t>(static_cast<std::int64_t>(hi) - lo);
    // The high half of the product stays below span: with span 10, a draw of 0x80000000 gives 5,
    // the largest 9.
    std::uint64_t pick = (static_cast<std::uint64_t>(NextU32()) * span) >> 32;
    return static_cast<int>(lo + static_cast<std::int64_t>(pick));
}

}  // namespace eng
