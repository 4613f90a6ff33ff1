/*
 * Three small components decide when the audio source on their own object plays. Two poll on every
 * tick and keep one flag between ticks; the third answers a trigger.
 */
#include "shell/screen_sounds.h"

#include "persistence/save_store.h"
#include "platform/kinds/physics.h"

namespace shell {

void ScreenSound::OnTick() {
    eng::AudioSource* source = GetComponent<eng::AudioSource>();
    if (!source) return;
    const eng::CanvasGroup* g = group.get();
    const bool shown = !g || g->alpha() >= 0.5f;
    // Being hidden re-arms a sound that is not looped for the next showing; switching the sound
    // off does not.
    if (!shown) playedThisShowing_ = false;
    // Read without creating it: a switch never set is off, and looking must not save anything.
    const bool on = persistence::ManagerSave::GetVar("audio") && persistence::ManagerSave::GetBool("audio", false);
    if (!shown || !on) {
        if (source->IsPlaying()) source->Stop();
        return;
    }
    if (source->IsPlaying()) return;
    if (source->loop || !playedThisShowing_) source->Play();
    playedThisShowing_ = true;
}

void SoundAfter::OnTick() {
    const eng::AudioSource* a = after.get();
    const bool playing = a && a->IsPlaying();
    // Plays only on the change from silent to playing, so one run of the other source triggers it
    // once.
    if (playing && !wasPlaying_)
        if (eng::AudioSource* own = GetComponent<eng::AudioSource>()) own->Play();
    wasPlaying_ = playing;
}

void SoundOnEntry::OnTriggerEntry(eng::Collider& other) {
    if (!other.gameObject().CompareTag(tag)) return;
    if (eng::AudioSource* own = GetComponent<eng::AudioSource>()) own->Play();
}

}  // namespace shell
