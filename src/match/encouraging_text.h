// Praise for a well-timed serve: a word from the rating band the power bar's fill
// reached, shown for a moment.
#pragma once

#include <string>
#include <vector>

#include "platform/kinds/animator.h"
#include "platform/core/engine.h"
#include "platform/kinds/ui.h"

namespace match {

// One rating band: its words, its colour, and the fill it must beat.
struct TextState {
    std::vector<std::string> texts;
    eng::Color color = eng::Color::White();
    float min = 0.f;
    void Fields(eng::FieldVisitor& f) {
        f("texts", texts);
        f("color", color);
        f("min", min);
    }
};

class EncouragingText : public eng::Component {
    ENG_COMPONENT(EncouragingText)
public:
    std::vector<TextState> states;  // ascending by min
    eng::Ref<eng::Animator> anim;   // bool "Show"
    eng::Ref<eng::Label> label;
    float duration = 1.f;

    void Fields(eng::FieldVisitor& f) override {
        f("states", states);
        f("anim", anim);
        f("label", label);
        f("duration", duration);
    }

    // The band whose range holds the fill, or -1.
    int BandFor(float fillAmount) const;
    void ShowText(float fillAmount);
    eng::Routine Show(TextState state);
};

}  // namespace match
