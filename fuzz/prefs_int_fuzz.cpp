// Any rows in the preference database, as another program or a damaged disk
// might leave them: the store opens, reads every integer in range, and adds to
// it without wrapping. Input: lines of "key<TAB>value", where a value is SQL
// text, a number of any size or a blob (x'..'), written straight into the table.
#include <sqlite3.h>

#include <climits>
#include <sstream>

#include "fuzz_support.h"
#include "platform/core/engine.h"
#include "platform/base/prefs.h"

namespace {
void Insert(sqlite3* db, const std::string& key, const std::string& value, int isInt) {
    sqlite3_stmt* st = nullptr;
    // The value is bound, then given to SQLite's own number parser: a huge or odd
    // number lands in the column the way a foreign writer would leave it.
    sqlite3_prepare_v2(db,
                       "INSERT OR REPLACE INTO prefs(key, is_int, ival, sval) VALUES(?1, ?2, "
                       "CASE WHEN ?3 GLOB '*[^0-9eE+.-]*' THEN ?3 ELSE ?3 + 0 END, ?3)",
                       -1, &st, nullptr);
    if (!st) return;
    sqlite3_bind_text(st, 1, key.data(), static_cast<int>(key.size()), SQLITE_TRANSIENT);
    sqlite3_bind_int(st, 2, isInt);
    sqlite3_bind_text(st, 3, value.data(), static_cast<int>(value.size()), SQLITE_TRANSIENT);
    sqlite3_step(st);
    sqlite3_finalize(st);
}
}  // namespace

extern "C" int LLVMFuzzerTestOneInput(const std::uint8_t* data, std::size_t size) {
    const std::string file = (fuzz_support::Scratch() / "prefs.db").string();
    std::remove(file.c_str());
    std::vector<std::string> keys;
    {
        sqlite3* db = nullptr;
        if (sqlite3_open(file.c_str(), &db) != SQLITE_OK) std::abort();
        sqlite3_exec(db,
                     "PRAGMA synchronous=OFF; CREATE TABLE prefs (key TEXT PRIMARY KEY NOT NULL, is_int INTEGER NOT "
                     "NULL, ival INTEGER, sval TEXT)",
                     nullptr, nullptr, nullptr);
        std::istringstream lines(fuzz_support::Text(data, size));
        std::string line;
        while (std::getline(lines, line) && keys.size() < 16) {
            auto tab = line.find('\t');
            if (tab == std::string::npos) continue;
            std::string key = line.substr(0, tab);
            Insert(db, key, line.substr(tab + 1), key.empty() || key[0] != '$');
            keys.push_back(key);
        }
        sqlite3_close(db);
    }

    eng::Engine engine;
    eng::PreferenceStore& store = engine.prefs();
    if (!store.Open(file)) return 0;
    for (const std::string& key : keys) {
        int before = store.GetInt(key, 0);
        for (int amount : {1, INT_MAX, INT_MIN, -1}) {
            long long expected = static_cast<long long>(store.GetInt(key, 0)) + amount;
            expected = expected > INT_MAX ? INT_MAX : expected < INT_MIN ? INT_MIN : expected;
            if (store.AddInt(key, amount) != expected || store.GetInt(key) != expected) __builtin_trap();
        }
        store.SetInt(key, before);
        store.GetString(key, "");
    }
    store.Close();
    // What was written reads back the same.
    eng::PreferenceStore again;
    if (again.Open(file))
        for (const std::string& key : keys)
            if (store.HasKey(key) != again.HasKey(key) || store.GetInt(key, 7) != again.GetInt(key, 7)) __builtin_trap();
    return 0;
}
