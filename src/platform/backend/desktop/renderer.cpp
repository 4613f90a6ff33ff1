#include "platform/backend/desktop/renderer.h"

#include <algorithm>
#include <array>
#include <cmath>
#include <filesystem>
#include <unordered_map>
#include <unordered_set>
#include <vector>

#include <glm/glm.hpp>
#include <glm/gtc/matrix_transform.hpp>
#include <glm/gtc/type_ptr.hpp>

#include "platform/backend/desktop/ad_overlay.h"
#include "platform/backend/desktop/backdrop.h"
#include "platform/backend/desktop/flat_cover.h"
#include "platform/backend/desktop/gl.h"
#include "platform/backend/desktop/gl_program.h"
#include "platform/backend/desktop/lit_vertex.h"
#include "platform/backend/desktop/mipmaps.h"
#include "platform/backend/desktop/png_io.h"
#include "platform/backend/desktop/render_targets.h"
#include "platform/backend/desktop/skinned_meshes.h"
#include "platform/backend/desktop/sky.h"
#include "platform/backend/desktop/smoothing.h"
#include "platform/backend/desktop/ui_paint.h"
#include "platform/backend/desktop/view_plan.h"
#include "platform/base/log.h"
#include "platform/kinds/animator.h"
#include "platform/kinds/meshes.h"
#include "platform/kinds/render.h"
#include "platform/kinds/ui.h"

namespace eng::desktop {
namespace {

// The fog a shader variant is compiled for: 0 none, 1 linear, 2 exponential, 3 exponential squared.
int FogVariant(const RenderSettingsData& rs) {
    return !rs.fog ? 0 : rs.fogMode == FogMode::Linear ? 1 : rs.fogMode == FogMode::Exponential ? 2 : 3;
}

// The background overlaps the floors' edges by this many pixels, and past this
// many pieces is drawn over the whole window instead.
constexpr float kBackgroundOverlap = 2.f;
constexpr std::size_t kMostOpenPieces = 64;

// Lighting and fog are worked out per vertex: on a software rasteriser every
// instruction of the pixel stage is paid about a million times a frame, and the
// primitives are fine enough for it (the ground plane is a grid for the fog).
const char* kMeshVS = R"(

layout(location = 0) in vec3 aPos;
layout(location = 1) in vec3 aNormal;
layout(location = 2) in vec2 aUV;
layout(location = 3) in vec4 iModel0;
layout(location = 4) in vec4 iModel1;
layout(location = 5) in vec4 iModel2;
layout(location = 6) in vec4 iModel3;
layout(location = 7) in vec3 iNormal0;
layout(location = 8) in vec3 iNormal1;
layout(location = 9) in vec3 iNormal2;
layout(location = 10) in vec4 iColor;
layout(location = 11) in vec3 iEmission;
uniform mat4 uViewProj;
// Everything but the texture is settled here, so the pixel stage reads as few
// values as it can: each one is interpolated for every pixel.
#if USE_TEXTURE == 2
out vec2 vUV;
out vec4 vMul;  // lit colour, alpha: times the texture (no fog or glow reaches it)
#elif USE_TEXTURE
out vec2 vUV;
out vec4 vMul;  // lit colour through the fog, alpha: times the texture
out vec3 vAdd;  // fog colour and glow: added after
#else
out vec4 vColor;  // the finished colour
#endif
void main() {
    mat4 model = mat4(iModel0, iModel1, iModel2, iModel3);
    vec4 world = model * vec4(aPos, 1.0);
    vec3 n = normalize(mat3(iNormal0, iNormal1, iNormal2) * aNormal);
    vec3 lit = Lit(iColor.rgb, n);
    float fog = FogSeen(world.xyz);
#if USE_TEXTURE == 2
    vUV = aUV;
    vMul = vec4(lit, iColor.a);
#elif USE_TEXTURE
    vUV = aUV;
    vMul = vec4(lit * fog, iColor.a);
    vAdd = uFogColor * (1.0 - fog) + iEmission * fog;
#else
    vColor = vec4(mix(uFogColor, lit + iEmission, fog), iColor.a);
#endif
    gl_Position = uViewProj * world;
}
)";

// Fog mode and texturing are compiled in, not branched on: a software
// rasteriser runs both sides of a branch for every pixel.
const char* kMeshFS = R"(
#if USE_TEXTURE == 2
in vec2 vUV;
in vec4 vMul;
uniform sampler2D uTexture;
#elif USE_TEXTURE
in vec2 vUV;
in vec4 vMul;
in vec3 vAdd;
uniform sampler2D uTexture;
#else
in vec4 vColor;
#endif
out vec4 fragColor;
void main() {
#if USE_TEXTURE == 2
    fragColor = vMul * texture(uTexture, vUV);
#elif USE_TEXTURE
    vec4 c = vMul * texture(uTexture, vUV);
    fragColor = vec4(c.rgb + vAdd, c.a);
#else
    fragColor = vColor;
#endif
}
)";

const char* kSpriteVS = R"(#version 330 core
layout(location = 0) in vec4 iPosSize;
layout(location = 1) in vec4 iColor;
uniform mat4 uViewProj;
uniform vec3 uRight;
uniform vec3 uUp;
out vec4 vColor;
out vec2 vCorner;
void main() {
    vec2 c = vec2(float(gl_VertexID & 1), float(gl_VertexID >> 1)) * 2.0 - 1.0;
    vec3 p = iPosSize.xyz + (uRight * c.x + uUp * c.y) * (0.5 * iPosSize.w);
    vColor = iColor;
    vCorner = c;
    gl_Position = uViewProj * vec4(p, 1.0);
}
)";

// Round, soft-edged flakes; with a small uInner the same quads are the soft
// blob shadows laid flat on the ground.
const char* kSpriteFS = R"(#version 330 core
in vec4 vColor;
in vec2 vCorner;
uniform float uInner;  // squared radius where the fade-out starts
out vec4 fragColor;
void main() {
    float r = dot(vCorner, vCorner);
    if (r > 1.0) discard;
    fragColor = vec4(vColor.rgb, vColor.a * smoothstep(1.0, uInner, r));
}
)";

const char* kUiVS = R"(#version 330 core
layout(location = 0) in vec2 aPos;
layout(location = 1) in vec2 aUV;
layout(location = 2) in vec4 aColor;
uniform vec2 uScreen;
out vec2 vUV;
out vec4 vColor;
void main() {
    vUV = aUV;
    vColor = aColor;
    gl_Position = vec4(aPos / uScreen * 2.0 - 1.0, 0.0, 1.0);
}
)";

const char* kUiFS = R"(#version 330 core
in vec2 vUV;
in vec4 vColor;
uniform sampler2D uTexture;
uniform int uMode;  // 0: coverage in the red channel (glyph atlas), 1: colour texture
out vec4 fragColor;
void main() {
    vec4 t = texture(uTexture, vUV);
    fragColor = uMode == 0 ? vec4(vColor.rgb, vColor.a * t.r) : vColor * t;
}
)";

// The window's background where nothing else was drawn: triangles over the
// parts of the window that the floors leave open, on the far plane (a hair
// inside it, so no rounding clips them away), drawn after the opaque things
// with the depth test, so they land only on pixels those left.
const char* kBackgroundVS = R"(#version 330 core
layout(location = 0) in vec2 aPos;
void main() { gl_Position = vec4(aPos, 0.999999, 1.0); }
)";

const char* kBackgroundFS = R"(#version 330 core
uniform vec3 uColor;
out vec4 fragColor;
void main() { fragColor = vec4(uColor, 1.0); }
)";

struct GpuMesh {
    GLuint vao = 0, vbo = 0, ebo = 0;
    GLsizei indexCount = 0;
};

}  // namespace

struct Renderer::Impl {
    std::string assetRoot;
    // [textured: 0 no, 1 yes, 2 yes and lit only][fog mode]; 0 until first needed
    GLuint meshPrograms[3][4] = {};
    bool meshProgramBad[3][4] = {};  // that variant would not build: not tried again
    bool meshProgramFailed = false;  // said once
    // The mesh program of one variant, built when first asked for; 0 if it does not build.
    GLuint MeshProgram(int textured, int fog, std::string& error) {
        GLuint& p = meshPrograms[textured][fog];
        if (p || meshProgramBad[textured][fog]) return p;
        const std::string defines = "#version 330 core\n#define USE_TEXTURE " + std::to_string(textured) +
                                    "\n#define FOG_MODE " + std::to_string(fog) + "\n";
        p = BuildProgram(LitVertexShader(defines, kMeshVS).c_str(), (defines + kMeshFS).c_str(), error);
        meshProgramBad[textured][fog] = p == 0;
        return p;
    }
    GLuint MeshProgram(int textured, int fog) {
        std::string error;
        GLuint p = MeshProgram(textured, fog, error);
        if (!p && !meshProgramFailed) {
            meshProgramFailed = true;
            Log::Error("mesh shader variant not built, meshes drawn with it are left out: " + error);
        }
        return p;
    }
    GLuint spriteProgram = 0, uiProgram = 0, backgroundProgram = 0;
    GLuint backgroundVao = 0, backgroundVbo = 0;
    std::vector<ScreenPolygon> floorShapes, open;
    std::vector<glm::vec2> backgroundCorners;
    // The window drawn without clears (see SetAlternatingDepth): whether it is
    // wanted, whether the depth buffer holds a whole frame of this size, and
    // which half of the depth range the next frame uses.
    struct DepthHalves {
        bool wanted = false;
        bool primed = false;
        bool upper = false;
        int width = 0, height = 0;
    } halves;
    bool splitFrames = false;
    ByMeshKey<GpuMesh> meshes;
    GLuint instanceVbo = 0;
    GLuint spriteVao = 0, spriteVbo = 0;
    GLuint uiVao = 0, uiVbo = 0;
    GLuint atlasTex = 0;
    unsigned atlasGeneration = ~0u;
    std::unordered_map<std::string, GLuint> textures;  // 0: missing, warned once
    RenderTargets targets;  // off-screen framebuffers of the render textures
    std::vector<DrawItem> items;
    ViewPlan plan;  // this camera's share of the items, in drawing order
    std::vector<ParticleSimulation::Sprite> shadows;
    std::vector<Instance> upload;
    std::unique_ptr<UiPainter> painter;
    std::unique_ptr<EdgeSmoothing> smoothing;  // null: the scene goes straight to the window
    SkinnedMeshes skinned;                     // the models' pieces
    SkyDome sky;                               // the background of a scene with a sky colour
    int* drawCalls = nullptr;

    // Per-frame caches.
    struct WorldEntry {
        glm::mat4 m;
        float alpha;
        bool hidden;
    };
    std::unordered_map<const Transform*, WorldEntry> world;
    const Presenter* presenter = nullptr;

    ~Impl() {
        for (GpuMesh& m : meshes) {
            glDeleteVertexArrays(1, &m.vao);
            glDeleteBuffers(1, &m.vbo);
            glDeleteBuffers(1, &m.ebo);
        }
        glDeleteBuffers(1, &instanceVbo);
        glDeleteVertexArrays(1, &spriteVao);
        glDeleteBuffers(1, &spriteVbo);
        glDeleteVertexArrays(1, &uiVao);
        glDeleteBuffers(1, &uiVbo);
        glDeleteTextures(1, &atlasTex);
        for (auto& [name, tex] : textures)
            if (tex) glDeleteTextures(1, &tex);
        for (auto& row : meshPrograms)
            for (GLuint p : row) glDeleteProgram(p);
        glDeleteProgram(spriteProgram);
        glDeleteProgram(uiProgram);
        glDeleteProgram(backgroundProgram);
        glDeleteVertexArrays(1, &backgroundVao);
        glDeleteBuffers(1, &backgroundVbo);
    }

    void Count() { ++*drawCalls; }

    const WorldEntry& World(const Transform& t) {
        if (auto it = world.find(&t); it != world.end()) return it->second;
        WorldEntry parent{glm::mat4(1.f), 1.f, false};
        if (const Transform* p = t.parent()) parent = World(*p);
        const Pose* pose = presenter->PoseOf(t.gameObject());
        Vector3 pos = t.localPosition();
        Quaternion rot = t.localRotation();
        Vector3 scale = t.localScale();
        WorldEntry e = parent;
        if (pose) {
            pos += pose->offset;
            if (pose->euler != Vector3::Zero()) rot = rot * Quaternion::Euler(pose->euler);
            scale = scale * pose->scale;
            e.alpha *= pose->alpha;
            e.hidden = e.hidden || pose->hidden;
        }
        glm::mat4 local(RotationMatrix(rot));
        local[0] *= scale.x;
        local[1] *= scale.y;
        local[2] *= scale.z;
        local[3] = glm::vec4(pos.x, pos.y, pos.z, 1.f);
        e.m = parent.m * local;
        return world[&t] = e;
    }

    // A texture by name. A surface's grain (`onMesh`) is sampled without
    // filtering: on a software rasteriser filtered lookups over the whole court
    // and floor cost more than the rest of the scene; pictures in the UI filter.
    // Without `mipmaps` it has one level and no lookup works out a level: what a
    // software rasteriser spends most on, pixel by pixel, in a textured surface.
    GLuint Texture(const std::string& name, bool onMesh = false, bool mipmaps = true) {
        if (name.empty()) return 0;
        const std::string key = mipmaps ? name : name + "\n one level";
        if (auto it = textures.find(key); it != textures.end()) return it->second;
        namespace fs = std::filesystem;
        std::error_code ec;
        fs::path dir = fs::path(assetRoot) / "textures";
        fs::path file = dir / name;
        if (!fs::is_regular_file(file, ec)) file = dir / (name + ".png");
        RgbaImage img;
        std::string error;
        GLuint tex = 0;
        if (!ReadPng(file.string(), img, error)) {
            Log::Warning("texture \"" + name + "\" not loaded (" + error + "): drawn in its plain colour");
        } else {
            // Bottom row first, so texture v runs up like the meshes' and the UI's.
            RgbaImage level{img.width, img.height, std::vector<std::uint8_t>(img.pixels.size())};
            const std::size_t stride = static_cast<std::size_t>(img.width) * 4;
            for (int y = 0; y < img.height; ++y)
                std::copy_n(img.At(0, y), stride,
                            level.pixels.begin() + static_cast<std::ptrdiff_t>((img.height - 1 - y) * stride));
            glGenTextures(1, &tex);
            glBindTexture(GL_TEXTURE_2D, tex);
            glPixelStorei(GL_UNPACK_ALIGNMENT, 4);
            // Every level down to 1 x 1, made here rather than by the driver.
            for (int i = 0; level.width > 0 && level.height > 0; ++i) {
                glTexImage2D(GL_TEXTURE_2D, i, GL_RGBA8, level.width, level.height, 0, GL_RGBA, GL_UNSIGNED_BYTE,
                             level.pixels.data());
                if (level.width == 1 && level.height == 1) break;
                if (!mipmaps) {
                    glTexParameteri(GL_TEXTURE_2D, GL_TEXTURE_MAX_LEVEL, 0);
                    break;
                }
                level = HalfSize(level);
            }
            const GLint mipped = onMesh ? GL_NEAREST_MIPMAP_NEAREST : GL_LINEAR_MIPMAP_LINEAR;
            glTexParameteri(GL_TEXTURE_2D, GL_TEXTURE_MIN_FILTER, mipmaps ? mipped : onMesh ? GL_NEAREST : GL_LINEAR);
            glTexParameteri(GL_TEXTURE_2D, GL_TEXTURE_MAG_FILTER, onMesh ? GL_NEAREST : GL_LINEAR);
            // Edges stay themselves: a UI picture must not pick up its opposite side.
            glTexParameteri(GL_TEXTURE_2D, GL_TEXTURE_WRAP_S, GL_CLAMP_TO_EDGE);
            glTexParameteri(GL_TEXTURE_2D, GL_TEXTURE_WRAP_T, GL_CLAMP_TO_EDGE);
        }
        return textures[key] = tex;
    }

    GLuint MaterialTexture(const Material& m) {
        if (m.renderTexture) return targets.ColorOf(m.renderTexture);
        return Texture(m.texture, true, m.mipmaps);
    }

    bool BuildMeshes(std::string& error) {
        glGenBuffers(1, &instanceVbo);
        for (const MeshKey key : AllMeshKeys()) {
            MeshData d = BuildPrimitive(key.kind, key.cut);
            GpuMesh& g = meshes[key];
            glGenVertexArrays(1, &g.vao);
            glGenBuffers(1, &g.vbo);
            glGenBuffers(1, &g.ebo);
            glBindVertexArray(g.vao);
            glBindBuffer(GL_ARRAY_BUFFER, g.vbo);
            glBufferData(GL_ARRAY_BUFFER, static_cast<GLsizeiptr>(d.vertices.size() * sizeof(MeshVertex)), d.vertices.data(),
                         GL_STATIC_DRAW);
            glBindBuffer(GL_ELEMENT_ARRAY_BUFFER, g.ebo);
            glBufferData(GL_ELEMENT_ARRAY_BUFFER, static_cast<GLsizeiptr>(d.indices.size() * sizeof(std::uint32_t)),
                         d.indices.data(), GL_STATIC_DRAW);
            const auto stride = static_cast<GLsizei>(sizeof(MeshVertex));
            glEnableVertexAttribArray(0);
            glVertexAttribPointer(0, 3, GL_FLOAT, GL_FALSE, stride, reinterpret_cast<void*>(offsetof(MeshVertex, px)));
            glEnableVertexAttribArray(1);
            glVertexAttribPointer(1, 3, GL_FLOAT, GL_FALSE, stride, reinterpret_cast<void*>(offsetof(MeshVertex, nx)));
            glEnableVertexAttribArray(2);
            glVertexAttribPointer(2, 2, GL_FLOAT, GL_FALSE, stride, reinterpret_cast<void*>(offsetof(MeshVertex, u)));
            for (GLuint a = 3; a <= 11; ++a) {
                glEnableVertexAttribArray(a);
                glVertexAttribDivisor(a, 1);
            }
            g.indexCount = static_cast<GLsizei>(d.indices.size());
        }
        glBindVertexArray(0);
        if (glGetError() != GL_NO_ERROR) {
            error = "cannot make the mesh buffers";
            return false;
        }
        return true;
    }

    // Points the instance attributes of the bound mesh at instance `first` of the buffer.
    void InstanceAttributes(std::size_t first) {
        glBindBuffer(GL_ARRAY_BUFFER, instanceVbo);
        const auto stride = static_cast<GLsizei>(sizeof(Instance));
        auto at = [&](std::size_t floats) {
            return reinterpret_cast<void*>(first * sizeof(Instance) + floats * sizeof(float));
        };
        for (GLuint c = 0; c < 4; ++c) glVertexAttribPointer(3 + c, 4, GL_FLOAT, GL_FALSE, stride, at(c * 4));
        for (GLuint c = 0; c < 3; ++c) glVertexAttribPointer(7 + c, 3, GL_FLOAT, GL_FALSE, stride, at(16 + c * 3));
        glVertexAttribPointer(10, 4, GL_FLOAT, GL_FALSE, stride, at(25));
        glVertexAttribPointer(11, 3, GL_FLOAT, GL_FALSE, stride, at(29));
    }

    // One draw item of `mat` over the model matrix m.
    void PushItem(PrimitiveMesh mesh, const Material* mat, const glm::mat4& m, float alpha) {
        Color c = mat ? mat->color : Color{1.f, 0.f, 1.f, 1.f};  // no material: the usual loud magenta
        DrawItem it{};
        it.mesh = {mesh, MeshCut::Fine};
        it.texture = mat ? MaterialTexture(*mat) : 0;
        float a = c.a * alpha;
        it.transparent = a < 0.999f;
        PlaceItem(it, m);
        it.inst.color[0] = c.r;
        it.inst.color[1] = c.g;
        it.inst.color[2] = c.b;
        it.inst.color[3] = a;
        if (mat && mat->emission) {
            it.inst.emission[0] = mat->emissionColor.r;
            it.inst.emission[1] = mat->emissionColor.g;
            it.inst.emission[2] = mat->emissionColor.b;
        }
        items.push_back(it);
    }

    // A primitive has no parts of its own, so a renderer with several material
    // slots wears them as bands of equal height, slot 0 on top: slot 0 covers the
    // whole shape and every later slot is a sleeve just outside it over its share
    // (a box keeps its corners; round shapes wear a cylinder, which also gives a
    // capsule's feet a flat sole). A plane's bands run along its z.
    void PushSlotBands(const MeshRenderer& r, const glm::mat4& m, float alpha) {
        std::vector<Material*> slots = r.sharedMaterials();
        const auto n = static_cast<float>(slots.size());
        const bool box = r.mesh == PrimitiveMesh::Box, plane = r.mesh == PrimitiveMesh::Plane;
        const float half = box ? 0.5f : plane ? 5.f : r.mesh == PrimitiveMesh::Sphere ? 0.5f : 1.f;
        const float grow = 1.03f;  // the sleeve's margin, so it wins the depth test
        for (std::size_t k = 1; k < slots.size(); ++k) {
            float hi = half - 2.f * half * static_cast<float>(k) / n, lo = hi - 2.f * half / n;
            glm::mat4 band;
            PrimitiveMesh mesh;
            if (plane) {
                band = glm::translate(m, glm::vec3(0.f, 0.002f, (hi + lo) / 2.f)) *
                       glm::scale(glm::mat4(1.f), glm::vec3(1.f, 1.f, (hi - lo) / (2.f * half)));
                mesh = PrimitiveMesh::Plane;
            } else {
                // The unit box is 1 tall, the cylinder 2.
                float across = box ? 1.f : 2.f;
                band = glm::translate(m, glm::vec3(0.f, (hi + lo) / 2.f, 0.f)) *
                       glm::scale(glm::mat4(1.f), glm::vec3(grow, (hi - lo) / across, grow));
                mesh = box ? PrimitiveMesh::Box : PrimitiveMesh::Cylinder;
            }
            PushItem(mesh, slots[k], band, alpha);
        }
    }

    void CollectItems(const std::vector<MeshRenderer*>& renderers) {
        items.clear();
        for (MeshRenderer* r : renderers) {
            if (!r->enabled()) continue;
            const WorldEntry& w = World(r->transform());
            if (w.hidden || w.alpha <= 0.f) continue;
            const int mesh = static_cast<int>(r->mesh);
            if (mesh < 0 || mesh >= kMeshKinds) continue;
            PushItem(r->mesh, r->sharedMaterial(), w.m, w.alpha);
            if (r->materialCount() > 1) PushSlotBands(*r, w.m, w.alpha);
        }
    }

    // The models' characters move on and their pieces are collected, placed as the
    // primitive meshes are (with the presenter's poses).
    void CollectSkinned(Engine& engine, float scaledDt, float realDt) {
        skinned.Collect(
            engine,
            [this](const Transform& t, glm::mat4& m, bool posed) {
                const WorldEntry w = World(t);
                m = w.m;
                if (!posed) {
                    // Its own pose left out: the parent's drawn place times its local one.
                    m = t.parent() ? World(*t.parent()).m : glm::mat4(1.f);
                    glm::mat4 local(RotationMatrix(t.localRotation()));
                    const Vector3 s = t.localScale(), p = t.localPosition();
                    local[0] *= s.x;
                    local[1] *= s.y;
                    local[2] *= s.z;
                    local[3] = glm::vec4(p.x, p.y, p.z, 1.f);
                    m = m * local;
                }
                return !w.hidden && w.alpha > 0.f;
            },
            scaledDt, realDt);
    }

    void DrawSkinned(const View& v, const RenderSettingsData& rs, const Light* light) {
        SkinnedMeshes::View sv{};
        sv.viewProj = v.viewProj;
        std::copy(std::begin(v.planes), std::end(v.planes), std::begin(sv.planes));
        sv.cameraPosition = v.position;
        sv.lightDir = glm::vec3(0.f, -1.f, 0.f);
        sv.lightColor = glm::vec3(0.f);
        if (light) {
            sv.lightDir = glm::normalize(ToGlm(light->transform().forward()));
            sv.lightColor = glm::vec3(light->color.r, light->color.g, light->color.b) * light->intensity;
        }
        sv.ambient = {rs.ambientLight.r, rs.ambientLight.g, rs.ambientLight.b};
        sv.fogColor = {rs.fogColor.r, rs.fogColor.g, rs.fogColor.b};
        sv.fogParams = {rs.fogStartDistance, rs.fogEndDistance, rs.fogDensity};
        sv.fogMode = FogVariant(rs);
        sv.focalPixels = v.focalPixels;
        *drawCalls += skinned.Draw(sv);
    }

    // Quads from the sprite buffer: billboards facing the camera, or laid flat
    // on the ground (x and z) for shadows.
    void DrawSprites(const View& v, const std::vector<ParticleSimulation::Sprite>& list, bool flat) {
        if (list.empty()) return;
        glUseProgram(spriteProgram);
        const glm::vec3 right = flat ? glm::vec3(1.f, 0.f, 0.f) : v.right;
        const glm::vec3 up = flat ? glm::vec3(0.f, 0.f, 1.f) : v.up;
        glUniformMatrix4fv(glGetUniformLocation(spriteProgram, "uViewProj"), 1, GL_FALSE, glm::value_ptr(v.viewProj));
        glUniform3fv(glGetUniformLocation(spriteProgram, "uRight"), 1, glm::value_ptr(right));
        glUniform3fv(glGetUniformLocation(spriteProgram, "uUp"), 1, glm::value_ptr(up));
        glUniform1f(glGetUniformLocation(spriteProgram, "uInner"), flat ? 0.05f : 0.7f);
        glBindVertexArray(spriteVao);
        glBindBuffer(GL_ARRAY_BUFFER, spriteVbo);
        glBufferData(GL_ARRAY_BUFFER, static_cast<GLsizeiptr>(list.size() * sizeof(ParticleSimulation::Sprite)),
                     list.data(), GL_STREAM_DRAW);
        glEnable(GL_BLEND);
        glBlendFunc(GL_SRC_ALPHA, GL_ONE_MINUS_SRC_ALPHA);
        glDepthMask(GL_FALSE);
        glDisable(GL_CULL_FACE);
        glDrawArraysInstanced(GL_TRIANGLE_STRIP, 0, 4, static_cast<GLsizei>(list.size()));
        Count();
        glDepthMask(GL_TRUE);
        glDisable(GL_BLEND);
        glEnable(GL_CULL_FACE);
    }

    // The blob shadows of this frame, at the objects' real places (poses
    // such as a spectator's jump leave the shadow where it is).
    void CollectShadows(const std::vector<Shadow*>& casters) {
        shadows.clear();
        constexpr float kLift = 0.015f;  // above the court and its lines
        for (const Shadow* s : casters) {
            if (!s->IsActiveAndEnabled() || s->radius <= 0.f || s->opacity <= 0.f) continue;
            const WorldEntry& w = World(s->transform());
            if (w.hidden || w.alpha <= 0.f) continue;
            Vector3 p = s->transform().position();
            float ground = s->atFeet ? p.y : 0.f;
            float height = std::max(0.f, p.y - ground);
            float fade = std::clamp(1.f - height / 4.f, 0.25f, 1.f);
            ParticleSimulation::Sprite sp{};
            sp.position = {p.x, ground + kLift, p.z};
            sp.size = 2.f * s->radius * (1.f + 0.15f * height);
            sp.color = {0.f, 0.f, 0.f, s->opacity * fade * w.alpha};
            shadows.push_back(sp);
        }
    }

    // The background on what the opaque things left, where nothing cleared it:
    // over the parts of the window the floors leave open, or over all of it.
    static bool HasSky(const RenderSettingsData& rs) { return rs.skyColor.a > 0.f; }

    void DrawBackground(const View& v, const RenderSettingsData& rs) {
        floorShapes.clear();
        for (const FlatRect& f : plan.floors()) {
            ScreenPolygon shape = ProjectFlatRect(f, v.viewProj, v.pixels.x, v.pixels.y);
            if (!shape.empty()) floorShapes.push_back(std::move(shape));
        }
        backgroundCorners.clear();
        if (WindowLeftOpen(v.pixels.x, v.pixels.y, floorShapes, kBackgroundOverlap, kMostOpenPieces, open)) {
            const glm::vec2 toNdc = 2.f / v.pixels;
            for (const ScreenPolygon& piece : open)
                for (std::size_t i = 1; i + 1 < piece.size(); ++i)
                    for (const glm::vec2& p : {piece[0], piece[i], piece[i + 1]})
                        backgroundCorners.push_back(p * toNdc - 1.f);
            if (backgroundCorners.empty()) return;  // the floors cover the window
        } else {
            backgroundCorners = {{-1.f, -1.f}, {3.f, -1.f}, {-1.f, 3.f}};
        }
        if (!HasSky(rs) || !sky.Use(v.viewProj, v.position, v.background, {rs.skyColor.r, rs.skyColor.g, rs.skyColor.b},
                                    std::sin(glm::radians(std::clamp(rs.skyHorizon, -60.f, 60.f))))) {
            glUseProgram(backgroundProgram);
            glUniform3fv(glGetUniformLocation(backgroundProgram, "uColor"), 1, glm::value_ptr(v.background));
        }
        glBindVertexArray(backgroundVao);
        glBindBuffer(GL_ARRAY_BUFFER, backgroundVbo);
        glBufferData(GL_ARRAY_BUFFER, static_cast<GLsizeiptr>(backgroundCorners.size() * sizeof(glm::vec2)),
                     backgroundCorners.data(), GL_STREAM_DRAW);
        glDisable(GL_CULL_FACE);
        glDrawArrays(GL_TRIANGLES, 0, static_cast<GLsizei>(backgroundCorners.size()));
        glEnable(GL_CULL_FACE);
        Count();
    }

    // `depthFunc`: nearer wins under GL_LEQUAL, or under GL_GEQUAL when the
    // depth range runs backwards. `background`: the window was not cleared, so
    // the background is drawn after the opaque things.
    // `split`: the first half of the opaque draws goes to the rasteriser before
    // the rest is sent.
    void DrawScene(const View& v, const RenderSettingsData& rs, const Light* light,
                   const std::vector<ParticleSimulation::Sprite>& sprites, GLenum depthFunc = GL_LEQUAL,
                   bool background = false, bool split = false) {
        plan.Make(items, v, rs);
        const std::vector<DrawItem>& drawn = plan.drawn();
        upload.clear();
        for (const DrawItem& d : drawn) upload.push_back(d.inst);

        glEnable(GL_DEPTH_TEST);
        glDepthFunc(depthFunc);
        // Before anything blended: shadows and see-through things lie over it.
        auto underBlended = [&] {
            // A sky is drawn over what the clear left too: it is no flat colour.
            if (background || HasSky(rs)) DrawBackground(v, rs);
            DrawSprites(v, shadows, true);
        };
        glEnable(GL_CULL_FACE);
        glCullFace(GL_BACK);
        // Meshes wind counter-clockwise about their outward normals in the engine's
        // left-handed space, which the flip into GL's eye space turns clockwise.
        glFrontFace(GL_CW);
        DrawSkinned(v, rs, light);
        if (!upload.empty()) {
            glBindBuffer(GL_ARRAY_BUFFER, instanceVbo);
            glBufferData(GL_ARRAY_BUFFER, static_cast<GLsizeiptr>(upload.size() * sizeof(Instance)), upload.data(),
                         GL_STREAM_DRAW);
            glm::vec3 lightDir(0.f, -1.f, 0.f), lightColor(0.f);
            if (light) {
                lightDir = glm::normalize(ToGlm(light->transform().forward()));
                lightColor = glm::vec3(light->color.r, light->color.g, light->color.b) * light->intensity;
            }
            const int fogMode = FogVariant(rs);
            GLuint current = 0;
            auto use = [&](const DrawItem& d) {
                // Lit only: the fog (all its modes give 1 here) and glow are left out.
                GLuint p = d.unfogged ? MeshProgram(2, 0) : MeshProgram(d.texture != 0 ? 1 : 0, fogMode);
                if (p == current) return;
                current = p;
                glUseProgram(p);
                glUniformMatrix4fv(glGetUniformLocation(p, "uViewProj"), 1, GL_FALSE, glm::value_ptr(v.viewProj));
                glUniform3fv(glGetUniformLocation(p, "uLightDir"), 1, glm::value_ptr(lightDir));
                glUniform3fv(glGetUniformLocation(p, "uLightColor"), 1, glm::value_ptr(lightColor));
                glUniform3f(glGetUniformLocation(p, "uAmbient"), rs.ambientLight.r, rs.ambientLight.g, rs.ambientLight.b);
                glUniform3fv(glGetUniformLocation(p, "uCamPos"), 1, glm::value_ptr(v.position));
                glUniform3f(glGetUniformLocation(p, "uFogColor"), rs.fogColor.r, rs.fogColor.g, rs.fogColor.b);
                glUniform3f(glGetUniformLocation(p, "uFogParams"), rs.fogStartDistance, rs.fogEndDistance, rs.fogDensity);
                glUniform1i(glGetUniformLocation(p, "uTexture"), 0);
            };
            glActiveTexture(GL_TEXTURE0);
            bool blending = false;
            // Each opaque group is one draw.
            const std::size_t flushAfter = split ? plan.opaqueGroups() / 2 : 0;
            std::size_t opaqueDraws = 0;
            for (std::size_t i = 0; i < drawn.size();) {
                std::size_t j = i + 1;
                while (j < drawn.size() && drawn[j].mesh == drawn[i].mesh && drawn[j].texture == drawn[i].texture &&
                       drawn[j].transparent == drawn[i].transparent && drawn[j].unfogged == drawn[i].unfogged)
                    ++j;
                if (drawn[i].transparent && !blending) {
                    // Shadows lie on the opaque ground, under anything see-through.
                    underBlended();
                    current = 0;
                    blending = true;
                    glEnable(GL_BLEND);
                    glBlendFunc(GL_SRC_ALPHA, GL_ONE_MINUS_SRC_ALPHA);
                    glDepthMask(GL_FALSE);
                }
                const GpuMesh& g = meshes[drawn[i].mesh];
                glBindVertexArray(g.vao);
                use(drawn[i]);
                InstanceAttributes(i);
                glBindTexture(GL_TEXTURE_2D, drawn[i].texture);
                glDrawElementsInstanced(GL_TRIANGLES, g.indexCount, GL_UNSIGNED_INT, nullptr, static_cast<GLsizei>(j - i));
                Count();
                if (!blending && ++opaqueDraws == flushAfter) glFlush();
                i = j;
            }
            glDepthMask(GL_TRUE);
            glDisable(GL_BLEND);
            if (!blending) underBlended();
        } else {
            underBlended();
        }
        DrawSprites(v, sprites, false);
        glBindVertexArray(0);
    }

    void DrawUi(Engine& engine, int w, int h) {
        painter->Paint(engine);
        PaintAdverts(engine, *painter);
        const auto& verts = painter->vertices();
        if (verts.empty()) return;
        FontAtlas& atlas = *atlasRef;
        glActiveTexture(GL_TEXTURE0);
        glBindTexture(GL_TEXTURE_2D, atlasTex);
        if (atlas.dirty() || atlasGeneration != atlas.generation()) {
            glPixelStorei(GL_UNPACK_ALIGNMENT, 1);
            glTexSubImage2D(GL_TEXTURE_2D, 0, 0, 0, FontAtlas::kSize, FontAtlas::kSize, GL_RED, GL_UNSIGNED_BYTE,
                            atlas.pixels().data());
            atlas.ClearDirty();
            atlasGeneration = atlas.generation();
        }
        glDisable(GL_DEPTH_TEST);
        glDisable(GL_CULL_FACE);
        glEnable(GL_BLEND);
        glBlendFuncSeparate(GL_SRC_ALPHA, GL_ONE_MINUS_SRC_ALPHA, GL_ONE, GL_ONE_MINUS_SRC_ALPHA);
        glUseProgram(uiProgram);
        glUniform2f(glGetUniformLocation(uiProgram, "uScreen"), static_cast<float>(w), static_cast<float>(h));
        glUniform1i(glGetUniformLocation(uiProgram, "uTexture"), 0);
        GLint mode = glGetUniformLocation(uiProgram, "uMode");
        glBindVertexArray(uiVao);
        glBindBuffer(GL_ARRAY_BUFFER, uiVbo);
        glBufferData(GL_ARRAY_BUFFER, static_cast<GLsizeiptr>(verts.size() * sizeof(UiVertex)), verts.data(),
                     GL_STREAM_DRAW);
        for (const UiDraw& d : painter->draws()) {
            glUniform1i(mode, d.texture == 0 ? 0 : 1);
            glBindTexture(GL_TEXTURE_2D, d.texture == 0 ? atlasTex : static_cast<GLuint>(d.texture));
            glDrawArrays(GL_TRIANGLES, static_cast<GLint>(d.first), static_cast<GLsizei>(d.count));
            Count();
        }
        glBindVertexArray(0);
        glDisable(GL_BLEND);
    }

    FontAtlas* atlasRef = nullptr;
    std::size_t lastRenderers = 0;
};

Renderer::Renderer() : impl_(std::make_unique<Impl>()) {}
Renderer::~Renderer() = default;

void Renderer::SetFontFile(const std::string& path) { atlas_.SetDefaultFile(path); }

bool Renderer::SetEdgeSmoothing(bool on, std::string& error) {
    impl_->smoothing.reset();
    if (!on) return true;
    auto pass = std::make_unique<EdgeSmoothing>();
    if (!pass->Init(error)) return false;
    impl_->smoothing = std::move(pass);
    return true;
}

bool Renderer::edgeSmoothing() const { return impl_->smoothing != nullptr; }

void Renderer::SetAlternatingDepth(bool on) {
    impl_->halves.wanted = on;
    impl_->halves.primed = false;
}

void Renderer::ForgetWindow() { impl_->halves.primed = false; }

void Renderer::CompileRemainingShaders() {
    for (int textured = 0; textured < 2; ++textured)
        for (int fog = 0; fog < 4; ++fog) impl_->MeshProgram(textured, fog);
    impl_->MeshProgram(2, 0);
}

void Renderer::SetSplitFrames(bool on) { impl_->splitFrames = on; }

bool Renderer::Init(const std::string& assetRoot, std::string& error) {
    Impl& m = *impl_;
    m.assetRoot = assetRoot;
    m.presenter = &presenter_;
    m.drawCalls = &drawCalls_;
    m.atlasRef = &atlas_;
    atlas_.SetFontDir((std::filesystem::path(assetRoot) / "fonts").string());
    // One variant now, so a shader that does not build stops the game here; the rest
    // as frames need them, or after the first frame (CompileRemainingShaders).
    if (!m.MeshProgram(0, 0, error)) return false;
    m.spriteProgram = BuildProgram(kSpriteVS, kSpriteFS, error);
    if (!m.spriteProgram) return false;
    m.uiProgram = BuildProgram(kUiVS, kUiFS, error);
    if (!m.uiProgram) return false;
    m.backgroundProgram = BuildProgram(kBackgroundVS, kBackgroundFS, error);
    if (!m.backgroundProgram) return false;
    glGenVertexArrays(1, &m.backgroundVao);
    glGenBuffers(1, &m.backgroundVbo);
    glBindVertexArray(m.backgroundVao);
    glBindBuffer(GL_ARRAY_BUFFER, m.backgroundVbo);
    glEnableVertexAttribArray(0);
    glVertexAttribPointer(0, 2, GL_FLOAT, GL_FALSE, static_cast<GLsizei>(sizeof(glm::vec2)), nullptr);
    glBindVertexArray(0);
    if (!m.BuildMeshes(error)) return false;
    if (!m.skinned.Init(assetRoot, error)) return false;

    glGenVertexArrays(1, &m.spriteVao);
    glGenBuffers(1, &m.spriteVbo);
    glBindVertexArray(m.spriteVao);
    glBindBuffer(GL_ARRAY_BUFFER, m.spriteVbo);
    const auto sstride = static_cast<GLsizei>(sizeof(ParticleSimulation::Sprite));
    static_assert(sizeof(ParticleSimulation::Sprite) == 8 * sizeof(float));
    glEnableVertexAttribArray(0);
    glVertexAttribPointer(0, 4, GL_FLOAT, GL_FALSE, sstride, nullptr);
    glVertexAttribDivisor(0, 1);
    glEnableVertexAttribArray(1);
    glVertexAttribPointer(1, 4, GL_FLOAT, GL_FALSE, sstride, reinterpret_cast<void*>(4 * sizeof(float)));
    glVertexAttribDivisor(1, 1);

    glGenVertexArrays(1, &m.uiVao);
    glGenBuffers(1, &m.uiVbo);
    glBindVertexArray(m.uiVao);
    glBindBuffer(GL_ARRAY_BUFFER, m.uiVbo);
    const auto ustride = static_cast<GLsizei>(sizeof(UiVertex));
    glEnableVertexAttribArray(0);
    glVertexAttribPointer(0, 2, GL_FLOAT, GL_FALSE, ustride, nullptr);
    glEnableVertexAttribArray(1);
    glVertexAttribPointer(1, 2, GL_FLOAT, GL_FALSE, ustride, reinterpret_cast<void*>(2 * sizeof(float)));
    glEnableVertexAttribArray(2);
    glVertexAttribPointer(2, 4, GL_FLOAT, GL_FALSE, ustride, reinterpret_cast<void*>(4 * sizeof(float)));
    glBindVertexArray(0);

    glGenTextures(1, &m.atlasTex);
    glBindTexture(GL_TEXTURE_2D, m.atlasTex);
    glPixelStorei(GL_UNPACK_ALIGNMENT, 1);
    glTexImage2D(GL_TEXTURE_2D, 0, GL_R8, FontAtlas::kSize, FontAtlas::kSize, 0, GL_RED, GL_UNSIGNED_BYTE,
                 atlas_.pixels().data());
    glTexParameteri(GL_TEXTURE_2D, GL_TEXTURE_MIN_FILTER, GL_LINEAR);
    glTexParameteri(GL_TEXTURE_2D, GL_TEXTURE_MAG_FILTER, GL_LINEAR);
    glTexParameteri(GL_TEXTURE_2D, GL_TEXTURE_WRAP_S, GL_CLAMP_TO_EDGE);
    glTexParameteri(GL_TEXTURE_2D, GL_TEXTURE_WRAP_T, GL_CLAMP_TO_EDGE);
    atlas_.ClearDirty();
    m.atlasGeneration = atlas_.generation();

    m.painter = std::make_unique<UiPainter>(atlas_, presenter_);
    m.painter->SetTextureLookup([&m](const Image& img) -> int {
        if (img.renderTexture) return static_cast<int>(m.targets.ColorOf(img.renderTexture));
        return static_cast<int>(m.Texture(img.texture));
    });
    if (GLenum e = glGetError(); e != GL_NO_ERROR) {
        error = "OpenGL set-up failed (error " + std::to_string(e) + ")";
        return false;
    }
    return true;
}

void Renderer::Clear(int width, int height) {
    drawCalls_ = 0;
    glBindFramebuffer(GL_FRAMEBUFFER, 0);
    glViewport(0, 0, width, height);
    glClearColor(0.f, 0.f, 0.f, 1.f);
    glClear(GL_COLOR_BUFFER_BIT | GL_DEPTH_BUFFER_BIT);
}

void Renderer::Draw(Engine& engine, int width, int height, float scaledDt, float realDt) {
    Impl& m = *impl_;
    drawCalls_ = 0;
    m.world.clear();

    // One walk over the live components finds everything the frame draws.
    std::vector<MeshRenderer*> renderers;
    std::vector<ParticleSystem*> systems;
    std::vector<Animator*> animators;
    std::vector<Shadow*> casters;
    const Light* light = nullptr;
    // Each kind through the engine's index, in creation order.
    renderers.reserve(m.lastRenderers);
    engine.ForEachObjectOfType<MeshRenderer>([&](MeshRenderer* r) { return renderers.push_back(r), true; });
    m.lastRenderers = renderers.size();
    engine.ForEachObjectOfType<Shadow>([&](Shadow* s) { return casters.push_back(s), true; });
    engine.ForEachObjectOfType<ParticleSystem>([&](ParticleSystem* p) { return systems.push_back(p), true; });
    engine.ForEachObjectOfType<Animator>([&](Animator* a) { return animators.push_back(a), true; });
    engine.ForEachObjectOfType<Light>([&](Light* l) {
        if (l->enabled()) light = l;
        return light == nullptr;
    });
    presenter_.Update(animators, scaledDt, realDt);
    particles_.Update(systems, scaledDt);
    const std::vector<ParticleSimulation::Sprite>& sprites = particles_.sprites();
    m.CollectItems(renderers);
    m.CollectSkinned(engine, scaledDt, realDt);
    m.CollectShadows(casters);
    const RenderSettingsData& rs = engine.extension<RenderEnvironment>().settings;

    const std::vector<Camera*> cameras = Camera::AllInDrawOrder();
    for (Camera* cam : cameras) {
        int tw = 0, th = 0;
        if (!m.targets.BeginCamera(*cam, tw, th)) continue;
        m.DrawScene(ViewOf(*cam, static_cast<float>(tw) / static_cast<float>(th), static_cast<float>(th)), rs, light,
                    sprites);
    }
    glBindFramebuffer(GL_FRAMEBUFFER, 0);
    glViewport(0, 0, width, height);
    Camera* main = Camera::Main();
    if (main && main->targetTexture) main = nullptr;
    if (!main)
        for (Camera* cam : cameras)
            if (!cam->targetTexture) {
                main = cam;
                break;
            }
    Color bg = main ? main->backgroundColor : Color{0.f, 0.f, 0.f, 1.f};
    // The scene goes through the smoothing pass when there is one; the UI after it stays sharp.
    const bool smooth = main && m.smoothing && m.smoothing->Begin(width, height);
    // Without clears, every frame writes every pixel of the window (the
    // background where nothing else lands), and the depth test turns from one
    // half of the depth range to the other: all of this frame's depths lie on
    // the near side of whatever the last frame left, so none is kept out by it,
    // and the background lands exactly on what this frame has not drawn.
    Impl::DepthHalves& h = m.halves;
    const bool halves = h.wanted && !smooth && main && width > 0 && height > 0;
    if (!halves || !h.primed || h.width != width || h.height != height) {
        // Drawn without clears, the background lands on whatever the floors
        // leave open, so the colour cleared to here never shows.
        if (halves)
            glClearColor(0.f, 0.f, 0.f, 1.f);
        else
            glClearColor(bg.r, bg.g, bg.b, 1.f);
        glClear(GL_COLOR_BUFFER_BIT | GL_DEPTH_BUFFER_BIT);
        h.primed = halves;
        h.upper = false;  // the cleared depth, 1, lies beyond the lower half
        h.width = width;
        h.height = height;
    }
    if (halves) glDepthRange(h.upper ? 1.0 : 0.0, 0.5);
    if (main && width > 0 && height > 0)
        m.DrawScene(ViewOf(*main, static_cast<float>(width) / static_cast<float>(height), static_cast<float>(height)),
                    rs, light, sprites, halves && h.upper ? GL_GEQUAL : GL_LEQUAL, halves, m.splitFrames);
    if (halves) {
        glDepthRange(0.0, 1.0);
        h.upper = !h.upper;
    }
    if (smooth) {
        m.smoothing->Resolve(width, height);
        m.Count();
    }
    m.DrawUi(engine, width, height);
}

}  // namespace eng::desktop
