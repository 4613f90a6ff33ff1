// Particles for the desktop front end. The engine's ParticleSystem only keeps a
// clock and a playing flag; here each system gets a small pool of particles,
// simulated on the game's scaled time and drawn as camera-facing sprites.
//
// A moving emitter lays the particles of a frame along the way it came, so a
// fast ball leaves a trail rather than beads; a looping system with a burst
// fires it again at the start of each `duration` (a pulse).
#pragma once

#include <cstdint>
#include <vector>

#include "platform/base/math.h"
#include "platform/kinds/render.h"

namespace eng::desktop {

class ParticleSimulation {
public:
    // A software rasteriser pays for every sprite; more than this per system
    // adds nothing a player would see.
    static constexpr int kMaxPerSystem = 300;

    struct Sprite {
        Vector3 position;
        float size;
        Color color;
    };

    explicit ParticleSimulation(std::uint64_t seed = 1) : seed_(seed) {}

    // Advances every system in `systems` by `dt` seconds; systems missing from
    // the list (gone or inactive) lose their particles.
    void Update(const std::vector<ParticleSystem*>& systems, float dt);
    const std::vector<Sprite>& sprites() const { return sprites_; }
    std::size_t liveCount(const ParticleSystem& s) const;

private:
    struct Particle {
        Vector3 position, velocity;
        float age, lifetime;
    };
    struct Pool {
        std::uint32_t index = 0, gen = 0;
        bool wasPlaying = false;
        float lastTime = 0.f;
        float carry = 0.f;  // fraction of a particle owed by the emission rate
        std::uint64_t rng = 0;
        bool seen = false;
        bool placed = false;  // `from` holds where the emitter was last frame
        Vector3 from;
        std::vector<Particle> live;
    };
    Pool& PoolFor(const ParticleSystem& s);
    static float Uniform(std::uint64_t& state);
    // `count` particles, spread evenly from `from` to the emitter's place now.
    void Emit(Pool& p, const ParticleSystem& s, int count, Vector3 from);

    std::uint64_t seed_;
    std::vector<Pool> pools_;
    std::vector<Sprite> sprites_;
};

}  // namespace eng::desktop
