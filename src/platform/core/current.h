// The running engine's stores as game code reaches them: the preference store, the
// random generator and the event stream of whichever engine is current. The stores
// themselves live in base/ and know nothing of an engine.
#pragma once

#include <initializer_list>
#include <string>
#include <string_view>

#include "platform/base/events.h"

namespace eng {

// The game's view of the running engine's store.
namespace Prefs {
bool HasKey(std::string_view key);
int GetInt(std::string_view key, int defaultValue = 0);
std::string GetString(std::string_view key, std::string_view defaultValue = "");
void SetInt(std::string_view key, int value);
void SetString(std::string_view key, std::string_view value);
void DeleteKey(std::string_view key);
// A saturating addition: a balance at the top of the range stays there.
int AddInt(std::string_view key, int amount);
// The writes made while one lives are saved together (PreferenceStore::BeginBatch).
class Batch {
public:
    Batch();
    ~Batch();
    Batch(const Batch&) = delete;
    Batch& operator=(const Batch&) = delete;
};
}  // namespace Prefs

namespace Random {
float Range(float lo, float hi);
int Range(int lo, int hi);
float Value();
}  // namespace Random

// The running engine's event stream.
namespace Events {
// No-op when no stream is open. The first failed write fails the running engine.
void Emit(std::string_view type, std::initializer_list<EventField> fields = {});
}  // namespace Events

}  // namespace eng
