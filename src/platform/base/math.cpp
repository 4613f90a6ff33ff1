/*
 * Does the vector, rotation, colour and easing arithmetic that is too long for the header. Callers
 * give angles in degrees; the rotation code converts them to radians, works in glm types and
 * converts back. Euler and EulerAngles first look in a small per-thread store of recent answers
 * and compute only on a miss. The two are inverses, so their axis order must change together.
 */
#include "platform/base/math.h"

#include <algorithm>
#include <array>
#include <bit>
#include <cstdint>
#include <glm/gtc/quaternion.hpp>
#include <glm/gtx/quaternion.hpp>

namespace eng {
namespace {

// The last few answers of a pure function, by the exact bits of its arguments: the
// game asks for the same rotations several times a frame (the camera reads its own
// angles locally and in the world, a settled player turns to where it stands), and a
// kept answer is the very one working it out again would give.
template <std::size_t Args, class Value, std::size_t Slots = 4>
class Recent {
public:
    // Keys compare as bits, not as floats: 0 and -0 are different keys, and a NaN can match
    // itself. The pointer refers into a slot that a later Keep may overwrite.
    template <class... F>
    const Value* Find(F... args) const {
        const Key key = {std::bit_cast<std::uint32_t>(args)...};
        // Unused slots hold a zero key, which would falsely match all-zero arguments, so the
        // search stops at the filled ones.
        for (std::size_t i = 0; i < filled_; ++i)
            if (slots_[i].key == key) return &slots_[i].value;
        return nullptr;
    }
    // Call it only after Find has missed, since it does not look for an existing key. Slots are
    // reused in turn: with four, the fifth new key replaces the first, however often that one was
    // found.
    template <class... F>
    const Value& Keep(Value value, F... args) {
        Slot& s = slots_[next_];
        s = {{std::bit_cast<std::uint32_t>(args)...}, value};
        next_ = (next_ + 1) % Slots;
        filled_ = std::min(filled_ + 1, Slots);
        return s.value;
    }

private:
    using Key = std::array<std::uint32_t, Args>;
    struct Slot {
        Key key;
        Value value;
    };
    std::array<Slot, Slots> slots_{};
    std::size_t next_ = 0, filled_ = 0;
};

Quaternion WorkOutEuler(Vector3 d);
Vector3 WorkOutEulerAngles(const Quaternion& q);

glm::quat ToGlm(Quaternion q) { return glm::quat(q.w, q.x, q.y, q.z); }
Quaternion FromGlm(glm::quat q) { return {q.x, q.y, q.z, q.w}; }
glm::vec3 ToGlm(Vector3 v) { return {v.x, v.y, v.z}; }
Vector3 FromGlm(glm::vec3 v) { return {v.x, v.y, v.z}; }

float Wrap360(float deg) {
    // fmod keeps the sign of its input: -30 stays -30 and becomes 330 below, while 370 gives 10.
    float r = std::fmod(deg, 360.f);
    if (r < 0.f) r += 360.f;
    // fmod of a tiny negative can land exactly on 360 after the add.
    if (r >= 360.f) r -= 360.f;
    return r;
}

}  // namespace

Vector3 Vector3::Normalized() const {
    float m = Magnitude();
    // Too short to have a reliable direction. AngleAxis and LookRotation test for this exact zero.
    if (m < 1e-5f) return Zero();
    return *this / m;
}

Vector3 Vector3::Lerp(Vector3 a, Vector3 b, float t) {
    t = mathf::Clamp01(t);
    return a + (b - a) * t;
}

Vector3 Vector3::MoveTowards(Vector3 current, Vector3 target, float maxDelta) {
    Vector3 d = target - current;
    float dist = d.Magnitude();
    // Returning the target itself avoids overshoot and rounding drift. The zero test prevents a
    // division by zero when maxDelta is negative.
    if (dist <= maxDelta || dist == 0.f) return target;
    return current + d / dist * maxDelta;
}

Vector3 Vector3::SmoothDamp(Vector3 current, Vector3 target, Vector3& velocity, float smoothTime,
                            float deltaTime, float maxSpeed) {
    // Each axis is a separate spring, so maxSpeed limits each component rather than the length of
    // the motion.
    return {mathf::SmoothDamp(current.x, target.x, velocity.x, smoothTime, deltaTime, maxSpeed),
            mathf::SmoothDamp(current.y, target.y, velocity.y, smoothTime, deltaTime, maxSpeed),
            mathf::SmoothDamp(current.z, target.z, velocity.z, smoothTime, deltaTime, maxSpeed)};
}

Quaternion Quaternion::Euler(Vector3 d) {
    thread_local Recent<3, Quaternion> kept;
    const Quaternion* q = kept.Find(d.x, d.y, d.z);
    return q ? *q : kept.Keep(WorkOutEuler(d), d.x, d.y, d.z);
}

namespace {
Quaternion WorkOutEuler(Vector3 d) {
    glm::quat qx = glm::angleAxis(d.x * mathf::Deg2Rad, glm::vec3(1, 0, 0));
    glm::quat qy = glm::angleAxis(d.y * mathf::Deg2Rad, glm::vec3(0, 1, 0));
    glm::quat qz = glm::angleAxis(d.z * mathf::Deg2Rad, glm::vec3(0, 0, 1));
    // The rightmost factor acts first: z, then x, then y. WorkOutEulerAngles reads its matrix on
    // that assumption.
    return FromGlm(glm::normalize(qy * qx * qz));
}
}  // namespace

Quaternion Quaternion::AngleAxis(float degrees, Vector3 axis) {
    Vector3 n = axis.Normalized();
    if (n == Vector3::Zero()) return Identity();
    return FromGlm(glm::angleAxis(degrees * mathf::Deg2Rad, ToGlm(n)));
}

Quaternion Quaternion::LookRotation(Vector3 forward, Vector3 up) {
    Vector3 z = forward.Normalized();
    if (z == Vector3::Zero()) return Identity();
    // With up = +y and forward = +z this gives +x. A result near zero means up is parallel to
    // forward, or is itself zero.
    Vector3 x = Vector3::Cross(up, z);
    if (x.SqrMagnitude() < 1e-10f) {
        // Looking straight along `up`: any perpendicular will do, keep it stable.
        x = Vector3::Cross(std::fabs(z.y) < 0.99f ? Vector3::Up() : Vector3::Forward(), z);
    }
    x = x.Normalized();
    // Recomputed from the other two axes, so the caller's up need be neither unit length nor
    // perpendicular to forward.
    Vector3 y = Vector3::Cross(z, x);
    glm::mat3 m(ToGlm(x), ToGlm(y), ToGlm(z));
    return FromGlm(glm::normalize(glm::quat_cast(m)));
}

Quaternion Quaternion::Slerp(Quaternion a, Quaternion b, float t) {
    return FromGlm(glm::normalize(glm::slerp(ToGlm(a), ToGlm(b), mathf::Clamp01(t))));
}

float Quaternion::Angle(Quaternion a, Quaternion b) {
    // For unit quaternions the dot product is the cosine of half the angle. q and -q are the same
    // rotation, hence the absolute value, and the cap below keeps rounding from pushing acos out
    // of its domain.
    float d = std::fabs(a.x * b.x + a.y * b.y + a.z * b.z + a.w * b.w);
    return 2.f * std::acos(std::min(d, 1.f)) * mathf::Rad2Deg;
}

Quaternion Quaternion::RotateTowards(Quaternion from, Quaternion to, float maxDegrees) {
    float angle = Angle(from, to);
    if (angle == 0.f) return to;
    // The share of the arc to cover: 30 degrees of a 90 degree gap gives a third. The return above
    // keeps a zero angle out of this division.
    float t = std::min(1.f, maxDegrees / angle);
    return FromGlm(glm::normalize(glm::slerp(ToGlm(from), ToGlm(to), t)));
}

namespace {
Vector3 WorkOutEulerAngles(const Quaternion& q) {
    // Inverse of Euler(): R = Ry * Rx * Rz. glm matrices are column-major, m[col][row].
    glm::mat3 m = glm::mat3_cast(glm::normalize(ToGlm(q)));
    float m12 = m[2][1];
    // For this axis order the entry is minus the sine of pitch; rounding could carry it just past
    // 1, where asin gives NaN.
    float sx = std::clamp(-m12, -1.f, 1.f);
    float pitch = std::asin(sx);
    float yaw, roll;
    if (std::fabs(sx) < 0.9999f) {
        yaw = std::atan2(m[2][0], m[2][2]);
        roll = std::atan2(m[0][1], m[1][1]);
    } else {
        // Within about a degree of straight up or down, yaw and roll turn about the same axis and
        // cannot be told apart, so yaw takes the whole turn.
        yaw = std::atan2(-m[0][2], m[0][0]);
        roll = 0.f;
    }
    // Pitch comes from asin, so -30 reads back as 330, and Euler(120, 0, 0) reads back as about
    // (60, 180, 180): the same rotation in other angles.
    return {Wrap360(pitch * mathf::Rad2Deg), Wrap360(yaw * mathf::Rad2Deg), Wrap360(roll * mathf::Rad2Deg)};
}
}  // namespace

Vector3 Quaternion::EulerAngles() const {
    thread_local Recent<4, Vector3> kept;
    const Vector3* angles = kept.Find(x, y, z, w);
    return angles ? *angles : kept.Keep(WorkOutEulerAngles(*this), x, y, z, w);
}

Quaternion Quaternion::operator*(Quaternion o) const { return FromGlm(ToGlm(*this) * ToGlm(o)); }

Vector3 Quaternion::operator*(Vector3 v) const { return FromGlm(ToGlm(*this) * ToGlm(v)); }

Color Color::Lerp(Color a, Color b, float t) {
    t = mathf::Clamp01(t);
    return {a.r + (b.r - a.r) * t, a.g + (b.g - a.g) * t, a.b + (b.b - a.b) * t, a.a + (b.a - a.a) * t};
}

namespace mathf {

float MoveTowards(float current, float target, float maxDelta) {
    if (std::fabs(target - current) <= maxDelta) return target;
    return current + (target > current ? maxDelta : -maxDelta);
}

// The caller must pass the same velocity back on every step. From 0 towards 10 at rest, with
// smoothTime 0.5 and deltaTime 0.1, omega is 4, the decay about 0.67, the result about 0.62 and
// the new velocity about 10.7.
float SmoothDamp(float current, float target, float& velocity, float smoothTime, float deltaTime,
                 float maxSpeed) {
    // Critically damped spring, with the usual polynomial stand-in for exp().
    smoothTime = std::max(0.0001f, smoothTime);
    float omega = 2.f / smoothTime;
    float x = omega * deltaTime;
    float exp = 1.f / (1.f + x + 0.48f * x * x + 0.235f * x * x * x);
    float change = current - target;
    float originalTo = target;
    float maxChange = maxSpeed * smoothTime;
    // Limits the distance the spring feels, and so its speed; the next line moves the working
    // target to match. An infinite maxSpeed leaves both unchanged.
    change = Clamp(change, -maxChange, maxChange);
    target = current - change;
    float temp = (velocity + omega * change) * deltaTime;
    velocity = (velocity - omega * temp) * exp;
    float output = target + (change + temp) * exp;
    // Never overshoot the real target.
    if ((originalTo - current > 0.f) == (output > originalTo)) {
        output = originalTo;
        velocity = deltaTime > 0.f ? (output - originalTo) / deltaTime : 0.f;
    }
    return output;
}


float DeltaAngle(float current, float target) {
    // From 350 to 10 the difference of -340 repeats to 20; from 10 to 350 it is 340, which becomes
    // -20 below. Exactly half a turn stays +180.
    float d = Repeat(target - current, 360.f);
    if (d > 180.f) d -= 360.f;
    return d;
}

float MoveTowardsAngle(float current, float target, float maxDelta) {
    float d = DeltaAngle(current, target);
    if (-maxDelta < d && d < maxDelta) return target;
    // The result is not wrapped: from 350 towards 10 by 15 gives 365. A gap of exactly maxDelta
    // also ends here, giving 370 rather than 10.
    return MoveTowards(current, current + d, maxDelta);
}

bool Approximately(float a, float b) {
    // The tolerance grows with the larger value, about 0.001 at 1000, and has a floor of 0.000008
    // so that values near zero can still match.
    return std::fabs(b - a) < std::max(1e-6f * std::max(std::fabs(a), std::fabs(b)), 1e-6f * 8.f);
}

}  // namespace mathf
}  // namespace eng
