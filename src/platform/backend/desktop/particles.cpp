/*
 * Keeps a pool of particles for each active system and rebuilds the sprite list from the pools on
 * every Update. A system's turn has a fixed order: find its pool, fire a burst if a round starts,
 * emit by rate, then move, age, remove and list the particles. Bursts and trails depend on the
 * clock, playing flag and place the pool kept from the previous Update.
 */
#include "platform/backend/desktop/particles.h"

#include <algorithm>
#include <cmath>

namespace eng::desktop {

float ParticleSimulation::Uniform(std::uint64_t& state) {
    // splitmix64: the front end's own stream, so drawing never moves the game's generator.
    std::uint64_t z = (state += 0x9E3779B97F4A7C15ull);
    z = (z ^ (z >> 30)) * 0xBF58476D1CE4E5B9ull;
    z = (z ^ (z >> 27)) * 0x94D049BB133111EBull;
    z ^= z >> 31;
    // The top 24 bits fit a float exactly, so the result is at least 0 and stays below 1.
    return static_cast<float>(z >> 40) / static_cast<float>(1ull << 24);
}

// Matching the generation as well as the index gives a new system in a reused slot an empty pool.
// The reference holds only until the next call, which may grow `pools_`.
ParticleSimulation::Pool& ParticleSimulation::PoolFor(const ParticleSystem& s) {
    for (Pool& p : pools_)
        if (p.index == s.HandleIndex() && p.gen == s.HandleGen()) return p;
    Pool p;
    p.index = s.HandleIndex();
    p.gen = s.HandleGen();
    p.rng = seed_ * 0x2545F4914F6CDD1Dull + s.HandleIndex();
    pools_.push_back(std::move(p));
    return pools_.back();
}

std::size_t ParticleSimulation::liveCount(const ParticleSystem& s) const {
    for (const Pool& p : pools_)
        if (p.index == s.HandleIndex() && p.gen == s.HandleGen()) return p.live.size();
    return 0;
}

void ParticleSimulation::Emit(Pool& p, const ParticleSystem& s, int count, Vector3 from) {
    // Particles that expire this frame still take up room here, since Update removes them after
    // emitting.
    const int cap = std::min(s.maxParticles, kMaxPerSystem);
    const Transform& t = s.transform();
    const Vector3 to = t.position();
    const Quaternion rot = t.rotation();
    const float cone = mathf::Clamp(s.coneAngle, 0.f, 180.f) * mathf::Deg2Rad;
    for (int i = 0; i < count && static_cast<int>(p.live.size()) < cap; ++i) {
        // Uniform over the cone's cap of the unit sphere, around the forward axis.
        float cosTheta = 1.f - Uniform(p.rng) * (1.f - std::cos(cone));
        float sinTheta = std::sqrt(std::max(0.f, 1.f - cosTheta * cosTheta));
        float phi = 2.f * mathf::Pi * Uniform(p.rng);
        Vector3 dir = rot * Vector3{sinTheta * std::cos(phi), sinTheta * std::sin(phi), cosTheta};
        // With a count of 4 the steps are 1/4, 1/2, 3/4 and 1: the last lands on the emitter, none
        // on `from`.
        const Vector3 origin = Vector3::Lerp(from, to, static_cast<float>(i + 1) / static_cast<float>(count));
        p.live.push_back({origin, dir * s.startSpeed, 0.f, s.startLifetime});
    }
}

void ParticleSimulation::Update(const std::vector<ParticleSystem*>& systems, float dt) {
    if (!std::isfinite(dt) || dt < 0.f) dt = 0.f;
    for (Pool& p : pools_) p.seen = false;
    sprites_.clear();
    for (const ParticleSystem* s : systems) {
        if (!s || !s->IsActiveAndEnabled()) continue;
        Pool& p = PoolFor(*s);
        p.seen = true;
        const bool playing = s->IsPlaying();
        const Vector3 here = s->transform().position();
        // Where the emitter was last frame, unless it was not emitting then (a
        // ball served anew must not draw a streak from where the last one went).
        const Vector3 from = p.placed && p.wasPlaying ? p.from : here;
        // A play that starts, or starts over, fires the burst; so does each new
        // round of a looping system.
        if (playing && (!p.wasPlaying || s->time() < p.lastTime)) {
            p.carry = 0.f;
            Emit(p, *s, s->burstCount, here);
        } else if (playing && s->loop && s->duration > 0.f &&
                   std::floor(s->time() / s->duration) > std::floor(p.lastTime / s->duration)) {
            // With a duration of 2, going from 1.9 to 2.1 moves the round from 0 to 1. Several
            // rounds passed in one frame still fire one burst.
            Emit(p, *s, s->burstCount, here);
        }
        if (s->IsEmitting()) {
            p.carry += s->rateOverTime * dt;
            // At 50 a second and 0.016 s a frame, carry reaches 0.8 and emits none, then 1.6 and
            // emits one, keeping 0.6. The limit is applied before the cast, so a huge carry cannot
            // overflow the int.
            int n = static_cast<int>(std::min(p.carry, static_cast<float>(kMaxPerSystem)));
            p.carry -= static_cast<float>(n);
            Emit(p, *s, n, from);
        }
        p.wasPlaying = playing;
        p.lastTime = s->time();
        p.from = here;
        p.placed = true;

        const float fall = -9.81f * s->gravityModifier * dt;
        for (Particle& q : p.live) {
            // Velocity changes before position, so this frame's fall already counts; particles
            // emitted just above move and age by the whole `dt` too.
            q.velocity.y += fall;
            q.position += q.velocity * dt;
            q.age += dt;
        }
        p.live.erase(std::remove_if(p.live.begin(), p.live.end(), [](const Particle& q) { return q.age >= q.lifetime; }),
                     p.live.end());
        for (const Particle& q : p.live) {
            float k = q.lifetime > 0.f ? q.age / q.lifetime : 1.f;
            sprites_.push_back({q.position, s->startSize, Color::Lerp(s->startColor, s->endColor, k)});
        }
    }
    // A system that sat out this Update starts with a fresh pool when it returns, so it fires its
    // burst again if playing and draws no trail from its old place.
    pools_.erase(std::remove_if(pools_.begin(), pools_.end(), [](const Pool& p) { return !p.seen; }), pools_.end());
}

}  // namespace eng::desktop
