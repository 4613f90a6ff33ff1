// The rendering model: what a front end needs to draw a scene. Headless, these
// only hold state; the desktop front end reads them every frame.
//
//   Materials/Court.json   {"asset": "Material", "fields": {"color": [0.2, 0.5, 0.3]}}
//   {"type": "MeshRenderer", "mesh": "sphere",
//    "materials": [{"asset": "Materials/Court"}, {"color": "#FF8800", "texture": "ball"}]}
//
// A material slot names a shared Material asset, or holds its own material inline.
#pragma once

#include <cstddef>
#include <initializer_list>
#include <memory>
#include <string>
#include <vector>

#include "platform/core/engine.h"
#include "platform/core/fields.h"
#include "platform/base/math.h"
#include "platform/core/object.h"

namespace eng {

// An enum field that data names by word ("sphere"); `words` follow the enum's order.
// An unknown word fails the load with the object, component and field named.
void NamedEnumField(FieldVisitor& f, const char* name, int& value, std::initializer_list<const char*> words,
                    const Component& owner);
template <class E>
void NamedEnumField(FieldVisitor& f, const char* name, E& value, std::initializer_list<const char*> words,
                    const Component& owner) {
    int i = static_cast<int>(value);
    NamedEnumField(f, name, i, words, owner);
    value = static_cast<E>(i);
}

// A texture that cameras draw into and UI images show.
class RenderTexture : public Asset {
    ENG_ASSET(RenderTexture)
public:
    static constexpr int kMaxSize = 8192;
    int width = 256;
    int height = 256;
    int depthBits = 16;
    void Fields(FieldVisitor& f) override;
};

class Material : public Asset {
    ENG_ASSET(Material)
public:
    Color color = Color::White();
    std::string texture;                     // a texture's name under assets/textures, "" for none
    RenderTexture* renderTexture = nullptr;  // shown instead of `texture` when set
    bool emission = false;
    Color emissionColor = Color::Black();
    // False: the texture is sampled from its picture alone, with no smaller
    // copies: cheaper on a software rasteriser, for a surface never seen much
    // smaller than its picture (the court's grain).
    bool mipmaps = true;

    Material() = default;
    // A per-object copy: same values, remembers where it came from.
    Material(const Material& source);
    Material& operator=(const Material&) = delete;

    void Fields(FieldVisitor& f) override {
        f("color", color);
        f("texture", texture);
        f("renderTexture", renderTexture);
        f("emission", emission);
        f("emissionColor", emissionColor);
        f("mipmaps", mipmaps);
    }
    // The material this one was copied from; nullptr for an asset or an inline material.
    const Material* copiedFrom() const { return copiedFrom_; }

private:
    const Material* copiedFrom_ = nullptr;
};

// One entry of a renderer's material list.
struct MaterialSlot {
    Material* asset = nullptr;      // a shared material, given in data by resource path
    std::unique_ptr<Material> own;  // an inline material or this object's own copy
    Material* get() const { return asset ? asset : own.get(); }
    void Fields(FieldVisitor& f) {
        f("asset", asset);
        if (!own) own = std::make_unique<Material>();
        own->Fields(f);
    }
};

// Anything that draws with a material list.
//
// sharedMaterials are the materials as given, shared with every other user of the
// same asset. material()/materials() give this object its own copies, made on the
// first such access and reused after; writing them leaves the shared ones alone.
// After that, the shared list reads the copies too, as it is what gets drawn.
// Copies belong to the renderer and go with it.
class Renderer : public Component {
    ENG_COMPONENT(Renderer)
public:
    bool castShadows = true;

    void Fields(FieldVisitor& f) override {
        f("materials", slots_);
        f("castShadows", castShadows);
    }

    std::size_t materialCount() const { return slots_.size(); }
    Material* sharedMaterial() const { return slots_.empty() ? nullptr : slots_[0].get(); }
    std::vector<Material*> sharedMaterials() const;
    // Slot 0 only, or the whole list; the materials are used as they are, not copied.
    void SetSharedMaterial(Material* m);
    void SetSharedMaterials(const std::vector<Material*>& list);
    void SetMaterial(Material* m) { SetSharedMaterial(m); }
    void SetMaterials(const std::vector<Material*>& list) { SetSharedMaterials(list); }

    // This object's own material in slot 0 (made on first access), or nullptr with no slots.
    Material* material();
    // Own copies of every slot; an empty slot gets a fresh default material.
    std::vector<Material*> materials();
    // Whether slot i holds this object's own material (a copy or an inline one).
    bool HasOwnMaterial(std::size_t i) const { return i < slots_.size() && !slots_[i].asset && slots_[i].own; }

private:
    Material* OwnAt(std::size_t i);
    void Retire(MaterialSlot& s);
    std::vector<MaterialSlot> slots_;
    // Replaced own materials are kept until the renderer goes: code may still hold them.
    std::vector<std::unique_ptr<Material>> retired_;
};

enum class PrimitiveMesh { Box, Sphere, Capsule, Cylinder, Plane };
const char* PrimitiveMeshName(PrimitiveMesh m);

class MeshRenderer : public Renderer {
    ENG_COMPONENT(MeshRenderer)
public:
    PrimitiveMesh mesh = PrimitiveMesh::Box;
    void Fields(FieldVisitor& f) override {
        NamedEnumField(f, "mesh", mesh, {"box", "sphere", "capsule", "cylinder", "plane"}, *this);
        Renderer::Fields(f);
    }
};

// A soft round shadow on the ground under the object (a blob, not a cast
// shadow), for a front end to draw. It stays on the ground as the object flies
// and fades the higher it is.
class Shadow : public Component {
    ENG_COMPONENT(Shadow)
public:
    float radius = 0.3f;   // world units, at the ground
    float opacity = 0.4f;  // at the ground
    bool atFeet = false;   // under the object's own origin (someone on a stand) instead of on the ground
    void Fields(FieldVisitor& f) override {
        f("radius", radius);
        f("opacity", opacity);
        f("atFeet", atFeet);
    }
};

// The main camera is the first active, enabled camera on an object tagged "MainCamera".
class Camera : public Component {
    ENG_COMPONENT(Camera)
public:
    static constexpr const char* kMainTag = "MainCamera";

    Color backgroundColor{0.19f, 0.30f, 0.47f, 1.f};
    float fieldOfView = 60.f;  // vertical, degrees
    float nearClipPlane = 0.3f;
    float farClipPlane = 1000.f;
    float depth = 0.f;                       // cameras draw in rising depth
    RenderTexture* targetTexture = nullptr;  // nullptr: the screen

    void Fields(FieldVisitor& f) override;

    static Camera* Main();
    // Every active, enabled camera in drawing order.
    static std::vector<Camera*> AllInDrawOrder();
};

enum class FogMode { Linear, Exponential, ExponentialSquared };

struct RenderSettingsData {
    bool fog = false;
    Color fogColor{0.5f, 0.5f, 0.5f, 1.f};
    FogMode fogMode = FogMode::ExponentialSquared;
    float fogDensity = 0.01f;
    float fogStartDistance = 0.f;
    float fogEndDistance = 300.f;
    Color ambientLight{0.21f, 0.23f, 0.26f, 1.f};
    // The sky straight up: where it is opaque, the window's background is a dome
    // from the camera's background colour at the horizon to this overhead. A
    // clear alpha (the default) keeps the flat background.
    Color skyColor{0.f, 0.f, 0.f, 0.f};
    // Degrees above (below, when negative) the true horizon where the dome has
    // the background's colour: stands that hide the horizon bring it down.
    float skyHorizon = 0.f;
};

// The scene-wide render settings of one engine.
class RenderEnvironment : public EngineExtension {
public:
    explicit RenderEnvironment(Engine&) {}
    RenderSettingsData settings;
};

// Carries a scene's render settings in its data and hands them to the engine on
// creation. A scene without one keeps the settings it found.
class RenderSettings : public Component {
    ENG_COMPONENT(RenderSettings)
public:
    RenderSettingsData values;
    void Fields(FieldVisitor& f) override;
    void OnCreate() override { Current() = values; }
    // The running engine's settings, for code that changes fog or ambient light.
    static RenderSettingsData& Current();
};

class Light : public Component {
    ENG_COMPONENT(Light)
public:
    // Directional only: it shines along its object's forward axis.
    Color color = Color::White();
    float intensity = 1.f;
    bool shadows = true;
    void Fields(FieldVisitor& f) override {
        f("color", color);
        f("intensity", intensity);
        f("shadows", shadows);
    }
};

// A particle emitter. Headless it keeps its clock and playing state; the desktop
// front end draws the particles as sprites from these values.
//
// A non-looping system plays for `duration` and stays playing until its last
// particle could have died (`duration` + `startLifetime`). Play and Stop act on
// the systems below it too, as `withChildren` says. Scaled time.
class ParticleSystem : public Component {
    ENG_COMPONENT(ParticleSystem)
public:
    bool playOnAwake = true;
    bool loop = true;
    float duration = 5.f;
    float startLifetime = 1.f;
    float startSpeed = 5.f;
    float startSize = 0.2f;
    Color startColor = Color::White();
    Color endColor = Color::White();  // colour at the end of a particle's life
    float rateOverTime = 10.f;        // particles a second while emitting
    int burstCount = 0;               // particles at once when play starts
    int maxParticles = 200;
    float gravityModifier = 0.f;
    float coneAngle = 25.f;  // degrees around the object's forward axis
    std::string texture;

    void Fields(FieldVisitor& f) override;

    void Play(bool withChildren = true);
    void Stop(bool withChildren = true);
    bool IsPlaying() const { return playing_; }
    bool IsEmitting() const { return playing_ && (loop || time_ < duration); }
    // Seconds since the last Play.
    float time() const { return time_; }

    void OnCreate() override;
    void OnTick() override;
    // Shown again (a point's confetti, hidden after the last one): a system that
    // plays on awake starts over, as it did when first shown.
    void OnActivityChanging() override;

private:
    bool playing_ = false;
    float time_ = 0.f;
};

class ComponentRegistry;
void RegisterRenderComponents(ComponentRegistry& r);

}  // namespace eng
