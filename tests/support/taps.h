// Pointer gestures for tests, played through the headless driver's input script
// so they reach the game the way a player's finger does (UI hit test included).
#pragma once

#include <string>
#include <vector>

#include <gtest/gtest.h>

#include "platform/backend/headless/headless.h"
#include "platform/kinds/ui.h"
#include "support/scene_context.h"

namespace testing_support {

struct Stroke {
    float x, y;
};

// Down on the next frame at `points[0]`, one move per frame through the rest, up on the frame after.
inline void Gesture(SceneContext& ctx, const std::vector<Stroke>& points, int holdFrames = 1) {
    eng::InputScript s;
    long long f = ctx.engine().time().frameCount + 1;
    s.events.push_back({eng::InputEvent::Down, f, -1.0, points[0].x, points[0].y});
    for (std::size_t i = 1; i < points.size(); ++i) s.events.push_back({eng::InputEvent::Move, ++f, -1.0, points[i].x, points[i].y});
    f += holdFrames;
    s.events.push_back({eng::InputEvent::Up, f, -1.0, points.back().x, points.back().y});
    ctx.driver().SetScript(s);
    ctx.Step(static_cast<int>(f - ctx.engine().time().frameCount));
}

inline void TapAt(SceneContext& ctx, float x, float y) { Gesture(ctx, {{x, y}}); }

// A tap at the centre of an object's UI rectangle; false when it has none.
inline bool TapOn(SceneContext& ctx, const std::string& path) {
    eng::SceneObject* o = ctx.engine().Find(path);
    auto* r = o ? o->GetComponent<eng::UIRect>() : nullptr;
    if (!r) return false;
    eng::Rect px = r->ScreenRect();
    TapAt(ctx, px.x + px.width * 0.5f, px.y + px.height * 0.5f);
    return true;
}

// TapOn for a control the test expects to be there: a missing one fails the test.
inline bool Tap(SceneContext& ctx, const std::string& path) {
    if (TapOn(ctx, path)) return true;
    ADD_FAILURE() << "nothing to tap at \"" << path << "\"";
    return false;
}

}  // namespace testing_support
