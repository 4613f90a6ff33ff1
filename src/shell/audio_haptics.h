// Interface feedback: ManagerAudio plays named sounds through one shared source,
// gated by the options panel's "audio" switch.
#pragma once

#include <string>
#include <vector>

#include "platform/audio.h"
#include "platform/engine.h"
#include "platform/fields.h"

namespace shell {

struct SoundData {
    std::string soundID;
    eng::AudioClip* soundClip = nullptr;
    void Fields(eng::FieldVisitor& f) {
        f("soundID", soundID);
        f("soundClip", soundClip);
    }
};

class ManagerAudio : public eng::Component {
    ENG_COMPONENT(ManagerAudio)
public:
    std::vector<SoundData> soundData;  // the first entry of an id wins

    void Fields(eng::FieldVisitor& f) override { f("soundData", soundData); }

    // Found through the object "ManagerAudio" when none is cached; nullptr when there is none.
    static ManagerAudio* Current();
    // The shared source; a new object "AudioSource" when the last one is gone.
    static eng::AudioSource* MainSource();

    eng::AudioClip* GetSound(const std::string& _soundID) const;
    // Plays when "audio" is on; a new sound cuts off the one before.
    static void PlaySound(const std::string& _soundID);

    // For tests only: forgets the cached component and source.
    static void ResetForTests();

private:
    static inline eng::Ref<ManagerAudio> current;
    static inline eng::Ref<eng::AudioSource> mainSource;
};

}  // namespace shell
