// The persistent key-value store: integer and string entries in one SQLite file.
// Every write is its own committed transaction, so a kill at any moment keeps
// the last written values.
#pragma once

#include <memory>
#include <optional>
#include <string>
#include <string_view>
#include <vector>

struct sqlite3;

namespace eng {

class PreferenceStore {
public:
    PreferenceStore() = default;
    ~PreferenceStore();
    PreferenceStore(const PreferenceStore&) = delete;
    PreferenceStore& operator=(const PreferenceStore&) = delete;

    // Opens (or creates) the database at `path`. A damaged file is moved aside
    // and a fresh store started; returns false only if no store could be opened,
    // in which case values live in memory for this run.
    bool Open(const std::string& path);
    // A store that lives in memory only (tests, or a failed open).
    void OpenInMemory();
    void Close();
    const std::string& path() const { return path_; }
    // Where the damaged file went, if the last Open found one.
    const std::string& movedAsidePath() const { return movedAside_; }

    bool HasKey(std::string_view key) const;
    int GetInt(std::string_view key, int defaultValue = 0) const;
    std::string GetString(std::string_view key, std::string_view defaultValue = "") const;
    void SetInt(std::string_view key, int value);
    void SetString(std::string_view key, std::string_view value);
    void DeleteKey(std::string_view key);
    void DeleteAll();

    // Every entry, by key (a recording keeps the store it started from).
    struct Entry {
        std::string key;
        bool isInt = false;
        long long i = 0;
        std::string s;
    };
    std::vector<Entry> Entries() const;

private:
    bool OpenFile(const std::string& path, bool create);
    bool Exec(const char* sql);
    struct Row {
        bool isInt;
        long long i;
        std::string s;
    };
    std::optional<Row> Read(std::string_view key) const;
    void Write(std::string_view key, bool isInt, long long i, std::string_view s);

    sqlite3* db_ = nullptr;
    std::string path_;
    std::string movedAside_;
};

// The game's view of the running engine's store.
namespace Prefs {
bool HasKey(std::string_view key);
int GetInt(std::string_view key, int defaultValue = 0);
std::string GetString(std::string_view key, std::string_view defaultValue = "");
void SetInt(std::string_view key, int value);
void SetString(std::string_view key, std::string_view value);
void DeleteKey(std::string_view key);
}  // namespace Prefs

}  // namespace eng
