// Sounds that belong to a screen rather than to a tap: the results and shop
// music, the cup's fanfare, the crowd's answer to a point.
#pragma once

#include <string>

#include "platform/core/object.h"
#include "platform/kinds/audio.h"
#include "platform/kinds/ui.h"

namespace shell {

// Plays its object's audio source while the options panel's "audio" switch is on
// (the switch that gates every interface sound) and, given a `group`, while that
// group is shown (alpha at least a half). A looped source plays on for as long as
// that holds; one that is not looped plays once each time the group is shown.
// Switching the sound off stops it at once.
class ScreenSound : public eng::Component {
    ENG_COMPONENT(ScreenSound)
public:
    eng::Ref<eng::CanvasGroup> group;

    void Fields(eng::FieldVisitor& f) override { f("group", group); }
    void OnTick() override;

private:
    bool playedThisShowing_ = false;
};

// Plays its object's audio source each time the source `after` starts: the
// crowd's applause after the point-won chime, its groan after the point-lost one.
// It goes through the listener like the sound it follows, so the match's sound
// switch silences both.
class SoundAfter : public eng::Component {
    ENG_COMPONENT(SoundAfter)
public:
    eng::Ref<eng::AudioSource> after;

    void Fields(eng::FieldVisitor& f) override { f("after", after); }
    void OnTick() override;

private:
    bool wasPlaying_ = false;
};

// Plays its object's audio source when something tagged `tag` enters its trigger:
// the net cord when the ball runs into the net. Heard through the listener, so
// the match's sound switch silences it.
class SoundOnEntry : public eng::Component {
    ENG_COMPONENT(SoundOnEntry)
public:
    std::string tag = "Ball";

    void Fields(eng::FieldVisitor& f) override { f("tag", tag); }
    void OnTriggerEntry(eng::Collider& other) override;
};

}  // namespace shell
