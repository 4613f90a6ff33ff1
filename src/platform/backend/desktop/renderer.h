// The desktop renderer: the scene's mesh renderers through the main camera with
// one directional light, ambient light and fog; particle sprites; then the UI
// over it. Needs a current OpenGL 3.3 core context for its whole life.
//
// Everything repeated is drawn instanced: one draw per primitive mesh and
// texture for opaque things, one per run of equal meshes for the transparent
// ones (drawn back to front), one for all particles, and one per texture change
// in the UI.
#pragma once

#include <memory>
#include <string>

#include "platform/backend/desktop/font.h"
#include "platform/backend/desktop/particles.h"
#include "platform/backend/desktop/presenter.h"
#include "platform/core/engine.h"

namespace eng::desktop {

class Renderer {
public:
    Renderer();
    ~Renderer();
    Renderer(const Renderer&) = delete;
    Renderer& operator=(const Renderer&) = delete;

    // Builds shaders and the primitive meshes. False with a one-line reason.
    bool Init(const std::string& assetRoot, std::string& error);
    // Compiles the mesh shader variants no frame has needed yet. Init compiles one (to
    // find a broken shader at once) and a frame the ones it draws with, so the first
    // frame waits only for its own; the front end calls this once that frame is shown.
    void CompileRemainingShaders();
    void SetFontFile(const std::string& path);
    // The full-screen smoothing pass between the scene and the UI, for a window
    // without multisampling. Off by default; false (with the reason) when the
    // pass cannot be built, and the frames are then drawn without it.
    bool SetEdgeSmoothing(bool on, std::string& error);
    bool edgeSmoothing() const;
    // For a software rasteriser, which pays for a clear pixel by pixel: the
    // window is never cleared after its first frame. Every frame draws its
    // background where nothing else landed, and the depth test uses the two
    // halves of the depth range in turn. Off by default; a graphics card
    // clears for next to nothing, and need not keep its depth across frames.
    void SetAlternatingDepth(bool on);
    // The window's buffers may no longer hold the last frame: the next frame
    // drawn without clears starts with one.
    void ForgetWindow();
    // Hands the first half of the window's opaque draws to the rasteriser
    // before sending the rest, so the two overlap: more frames a second for a
    // little more CPU. Off by default.
    void SetSplitFrames(bool on);

    // One frame of `engine` into a `width` x `height` window; the clocks drive
    // particles and the presenter.
    void Draw(Engine& engine, int width, int height, float scaledDt, float realDt);
    // Only clears: an empty frame, to measure what the window itself costs.
    void Clear(int width, int height);

    int drawCalls() const { return drawCalls_; }
    const Presenter& presenter() const { return presenter_; }

private:
    struct Impl;
    std::unique_ptr<Impl> impl_;
    Presenter presenter_;
    ParticleSimulation particles_;
    FontAtlas atlas_;
    int drawCalls_ = 0;
};

}  // namespace eng::desktop
