/*
 * Keeps one framebuffer per render texture, keyed by the texture's address, for cameras to draw
 * into and surfaces to sample. Both uses go through Get, which builds the GL objects only when the
 * cached size differs from the wanted one. Building ends with the window's framebuffer bound, so
 * BeginCamera binds its target after that call.
 */
#include "platform/backend/desktop/render_targets.h"

#include <algorithm>

namespace eng::desktop {

RenderTargets::~RenderTargets() {
    for (auto& [rt, t] : targets_) Delete(t);
}

void RenderTargets::Delete(RenderTarget& t) {
    glDeleteFramebuffers(1, &t.fbo);
    glDeleteTextures(1, &t.color);
    glDeleteRenderbuffers(1, &t.depth);
    // The zeroed fbo marks the entry as not made, which Get tests.
    t = {};
}

RenderTarget* RenderTargets::Get(const RenderTexture* rt) {
    if (!rt) return nullptr;
    // A 0 x 0 texture becomes 1 x 1, so the renderer can divide width by height.
    int w = std::clamp(rt->width, 1, RenderTexture::kMaxSize), h = std::clamp(rt->height, 1, RenderTexture::kMaxSize);
    // References into an unordered_map survive rehashing, so pointers handed out earlier outlast
    // this insertion.
    RenderTarget& t = targets_[rt];
    if (t.fbo && t.width == w && t.height == h) return &t;
    if (t.fbo) Delete(t);
    glGenFramebuffers(1, &t.fbo);
    glGenTextures(1, &t.color);
    glGenRenderbuffers(1, &t.depth);
    glBindTexture(GL_TEXTURE_2D, t.color);
    glTexImage2D(GL_TEXTURE_2D, 0, GL_RGBA8, w, h, 0, GL_RGBA, GL_UNSIGNED_BYTE, nullptr);
    // GL's default minifying filter needs mipmaps; with level 0 alone the texture would be
    // incomplete.
    glTexParameteri(GL_TEXTURE_2D, GL_TEXTURE_MIN_FILTER, GL_LINEAR);
    glTexParameteri(GL_TEXTURE_2D, GL_TEXTURE_MAG_FILTER, GL_LINEAR);
    glTexParameteri(GL_TEXTURE_2D, GL_TEXTURE_WRAP_S, GL_CLAMP_TO_EDGE);
    glTexParameteri(GL_TEXTURE_2D, GL_TEXTURE_WRAP_T, GL_CLAMP_TO_EDGE);
    glBindRenderbuffer(GL_RENDERBUFFER, t.depth);
    glRenderbufferStorage(GL_RENDERBUFFER, rt->depthBits > 16 ? GL_DEPTH_COMPONENT24 : GL_DEPTH_COMPONENT16, w, h);
    glBindFramebuffer(GL_FRAMEBUFFER, t.fbo);
    glFramebufferTexture2D(GL_FRAMEBUFFER, GL_COLOR_ATTACHMENT0, GL_TEXTURE_2D, t.color, 0);
    glFramebufferRenderbuffer(GL_FRAMEBUFFER, GL_DEPTH_ATTACHMENT, GL_RENDERBUFFER, t.depth);
    // A texture that starts out black rather than whatever the driver left there.
    glViewport(0, 0, w, h);
    glClearColor(0.f, 0.f, 0.f, 1.f);
    glClear(GL_COLOR_BUFFER_BIT | GL_DEPTH_BUFFER_BIT);
    glBindFramebuffer(GL_FRAMEBUFFER, 0);
    t.width = w;
    t.height = h;
    return &t;
}

bool RenderTargets::BeginCamera(const Camera& cam, int& width, int& height) {
    RenderTarget* t = Get(cam.targetTexture);
    if (!t) return false;
    glBindFramebuffer(GL_FRAMEBUFFER, t->fbo);
    glViewport(0, 0, t->width, t->height);
    glClearColor(cam.backgroundColor.r, cam.backgroundColor.g, cam.backgroundColor.b, 1.f);
    glClear(GL_COLOR_BUFFER_BIT | GL_DEPTH_BUFFER_BIT);
    // The clamped size, which may differ from the texture's own fields.
    width = t->width;
    height = t->height;
    return true;
}

}  // namespace eng::desktop
