// Smooth edges where the window got no multisampling (a software rasteriser,
// where four samples a pixel cost about three frames): the 3D scene is drawn
// into an off-screen colour target of the window's size, and one full-screen
// pass writes it to the window, softening the stair steps of slanted edges.
// The UI is drawn after it, straight to the window, so text stays sharp.
// Needs a current OpenGL 3.3 context for its whole life.
#pragma once

#include <string>

#include "platform/backend/desktop/gl.h"

namespace eng::desktop {

class EdgeSmoothing {
public:
    EdgeSmoothing() = default;
    EdgeSmoothing(const EdgeSmoothing&) = delete;
    EdgeSmoothing& operator=(const EdgeSmoothing&) = delete;
    ~EdgeSmoothing();

    // Builds the pass's shader. False with a one-line reason.
    bool Init(std::string& error);
    // Binds the off-screen target (made or resized to `width` x `height`) for the
    // scene; false when it cannot be had, and the scene then goes to the window.
    bool Begin(int width, int height);
    // Writes the smoothed scene to the window's framebuffer, which stays bound.
    void Resolve(int width, int height);

private:
    void Free();
    GLuint program_ = 0, vao_ = 0;
    GLuint fbo_ = 0, color_ = 0, depth_ = 0;
    int width_ = 0, height_ = 0;
    bool broken_ = false;  // the driver refused the target once: no more tries
};

}  // namespace eng::desktop
