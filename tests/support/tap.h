// Taps a UI object the way a player does: a press and a release at the centre of
// its rectangle, through the headless driver's input script and the UI hit test.
#pragma once

#include <string>

#include <gtest/gtest.h>

#include "platform/backend/headless/headless.h"
#include "platform/kinds/ui.h"
#include "support/scene_context.h"

namespace testing_support {

// Runs the two frames of the tap; the click has happened when it returns.
// False (with a test failure) when there is no such active object with a rectangle.
inline bool Tap(SceneContext& ctx, const std::string& path) {
    eng::SceneObject* o = ctx.engine().Find(path);
    eng::UIRect* r = o ? o->GetComponent<eng::UIRect>() : nullptr;
    if (!r) {
        ADD_FAILURE() << "nothing to tap at \"" << path << "\"";
        return false;
    }
    eng::Rect px = r->ScreenRect();
    float x = px.x + px.width / 2.f, y = px.y + px.height / 2.f;
    long long f = ctx.engine().time().frameCount;
    std::string script = "{\"frame\": " + std::to_string(f + 1) + ", \"down\": [" + std::to_string(x) + ", " +
                         std::to_string(y) + "]}\n{\"frame\": " + std::to_string(f + 2) + ", \"up\": [" +
                         std::to_string(x) + ", " + std::to_string(y) + "]}\n";
    eng::InputScript s;
    std::string error;
    if (!s.Parse(script, "tap.jsonl", error)) {
        ADD_FAILURE() << error;
        return false;
    }
    ctx.driver().SetScript(std::move(s));
    ctx.Step(2);
    return true;
}

}  // namespace testing_support
