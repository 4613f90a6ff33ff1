// Sound for the desktop front end: the audio mixer's voices played through
// OpenAL, one source per voice, with the voice's gain (which already carries
// the listener volume) and pitch. A spatial source's voices are heard from its
// object's place, against a listener at the main camera, so a ball struck on
// the left is heard on the left; the rest are heard at the listener. Without a
// sound device the game runs silent.
#pragma once

#include <cstdint>
#include <memory>
#include <vector>

#include "platform/kinds/audio.h"

namespace eng::desktop {

class AudioOut {
public:
    AudioOut();
    ~AudioOut();
    AudioOut(const AudioOut&) = delete;
    AudioOut& operator=(const AudioOut&) = delete;

    // The device and its context, without a word: may run on another thread
    // while the window is made (nothing else touches this object meanwhile).
    bool OpenDevice();
    // OpenDevice unless it was tried; false (and one warning) when there is no
    // device; Update is then a no-op.
    bool Open();
    bool isOpen() const { return device_ != nullptr; }
    // Starts, updates and stops sources to match the mixer's voices.
    void Update(AudioMixer& mixer);
    std::size_t playingCount() const { return voices_.size(); }

    // Within this distance of the camera a spatial sound is at its full gain;
    // past it, it falls off at this rate (OpenAL's inverse distance model).
    static constexpr float kHeardFullWithin = 8.f;
    static constexpr float kRolloff = 0.6f;

private:
    struct Buffer;
    void PlaceListener();
    struct Playing {
        std::uint64_t id;
        unsigned source;
        float pitch, gain;
        bool paused;
    };
    unsigned BufferFor(const AudioClip& clip);
    void StopVoice(Playing& p);

    void* device_ = nullptr;   // ALCdevice
    void* context_ = nullptr;  // ALCcontext
    bool tried_ = false;
    std::vector<Playing> voices_;
    std::vector<std::unique_ptr<Buffer>> buffers_;
};

}  // namespace eng::desktop
