// The player's ways to play, kept in the save store with the other settings:
// a left-handed layout (the match screen mirrored), marks on the power bar for
// its best zone (a shape and stripes, not colour alone), a larger text size and
// 30 or 60 frames a second. The defaults change nothing.
//
// A `PlayOptions` on a canvas applies them to everything under it when it first
// runs and again whenever the options panel changes one (`ApplyAll`).
#pragma once

#include <vector>

#include "platform/core/engine.h"
#include "platform/kinds/ui.h"

namespace shell {

struct PlayOptionValues {
    bool leftHanded = false;
    bool barMarks = false;
    int textSize = 0;     // 0 normal, 1 large
    int frameRate = 60;   // 30 or 60
    static PlayOptionValues Stored();
};

class PlayOptions : public eng::Component {
    ENG_COMPONENT(PlayOptions)
public:
    static constexpr const char* kLeftHanded = "leftHanded";
    static constexpr const char* kBarMarks = "barMarks";
    static constexpr const char* kTextSize = "textSize";
    static constexpr const char* kFrameRate = "frameRate";
    static constexpr float kLargeText = 1.2f;

    eng::Ref<eng::SceneObject> mirror;    // what is under it mirrors for a left-handed player
    eng::Ref<eng::SceneObject> barMarks;  // shown with the power bar marks
    eng::Ref<eng::Image> barFill;         // the bar's fill, read for the zone shape
    eng::Ref<eng::SceneObject> zoneShape; // shown while the fill is in the best zone
    float zoneFrom = 0.95f;

    void Fields(eng::FieldVisitor& f) override {
        f("mirror", mirror);
        f("barMarks", barMarks);
        f("barFill", barFill);
        f("zoneShape", zoneShape);
        f("zoneFrom", zoneFrom);
    }
    void OnFirstRun() override;
    void OnTick() override;

    // Lays the stored options over the canvas's own layout (taken at first run).
    void Apply();
    // Every PlayOptions in the scene, and the frame rate.
    static void ApplyAll();

private:
    struct Original {
        eng::Ref<eng::UIRect> rect;
        eng::Vector2 anchorMin, anchorMax, pivot, position;
    };
    struct OriginalLabel {
        eng::Ref<eng::Label> label;
        int fontSize = 0;
        eng::TextAlignment alignment{};
    };
    struct OriginalFill {
        eng::Ref<eng::Image> image;
        int fillOrigin = 0;
    };
    std::vector<Original> rects_;
    std::vector<OriginalLabel> labels_;
    std::vector<OriginalFill> fills_;
    bool taken_ = false;
    bool marks_ = false;
};

}  // namespace shell
