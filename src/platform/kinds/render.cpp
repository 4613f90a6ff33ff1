/*
 * Reads and checks the values that scenes and assets give for drawing, and keeps the state that
 * goes with them: who owns a renderer's materials, the order of cameras, the engine-wide fog and
 * sky, and the clock of particle systems. The Fields methods pass values through a visitor, then
 * either throw LoadError or pull a bad value into range. Renderers move between shared materials
 * and their own copies, and replaced copies are parked instead of freed. Nothing here draws.
 */
#include "platform/kinds/render.h"

#include <algorithm>
#include <cmath>

#include "platform/core/registry.h"
#include "platform/core/scene_data.h"
#include "platform/kinds/model_renderer.h"

namespace eng {

// The visitor gets the current word and may replace it; value changes only once the resulting word
// is found in the list. With value 1 and the words box and sphere, the visitor sees sphere. A
// value out of range starts from the first word, so the list must not be empty.
void NamedEnumField(FieldVisitor& f, const char* name, int& value, std::initializer_list<const char*> words,
                    const Component& owner) {
    const int count = static_cast<int>(words.size());
    std::string word = value >= 0 && value < count ? words.begin()[value] : *words.begin();
    f(name, word);
    for (int i = 0; i < count; ++i)
        if (word == words.begin()[i]) {
            value = i;
            return;
        }
    std::string list;
    for (const char* w : words) list += (list.empty() ? "" : ", ") + std::string(w);
    throw LoadError("object \"" + owner.gameObject().Path() + "\", component \"" + owner.TypeName() + "\", field \"" +
                    name + "\": unknown value \"" + word + "\", expected one of " + list);
}

// --- assets

void RenderTexture::Fields(FieldVisitor& f) {
    f("width", width);
    f("height", height);
    f("depthBits", depthBits);
    // Throws, so the first bad field ends the load; unlike a camera's values, sizes are not pulled
    // into range.
    auto bad = [&](const char* what) {
        throw LoadError("render texture \"" + resourcePath() + "\": " + what + " must be 1 to " +
                        std::to_string(kMaxSize));
    };
    if (width < 1 || width > kMaxSize) bad("width");
    if (height < 1 || height > kMaxSize) bad("height");
    if (depthBits != 0 && depthBits != 16 && depthBits != 24 && depthBits != 32)
        throw LoadError("render texture \"" + resourcePath() + "\": depthBits must be 0, 16, 24 or 32");
}

// Members are copied by hand, so a new Material field must be added here too, or copies get its
// default. copiedFrom_ is a plain pointer to the immediate source: a copy of a copy names the
// first copy, not the asset.
Material::Material(const Material& source)
    : Asset(source),
      color(source.color),
      texture(source.texture),
      renderTexture(source.renderTexture),
      emission(source.emission),
      emissionColor(source.emissionColor),
      mipmaps(source.mipmaps),
      copiedFrom_(&source) {}

// --- renderers

std::vector<Material*> Renderer::sharedMaterials() const {
    std::vector<Material*> out;
    out.reserve(slots_.size());
    for (const MaterialSlot& s : slots_) out.push_back(s.get());
    return out;
}

// Empties own but keeps the material alive, so pointers given out by material() stay valid. It
// leaves asset alone; the caller sets that.
void Renderer::Retire(MaterialSlot& s) {
    if (s.own) retired_.push_back(std::move(s.own));
}

// Passing the slot's own material works: retiring keeps it alive, and asset then points at it.
void Renderer::SetSharedMaterial(Material* m) {
    if (slots_.empty()) slots_.emplace_back();
    Retire(slots_[0]);
    slots_[0].asset = m;
}

void Renderer::SetSharedMaterials(const std::vector<Material*>& list) {
    // Slots about to be cut off give up their own materials first, since resize would destroy
    // them.
    for (std::size_t i = list.size(); i < slots_.size(); ++i) Retire(slots_[i]);
    slots_.resize(list.size());
    for (std::size_t i = 0; i < list.size(); ++i) {
        // Giving a slot the material it already holds keeps it as it is.
        if (slots_[i].get() == list[i]) continue;
        Retire(slots_[i]);
        slots_[i].asset = list[i];
    }
}

// Makes slot i hold a material of its own and returns it. An inline material or an earlier copy
// comes back unchanged, a shared asset is copied, and an empty slot gets a default one. The index
// must be in range.
Material* Renderer::OwnAt(std::size_t i) {
    MaterialSlot& s = slots_[i];
    if (!s.asset && s.own) return s.own.get();
    // With an asset set, own may still hold the material that MaterialSlot::Fields made beside it,
    // so that one is parked before it is replaced.
    Retire(s);
    s.own = s.asset ? std::make_unique<Material>(*s.asset) : std::make_unique<Material>();
    // Cleared only after the copy is made; left set, it would win in get() and hide the new
    // material.
    s.asset = nullptr;
    return s.own.get();
}

Material* Renderer::material() { return slots_.empty() ? nullptr : OwnAt(0); }

std::vector<Material*> Renderer::materials() {
    std::vector<Material*> out;
    out.reserve(slots_.size());
    for (std::size_t i = 0; i < slots_.size(); ++i) out.push_back(OwnAt(i));
    return out;
}

const char* PrimitiveMeshName(PrimitiveMesh m) {
    switch (m) {
        case PrimitiveMesh::Box: return "box";
        case PrimitiveMesh::Sphere: return "sphere";
        case PrimitiveMesh::Capsule: return "capsule";
        case PrimitiveMesh::Cylinder: return "cylinder";
        case PrimitiveMesh::Plane: return "plane";
    }
    // Reached only by a value outside the enum.
    return "box";
}

// --- cameras

void Camera::Fields(FieldVisitor& f) {
    f("backgroundColor", backgroundColor);
    f("fieldOfView", fieldOfView);
    f("nearClipPlane", nearClipPlane);
    f("farClipPlane", farClipPlane);
    f("depth", depth);
    f("targetTexture", targetTexture);
    // Values a projection cannot be built from are pulled back into range.
    if (!std::isfinite(fieldOfView)) fieldOfView = 60.f;
    fieldOfView = mathf::Clamp(fieldOfView, 1.f, 179.f);
    // The negated comparison also catches NaN. The near plane is settled first because the far
    // plane is measured against it: near 5 with far 2 gives far 1005.
    if (!(nearClipPlane > 0.f) || !std::isfinite(nearClipPlane)) nearClipPlane = 0.01f;
    if (!(farClipPlane > nearClipPlane) || !std::isfinite(farClipPlane)) farClipPlane = nearClipPlane + 1000.f;
}

// The callback answers whether to go on looking, so the walk ends at the first match. Returns null
// when no camera qualifies.
Camera* Camera::Main() {
    Camera* main = nullptr;
    Engine::Current().ForEachObjectOfType<Camera>([&main](Camera* c) {
        if (c->enabled() && c->gameObject().CompareTag(kMainTag)) main = c;
        return main == nullptr;
    });
    return main;
}

std::vector<Camera*> Camera::AllInDrawOrder() {
    std::vector<Camera*> out;
    for (Camera* c : FindObjectsOfType<Camera>())
        if (c->enabled()) out.push_back(c);
    // Stable, so cameras of equal depth keep the order they were found in.
    std::stable_sort(out.begin(), out.end(), [](const Camera* a, const Camera* b) { return a->depth < b->depth; });
    return out;
}

// --- render settings

void RenderSettings::Fields(FieldVisitor& f) {
    RenderSettingsData& v = values;
    f("fog", v.fog);
    f("fogColor", v.fogColor);
    NamedEnumField(f, "fogMode", v.fogMode, {"linear", "exponential", "exponentialSquared"}, *this);
    f("fogDensity", v.fogDensity);
    f("fogStartDistance", v.fogStartDistance);
    f("fogEndDistance", v.fogEndDistance);
    f("ambientLight", v.ambientLight);
    f("skyColor", v.skyColor);
    f("skyHorizon", v.skyHorizon);
    if (!std::isfinite(v.skyHorizon)) v.skyHorizon = 0.f;
    if (!(v.fogDensity >= 0.f) || !std::isfinite(v.fogDensity)) v.fogDensity = 0.f;
}

// A reference into the engine's own settings: writes last until the next RenderSettings component
// is created and overwrites them all.
RenderSettingsData& RenderSettings::Current() { return Engine::Current().extension<RenderEnvironment>().settings; }

// --- particles

void ParticleSystem::Fields(FieldVisitor& f) {
    f("playOnAwake", playOnAwake);
    f("loop", loop);
    f("duration", duration);
    f("startLifetime", startLifetime);
    f("startSpeed", startSpeed);
    f("startSize", startSize);
    f("startColor", startColor);
    f("endColor", endColor);
    f("rateOverTime", rateOverTime);
    f("burstCount", burstCount);
    f("maxParticles", maxParticles);
    f("gravityModifier", gravityModifier);
    f("coneAngle", coneAngle);
    f("texture", texture);
    // Negative, NaN and infinite values all become 0.
    auto nonNegative = [](float& v) {
        if (!(v >= 0.f) || !std::isfinite(v)) v = 0.f;
    };
    nonNegative(duration);
    nonNegative(startLifetime);
    nonNegative(startSize);
    nonNegative(rateOverTime);
    burstCount = std::max(burstCount, 0);
    maxParticles = std::max(maxParticles, 0);
}

namespace {
template <class Fn>
void ForSystems(ParticleSystem& root, bool withChildren, Fn fn) {
    if (!withChildren) {
        fn(root);
        return;
    }
    std::vector<ParticleSystem*> all;
    root.gameObject().GetComponentsInChildren(all, true);
    for (ParticleSystem* p : all) fn(*p);
}
}  // namespace

void ParticleSystem::Play(bool withChildren) {
    ForSystems(*this, withChildren, [](ParticleSystem& p) {
        if (p.playing_) return;  // playing on: Play does not restart it
        p.playing_ = true;
        p.time_ = 0.f;
    });
}

// Leaves time_ where it stood, but there is no resuming: the next Play sets it back to 0.
void ParticleSystem::Stop(bool withChildren) {
    ForSystems(*this, withChildren, [](ParticleSystem& p) { p.playing_ = false; });
}

void ParticleSystem::OnCreate() {
    WatchActivity(true);
    // Starts this system alone, as those below it follow their own playOnAwake.
    if (playOnAwake) Play(false);
}

void ParticleSystem::OnActivityChanging() {
    // Called just before the change: not running now means about to run.
    if (!playOnAwake || IsActiveAndEnabled()) return;
    // Play skips a system still marked as playing, so without this the clock would run on from
    // before it was hidden.
    playing_ = false;
    Play(false);
}

void ParticleSystem::OnTick() {
    if (!playing_) return;
    float dt = Time::deltaTime();
    // One such step would spoil time_ for the rest of the run, as adding to NaN or infinity never
    // makes it finite again.
    if (!std::isfinite(dt)) return;
    time_ += dt;
    // With duration 5 and startLifetime 1, emission ends at 5 seconds and playing at 6.
    if (!loop && time_ >= duration + startLifetime) playing_ = false;
}

void RegisterRenderComponents(ComponentRegistry& r) {
    r.RegisterAsset<Material>();
    r.RegisterAsset<RenderTexture>();
    r.Register<MeshRenderer>();
    r.Register<Shadow>();
    r.Register<Camera>();
    r.Register<RenderSettings>();
    r.Register<Light>();
    r.Register<ParticleSystem>();
    RegisterModelComponents(r);
}

}  // namespace eng
