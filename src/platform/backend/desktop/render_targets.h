// Off-screen framebuffers for the render textures of the rendering model: a camera
// with a target texture draws into one, and UI images and materials that show the
// texture sample its colour buffer. Made on first use, remade when the texture's
// size changes, freed with the pool. Needs a current OpenGL context.
#pragma once

#include <unordered_map>

#include "platform/backend/desktop/gl.h"
#include "platform/kinds/render.h"

namespace eng::desktop {

struct RenderTarget {
    GLuint fbo = 0, color = 0, depth = 0;
    int width = 0, height = 0;
};

class RenderTargets {
public:
    RenderTargets() = default;
    RenderTargets(const RenderTargets&) = delete;
    RenderTargets& operator=(const RenderTargets&) = delete;
    ~RenderTargets();

    // The framebuffer of `rt` (nullptr for none), made or resized as needed.
    RenderTarget* Get(const RenderTexture* rt);
    // The colour texture to sample for `rt`, 0 for none.
    GLuint ColorOf(const RenderTexture* rt) {
        RenderTarget* t = Get(rt);
        return t ? t->color : 0;
    }
    // Binds the framebuffer of `cam`'s target texture and clears it to the camera's
    // background; false when the camera draws to the screen.
    bool BeginCamera(const Camera& cam, int& width, int& height);

private:
    static void Delete(RenderTarget& t);
    std::unordered_map<const RenderTexture*, RenderTarget> targets_;
};

}  // namespace eng::desktop
