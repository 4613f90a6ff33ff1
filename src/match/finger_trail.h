// The trail of dots under the finger while a touch is held.
#pragma once

#include "platform/core/engine.h"
#include "platform/kinds/ui.h"

namespace match {

class FingerTrail : public eng::Component {
    ENG_COMPONENT(FingerTrail)
public:
    std::vector<eng::Ref<eng::UIRect>> sprites;  // head first
    int index = 0;                               // frames the touch has been held

    void Fields(eng::FieldVisitor& f) override { f("sprites", sprites); }
    void OnFirstRun() override { Disable(); }
    void OnTick() override;
    void Disable();

    // Where a dot's centre sits on the screen, in pixels.
    static eng::Vector2 ScreenPosition(const eng::UIRect& dot);
    static void PlaceAt(eng::UIRect& dot, eng::Vector2 pixels);
};

}  // namespace match
