// The framework's small saved settings: an ordered list of named text values kept
// as one string ("name::value||name::value") under the preference key "Vellum",
// plus the editor-made saved-value asset that uses the same entry form.
#pragma once

#include <list>
#include <optional>
#include <string>

#include "platform/core/fields.h"

namespace persistence {

// One saved variable. The typed views read and write `varValue` in its text form.
class PlayerVar {
public:
    PlayerVar() = default;
    explicit PlayerVar(std::string name, std::optional<std::string> value = std::nullopt)
        : varName(std::move(name)), varValue(std::move(value)) {}

    std::string varName;
    std::optional<std::string> varValue;  // absent until something is written

    // True exactly for the text "t".
    bool BoolValue() const;
    void SetBoolValue(bool v);
    // -1 when the text is absent or is not a 32-bit decimal integer.
    int IntValue() const;
    void SetIntValue(int v);
    // An absent value reads as the empty text.
    std::string StringValue() const;
    void SetStringValue(std::string v);

    // "name::value"
    std::string GetSaveString() const;
};

// The store. One per process, so everything is class-wide. Every operation but
// Init assumes Init has run (the boot loader calls it first).
//
// Names and values must not hold the separators: a name or value with "::" or
// "||", a name ending in ':' or a value ending in '|' would read back as something
// else at the next load. Such writes are refused with an error and change nothing.
class ManagerSave {
public:
    static inline bool isInit = false;
    static inline std::optional<std::string> saveString;  // as read by Init; Save leaves it alone
    static inline std::list<PlayerVar> playerVars;        // a list: handed-out pointers stay valid

    static void Init();
    static void Save();
    static std::string PlayerVarsToSaveString();
    static std::list<PlayerVar> SaveStringToPlayerVars();

    // nullptr when no variable has that exact name.
    static PlayerVar* GetVar(const std::string& _name);
    // Finds or creates the variable; true only when it already existed. A name
    // that cannot be stored is refused: `_playerVar` is nullptr and nothing is created.
    static bool TryGetVar(const std::string& _name, PlayerVar*& _playerVar);

    static bool GetBool(const std::string& _varName, bool _defaultValue);
    static int GetInt(const std::string& _varName, int _defaultValue);
    static std::string GetString(const std::string& _varName, const std::string& _defaultValue);

    static void SetBool(const std::string& _varName, bool _value, bool _shouldSave);
    static void SetInt(const std::string& _varName, int _value, bool _shouldSave);
    static void SetString(const std::string& _varName, const std::string& _value, bool _shouldSave);
    static void IncreaseInt(const std::string& _varName, int _value, bool _shouldSave);

    // The partner reward service's user id, "-1" on a device that never had one.
    // Setting saves at once; an id holding the separators is refused (logged, nothing changes).
    static std::string ZorvaneID() { return GetString("ZorvaneID", "-1"); }
    static void SetZorvaneID(const std::string& _id) { SetString("ZorvaneID", _id, true); }
    // The partner play-time window: its start in whole seconds since 1970 (UTC), and
    // the whole minutes of play counted in it. Setting saves at once.
    static int Zorvane20Reset() { return GetInt("ZorvReset", 0); }
    static void SetZorvane20Reset(int _seconds) { SetInt("ZorvReset", _seconds, true); }
    static int Zorvane20Timer() { return GetInt("ZorvTimer", 0); }
    static void SetZorvane20Timer(int _minutes) { SetInt("ZorvTimer", _minutes, true); }

    // Whether the text survives a save and a load unchanged in that position.
    static bool IsStorableName(const std::string& _name);
    static bool IsStorableValue(const std::string& _value);

    // For tests only: back to the state of a fresh process (not initialised,
    // no save string, no variables). Pointers handed out before are dangling after it.
    static void ResetForTests();
};

// A saved value made in the editor, in the save string's entry form.
class Scriptable_PlayerData : public eng::Asset {
    ENG_ASSET(Scriptable_PlayerData)
public:
    std::string dataID;
    std::string value;
    std::string defaultValue;

    void Fields(eng::FieldVisitor& f) override {
        f("dataID", dataID);
        f("value", value);
        f("defaultValue", defaultValue);
    }

    void SetValue(const std::string& v) { value = v; }
    // Without this a string literal would pick the bool overload.
    void SetValue(const char* v) { value = v; }
    void SetValue(int v);
    void SetValue(bool v);

    const std::string& GetValueString() const { return value; }
    // 0 (with an error logged) when the value is not a 32-bit decimal integer.
    int GetValueInt() const;
    // "t" and "f"; anything else logs an error and reads false.
    bool GetValueBool() const;
    std::string GetDoubleDot() const { return dataID + "::"; }
    std::string GetSaveString() const { return GetDoubleDot() + value; }
    // Takes the value out of "dataID::value"; text for another id leaves it alone.
    void SetValueFromSaveString(const std::string& _dataSaveString);
    void SetToDefaultValue() { value = defaultValue; }
};

}  // namespace persistence
