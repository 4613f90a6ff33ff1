// Small effects that give the match its feel: praise for a well-timed serve, the
// trail under the finger, the referee watching the ball, billboards, rising and
// self-removing effects, and random pitch for the racket sounds. None of them
// touches the score.
#pragma once

#include <string>
#include <vector>

#include "platform/animator.h"
#include "platform/audio.h"
#include "platform/engine.h"
#include "platform/ui.h"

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

class FaceCamera : public eng::Component {
    ENG_COMPONENT(FaceCamera)
public:
    void OnTick() override;
};

class RotateReferee : public eng::Component {
    ENG_COMPONENT(RotateReferee)
public:
    void OnTick() override { LookAtBall(); }
    void LookAtBall();
};

class MoveUp : public eng::Component {
    ENG_COMPONENT(MoveUp)
public:
    float speed = 1.f;
    void Fields(eng::FieldVisitor& f) override { f("speed", speed); }
    void OnTick() override;
};

class Lifetime : public eng::Component {
    ENG_COMPONENT(Lifetime)
public:
    float lifetime = 1.f;
    void Fields(eng::FieldVisitor& f) override { f("lifetime", lifetime); }
    void OnFirstRun() override;
};

class RandomPitch : public eng::Component {
    ENG_COMPONENT(RandomPitch)
public:
    float min = 0.9f, max = 1.1f;
    eng::Ref<eng::AudioSource> source;  // the object's own, taken when first run

    void Fields(eng::FieldVisitor& f) override {
        f("min", min);
        f("max", max);
    }
    void OnFirstRun() override { source = GetComponent<eng::AudioSource>(); }
    void Set();
};

}  // namespace match
