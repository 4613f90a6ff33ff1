/*
 * Keeps named values as text in a list and stores the whole list as one string under a single
 * preference key, in the form name::value||name::value. Init loads that string and must come
 * before the first Save, which would otherwise replace the stored entries with a list that lacks
 * them. Getters and setters create a missing variable on first use, but it stays in memory until
 * something saves. The format has no escaping, so names and values that would break it are refused
 * on the way in.
 */
#include "persistence/save_store.h"

#include <algorithm>
#include <cstdint>
#include <string_view>
#include <vector>

#include "platform/base/log.h"
#include "platform/base/prefs.h"
#include "platform/core/class_state.h"
#include "platform/core/current.h"

namespace persistence {

// Kept for the whole run; ResetAll clears it for a fresh start in the same process.
const eng::ClassState kManagerSaveState{"ManagerSave", &ManagerSave::ResetForTests};
namespace {

// Saves are found by this key alone; with another key, existing ones would no longer be loaded.
constexpr const char* kPrefsKey = "Vellum";
constexpr std::string_view kNameSep = "::";
constexpr std::string_view kEntrySep = "||";

// Signed 32-bit decimal, surrounding white space and one leading sign allowed.
bool ParseInt32(std::string_view s, int& out) {
    auto space = [](char c) { return c == ' ' || (c >= '\t' && c <= '\r'); };
    while (!s.empty() && space(s.front())) s.remove_prefix(1);
    while (!s.empty() && space(s.back())) s.remove_suffix(1);
    bool negative = false;
    if (!s.empty() && (s.front() == '+' || s.front() == '-')) {
        negative = s.front() == '-';
        s.remove_prefix(1);
    }
    // Nothing but white space, or a sign with no digit after it, is not a number.
    if (s.empty()) return false;
    std::int64_t n = 0;
    for (char c : s) {
        if (c < '0' || c > '9') return false;
        n = n * 10 + (c - '0');
        if (n > 2147483648LL) return false;  // keeps the sum small; the exact bound is checked below
    }
    // The loop lets 2147483648 through because its negative is the lowest 32-bit value. So
    // "-2147483648" is accepted, and "2147483648" fails the check below.
    if (negative) n = -n;
    if (n < INT32_MIN || n > INT32_MAX) return false;
    // Written only on success; after a failure the caller's variable keeps its earlier value.
    out = static_cast<int>(n);
    return true;
}

// Every piece between separators, empty ones included, scanning left to right.
std::vector<std::string> Split(const std::string& s, std::string_view sep) {
    std::vector<std::string> parts;
    std::size_t start = 0;
    for (;;) {
        std::size_t at = s.find(sep, start);
        if (at == std::string::npos) break;
        parts.push_back(s.substr(start, at - start));
        start = at + sep.size();
    }
    // The rest after the last separator is always added, so the result has at least one piece: ""
    // gives one empty piece and "a||" gives "a" and "".
    parts.push_back(s.substr(start));
    return parts;
}

void RefuseName(const std::string& name) {
    eng::Log::Error("ManagerSave: refused var name \"" + name +
                    "\": a name must not contain \"::\" or \"||\" nor end with ':'");
}

void RefuseValue(const std::string& name, const std::string& value) {
    eng::Log::Error("ManagerSave: refused value \"" + value + "\" for var " + name +
                    ": a value must not contain \"::\" or \"||\" nor end with '|'");
}

}  // namespace

// --- PlayerVar

bool PlayerVar::BoolValue() const { return varValue && *varValue == "t"; }
// BoolValue takes only "t" as true, so a missing value or any other text reads as false.
void PlayerVar::SetBoolValue(bool v) { varValue = v ? "t" : "f"; }

// A missing value and text that is no 32-bit number both give -1, which the caller cannot tell
// from a stored -1.
int PlayerVar::IntValue() const {
    int n = 0;
    return varValue && ParseInt32(*varValue, n) ? n : -1;
}
void PlayerVar::SetIntValue(int v) { varValue = std::to_string(v); }

std::string PlayerVar::StringValue() const { return varValue.value_or(std::string()); }
void PlayerVar::SetStringValue(std::string v) { varValue = std::move(v); }

// A variable without a value is written like one holding an empty string, as "name::".
std::string PlayerVar::GetSaveString() const { return varName + std::string(kNameSep) + StringValue(); }

// --- ManagerSave

void ManagerSave::Init() {
    // Later calls do nothing, so changes made in memory are not overwritten by the stored string.
    if (isInit) return;
    if (eng::Prefs::HasKey(kPrefsKey)) {
        eng::Log::Info("Vellum found, Loading");
        // Set before the next line, because SaveStringToPlayerVars parses this member.
        saveString = eng::Prefs::GetString(kPrefsKey);
        playerVars = SaveStringToPlayerVars();
    }
    isInit = true;
}

// Writes every variable, not just the last one changed. saveString is not updated and still holds
// the text that was loaded.
void ManagerSave::Save() { eng::Prefs::SetString(kPrefsKey, PlayerVarsToSaveString()); }

std::string ManagerSave::PlayerVarsToSaveString() {
    std::string out;
    bool first = true;
    for (const PlayerVar& v : playerVars) {
        if (!first) out += kEntrySep;
        out += v.GetSaveString();
        first = false;
    }
    return out;
}

std::list<PlayerVar> ManagerSave::SaveStringToPlayerVars() {
    eng::Log::Info("Start init SaveString to PlayerVar");
    std::list<PlayerVar> vars;
    for (const std::string& piece : Split(saveString.value_or(std::string()), kEntrySep)) {
        if (piece.empty()) continue;
        std::vector<std::string> parts = Split(piece, kNameSep);
        // "a::1" gives two parts and is kept; "a" gives one and "a::b::c" three. A skipped entry
        // is not in the list, so the next Save drops it from the store.
        if (parts.size() != 2) continue;  // no "::", or more than one: not an entry we wrote
        eng::Log::Info("New player Var : " + parts[0] + ", value : " + parts[1]);
        vars.emplace_back(parts[0], parts[1]);
    }
    return vars;
}

// The pointer leads into the list. A std::list does not move its elements when others are added,
// so it stays valid until the list is cleared or replaced. If a loaded string holds a name twice,
// the first entry is the one found.
PlayerVar* ManagerSave::GetVar(const std::string& _name) {
    for (PlayerVar& v : playerVars)
        if (v.varName == _name) return &v;
    return nullptr;
}

// There are three outcomes: true with the existing variable, false with a new one that has no
// value yet, and false with null when the name is refused. Callers must therefore test the
// pointer, not just the result.
bool ManagerSave::TryGetVar(const std::string& _name, PlayerVar*& _playerVar) {
    _playerVar = GetVar(_name);
    if (_playerVar) return true;
    if (!IsStorableName(_name)) {
        RefuseName(_name);
        return false;
    }
    eng::Log::Info("ManagerSave: var " + _name + " doesn't exist, creating one");
    _playerVar = &playerVars.emplace_back(_name);
    return false;
}

bool ManagerSave::GetBool(const std::string& _varName, bool _defaultValue) {
    PlayerVar* v = nullptr;
    if (TryGetVar(_varName, v)) return v->BoolValue();
    if (v) v->SetBoolValue(_defaultValue);
    return _defaultValue;
}

// The default is stored as well as returned: GetInt("a", 5) on a missing name creates it, and a
// later GetInt("a", 7) gives 5. With a refused name the default is returned and nothing is kept.
int ManagerSave::GetInt(const std::string& _varName, int _defaultValue) {
    PlayerVar* v = nullptr;
    if (TryGetVar(_varName, v)) return v->IntValue();
    if (v) v->SetIntValue(_defaultValue);
    return _defaultValue;
}

std::string ManagerSave::GetString(const std::string& _varName, const std::string& _defaultValue) {
    // Looked up first, so an existing variable is returned whatever the default contains.
    if (PlayerVar* found = GetVar(_varName)) return found->StringValue();
    // A default that could not be stored is still the caller's answer; it just is not kept.
    if (IsStorableName(_varName) && !IsStorableValue(_defaultValue)) {
        RefuseValue(_varName, _defaultValue);
        return _defaultValue;
    }
    PlayerVar* v = nullptr;
    TryGetVar(_varName, v);
    if (v) v->SetStringValue(_defaultValue);
    return _defaultValue;
}

void ManagerSave::SetBool(const std::string& _varName, bool _value, bool _shouldSave) {
    PlayerVar* v = nullptr;
    TryGetVar(_varName, v);
    // Null here means the name was refused and already logged; nothing is written or saved.
    if (!v) return;
    v->SetBoolValue(_value);
    if (_shouldSave) Save();
}

void ManagerSave::SetInt(const std::string& _varName, int _value, bool _shouldSave) {
    PlayerVar* v = nullptr;
    TryGetVar(_varName, v);
    if (!v) return;
    v->SetIntValue(_value);
    if (_shouldSave) Save();
}

void ManagerSave::SetString(const std::string& _varName, const std::string& _value, bool _shouldSave) {
    // Check the value before looking up, so a refused write does not create the variable.
    if (IsStorableName(_varName) && !IsStorableValue(_value)) {
        RefuseValue(_varName, _value);
        return;
    }
    PlayerVar* v = nullptr;
    TryGetVar(_varName, v);
    if (!v) return;
    v->SetStringValue(_value);
    if (_shouldSave) Save();
}

void ManagerSave::IncreaseInt(const std::string& _varName, int _value, bool _shouldSave) {
    PlayerVar* v = nullptr;
    TryGetVar(_varName, v);
    if (!v) return;
    // Stops at the ends of the range: a full counter stays full instead of turning negative.
    std::int64_t sum = static_cast<std::int64_t>(v->IntValue()) + _value;
    // Adding in 64 bits keeps the sum exact before it is limited: 2147483647 + 1 is stored as
    // 2147483647.
    v->SetIntValue(static_cast<int>(std::clamp<std::int64_t>(sum, INT32_MIN, INT32_MAX)));
    if (_shouldSave) Save();
}

bool ManagerSave::IsStorableName(const std::string& _name) {
    // A trailing ':' would join the separator: "a:" + "::" reads back as "a" and ":value".
    return _name.find(kNameSep) == std::string::npos && _name.find(kEntrySep) == std::string::npos &&
           (_name.empty() || _name.back() != ':');
}

// A leading ':' is allowed: "a" with value ":b" is saved as "a:::b", and Split, taking the first
// "::", gives back "a" and ":b".
bool ManagerSave::IsStorableValue(const std::string& _value) {
    // A trailing '|' would join the next entry's separator the same way.
    return _value.find(kNameSep) == std::string::npos && _value.find(kEntrySep) == std::string::npos &&
           (_value.empty() || _value.back() != '|');
}

// Clears memory only. The stored string stays in the preferences, and the next Init loads it
// again.
void ManagerSave::ResetForTests() {
    isInit = false;
    saveString.reset();
    playerVars.clear();
}

// --- Scriptable_PlayerData

void Scriptable_PlayerData::SetValue(int v) { value = std::to_string(v); }
void Scriptable_PlayerData::SetValue(bool v) { value = v ? "t" : "f"; }

// Unlike PlayerVar::IntValue, a failed parse is logged and gives 0, not -1.
int Scriptable_PlayerData::GetValueInt() const {
    int n = 0;
    if (ParseInt32(value, n)) return n;
    eng::Log::Error("Error while trying to parse value of " + dataID);
    return 0;
}

// Only the exact texts "t" and "f" count; anything else is logged before it reads as false.
bool Scriptable_PlayerData::GetValueBool() const {
    if (value == "t") return true;
    if (value == "f") return false;
    eng::Log::Error("Can't determine value of " + dataID);
    return false;
}

// Takes out every occurrence of the prefix and joins what is left, including text in front of the
// first one: with P as the prefix, "aPbPc" becomes "abc". A string without the prefix leaves value
// as it was.
void Scriptable_PlayerData::SetValueFromSaveString(const std::string& _dataSaveString) {
    const std::string prefix = GetDoubleDot();
    if (_dataSaveString.find(prefix) == std::string::npos) return;
    std::string out;
    std::size_t start = 0;
    for (std::size_t at; (at = _dataSaveString.find(prefix, start)) != std::string::npos; start = at + prefix.size())
        out.append(_dataSaveString, start, at - start);
    out.append(_dataSaveString, start, std::string::npos);
    value = std::move(out);
}

}  // namespace persistence
