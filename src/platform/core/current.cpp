/*
 * Forwards the game's free functions to the stores of whichever engine is current at each call.
 * Preference writes ask to be announced, and the engine installs Events::Emit as the announcer, so
 * their `pref` events come back through this file once the write is in the store's file.
 */
#include "platform/core/current.h"

#include "platform/core/engine.h"

namespace eng {

namespace Prefs {
bool HasKey(std::string_view key) { return Engine::Current().prefs().HasKey(key); }
int GetInt(std::string_view key, int defaultValue) { return Engine::Current().prefs().GetInt(key, defaultValue); }
std::string GetString(std::string_view key, std::string_view defaultValue) {
    return Engine::Current().prefs().GetString(key, defaultValue);
}
void SetInt(std::string_view key, int value) { Engine::Current().prefs().SetInt(key, value, true); }
void SetString(std::string_view key, std::string_view value) { Engine::Current().prefs().SetString(key, value, true); }
void DeleteKey(std::string_view key) { Engine::Current().prefs().DeleteKey(key, true); }
int AddInt(std::string_view key, int amount) { return Engine::Current().prefs().AddInt(key, amount, true); }
// Begin and end each look up the current engine, so a Batch must end under the engine it began in,
// or the two stores' depths go wrong.
Batch::Batch() { Engine::Current().prefs().BeginBatch(); }
Batch::~Batch() { Engine::Current().prefs().EndBatch(); }
}  // namespace Prefs

namespace Random {
float Range(float lo, float hi) { return Engine::Current().random().Range(lo, hi); }
int Range(int lo, int hi) { return Engine::Current().random().Range(lo, hi); }
float Value() { return Engine::Current().random().Value(); }
}  // namespace Random

namespace Events {
void Emit(std::string_view type, std::initializer_list<EventField> fields) {
    Engine* e = Engine::CurrentOrNull();
    // A stream already broken returns here, so Fail below runs only for an Emit whose own write
    // broke it.
    if (!e || !e->events().IsOpen() || e->events().broken()) return;
    e->events().Write(e->time().frameCount, e->time().time, type, fields);
    // Events lost without a word would make the stream a lie: stop the run.
    if (e->events().broken()) e->Fail(e->events().writeError());
}
}  // namespace Events

}  // namespace eng
