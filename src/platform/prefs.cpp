/*
 * Keeps integer and string preferences in a single SQLite table, reached through the one
 * connection in db_. Opening a store checks the file, sets a damaged one aside for a fresh one,
 * and falls back to a database in memory when no file can be used, so reads and writes carry on
 * but their values end with the connection. The getters share Read and the setters share Write. A
 * write made before Open lands in a memory store, which Open then closes and drops. The Prefs
 * functions forward to the current engine's store, and those that change it emit a "pref" event
 * afterwards.
 */
#include "platform/prefs.h"

#include <sqlite3.h>

#include <filesystem>
#include <system_error>

#include "platform/engine.h"
#include "platform/events.h"
#include "platform/log.h"

namespace eng {
namespace fs = std::filesystem;

namespace {
// One row holds either type: is_int tells which of ival and sval carries the value, and Write
// leaves the other null. The primary key on key is what the upsert in Write relies on.
constexpr const char* kSchema =
    "CREATE TABLE IF NOT EXISTS prefs (key TEXT PRIMARY KEY NOT NULL, is_int INTEGER NOT NULL, "
    "ival INTEGER, sval TEXT)";

// Owns a prepared statement for one scope. If preparing fails, s stays null, which the bool
// conversion reports and sqlite3_finalize accepts.
struct Stmt {
    sqlite3_stmt* s = nullptr;
    Stmt(sqlite3* db, const char* sql) { sqlite3_prepare_v2(db, sql, -1, &s, nullptr); }
    ~Stmt() { sqlite3_finalize(s); }
    explicit operator bool() const { return s != nullptr; }
};

// Counts up to the first free name, so earlier damaged copies are kept: with "p.damaged-1"
// present, "p" gives "p.damaged-2".
std::string AsideName(const std::string& path) {
    for (int n = 1;; ++n) {
        std::string candidate = path + ".damaged-" + std::to_string(n);
        std::error_code ec;
        if (!fs::exists(candidate, ec)) return candidate;
    }
}
}  // namespace

PreferenceStore::~PreferenceStore() { Close(); }

void PreferenceStore::Close() {
    if (db_) sqlite3_close(db_);
    db_ = nullptr;
}

bool PreferenceStore::Exec(const char* sql) {
    char* err = nullptr;
    int rc = sqlite3_exec(db_, sql, nullptr, nullptr, &err);
    if (err) sqlite3_free(err);
    return rc == SQLITE_OK;
}

bool PreferenceStore::OpenFile(const std::string& path, bool create) {
    int flags = SQLITE_OPEN_READWRITE | (create ? SQLITE_OPEN_CREATE : 0);
    // SQLite usually hands back a handle even when opening fails, so the failure path still has to
    // close it.
    if (sqlite3_open_v2(path.c_str(), &db_, flags, nullptr) != SQLITE_OK) {
        Close();
        return false;
    }
    // Set before the first statements, so that they too wait up to 2000 ms for another
    // connection's lock instead of failing at once.
    sqlite3_busy_timeout(db_, 2000);
    // FULL sync with a rollback journal: a committed write survives a kill or power cut.
    if (!Exec("PRAGMA synchronous=FULL") || !Exec(kSchema)) {
        Close();
        return false;
    }
    // Opening alone doesn't read the whole file. quick_check walks it and gives a single row "ok"
    // when it finds no damage.
    Stmt check(db_, "PRAGMA quick_check");
    bool ok = check && sqlite3_step(check.s) == SQLITE_ROW &&
              std::string_view(reinterpret_cast<const char*>(sqlite3_column_text(check.s, 0))) == "ok";
    if (!ok) {
        Close();
        return false;
    }
    return true;
}

// Returns true whenever a file backs the store, even a fresh one that replaced a damaged one;
// movedAside_ is then non-empty. False means the values live in memory only.
bool PreferenceStore::Open(const std::string& path) {
    Close();
    path_ = path;
    movedAside_.clear();
    std::error_code ec;
    fs::path parent = fs::path(path).parent_path();
    if (!parent.empty()) fs::create_directories(parent, ec);

    // Must be asked before OpenFile, which creates a missing file; only a file that was already
    // there is moved aside.
    bool existed = fs::exists(path, ec);
    if (OpenFile(path, true)) return true;
    if (existed) {
        // Never write over a damaged store: keep it for whoever wants to look at it.
        movedAside_ = AsideName(path);
        fs::rename(path, movedAside_, ec);
        if (ec) {
            Log::Error("preference store " + path + " is damaged and could not be moved aside: " + ec.message());
            OpenInMemory();
            return false;
        }
        // The side files belong to the old database: a journal left behind could be replayed into
        // the fresh one. Often none exist, so errors here are ignored.
        for (const char* suffix : {"-journal", "-wal", "-shm"}) fs::rename(path + suffix, movedAside_ + suffix, ec);
        Log::Error("preference store " + path + " was damaged; moved it to " + movedAside_ +
                   " and started a fresh store");
        if (OpenFile(path, true)) return true;
    }
    Log::Error("could not open the preference store at " + path + "; values will not be kept");
    OpenInMemory();
    return false;
}

void PreferenceStore::OpenInMemory() {
    Close();
    sqlite3_open(":memory:", &db_);
    Exec(kSchema);
}

// Gives nullopt both for a missing key and for a failed query, so callers fall back to their
// defaults in either case.
std::optional<PreferenceStore::Row> PreferenceStore::Read(std::string_view key) const {
    if (!db_) return std::nullopt;
    Stmt st(db_, "SELECT is_int, ival, sval FROM prefs WHERE key = ?1");
    if (!st) return std::nullopt;
    sqlite3_bind_text(st.s, 1, key.data(), static_cast<int>(key.size()), SQLITE_TRANSIENT);
    if (sqlite3_step(st.s) != SQLITE_ROW) return std::nullopt;
    Row r;
    r.isInt = sqlite3_column_int(st.s, 0) != 0;
    r.i = sqlite3_column_int64(st.s, 1);
    const unsigned char* txt = sqlite3_column_text(st.s, 2);
    // The byte count is taken after the text call, so it matches the UTF-8 form and keeps any
    // embedded zero bytes.
    if (txt) r.s.assign(reinterpret_cast<const char*>(txt), static_cast<std::size_t>(sqlite3_column_bytes(st.s, 2)));
    return r;
}

std::vector<PreferenceStore::Entry> PreferenceStore::Entries() const {
    std::vector<Entry> out;
    if (!db_) return out;
    Stmt st(db_, "SELECT key, is_int, ival, sval FROM prefs ORDER BY key");
    if (!st) return out;
    while (sqlite3_step(st.s) == SQLITE_ROW) {
        Entry e;
        const unsigned char* k = sqlite3_column_text(st.s, 0);
        if (k) e.key.assign(reinterpret_cast<const char*>(k), static_cast<std::size_t>(sqlite3_column_bytes(st.s, 0)));
        e.isInt = sqlite3_column_int(st.s, 1) != 0;
        e.i = sqlite3_column_int64(st.s, 2);
        const unsigned char* txt = sqlite3_column_text(st.s, 3);
        if (txt) e.s.assign(reinterpret_cast<const char*>(txt), static_cast<std::size_t>(sqlite3_column_bytes(st.s, 3)));
        out.push_back(std::move(e));
    }
    return out;
}

// Failures are logged, not returned to the caller.
void PreferenceStore::Write(std::string_view key, bool isInt, long long i, std::string_view s) {
    if (!db_) OpenInMemory();
    // The update replaces all three value columns, so a key can change type: SetInt("a", 3) then
    // SetString("a", "x") leaves is_int 0, ival null and sval "x".
    Stmt st(db_, "INSERT INTO prefs(key, is_int, ival, sval) VALUES(?1, ?2, ?3, ?4) "
                 "ON CONFLICT(key) DO UPDATE SET is_int = excluded.is_int, ival = excluded.ival, sval = excluded.sval");
    if (!st) {
        Log::Error(std::string("preference write failed: ") + sqlite3_errmsg(db_));
        return;
    }
    sqlite3_bind_text(st.s, 1, key.data(), static_cast<int>(key.size()), SQLITE_TRANSIENT);
    sqlite3_bind_int(st.s, 2, isInt ? 1 : 0);
    if (isInt) {
        sqlite3_bind_int64(st.s, 3, i);
        sqlite3_bind_null(st.s, 4);
    } else {
        sqlite3_bind_null(st.s, 3);
        sqlite3_bind_text(st.s, 4, s.data(), static_cast<int>(s.size()), SQLITE_TRANSIENT);
    }
    // Autocommit: the statement is its own transaction, on disk when step returns.
    if (sqlite3_step(st.s) != SQLITE_DONE) Log::Error(std::string("preference write failed: ") + sqlite3_errmsg(db_));
}

bool PreferenceStore::HasKey(std::string_view key) const { return Read(key).has_value(); }

// No conversion between types: a key stored as the string "12" yields defaultValue here, just as
// GetString does for a stored integer.
int PreferenceStore::GetInt(std::string_view key, int defaultValue) const {
    auto r = Read(key);
    if (!r || !r->isInt) return defaultValue;
    return static_cast<int>(r->i);
}

std::string PreferenceStore::GetString(std::string_view key, std::string_view defaultValue) const {
    auto r = Read(key);
    if (!r || r->isInt) return std::string(defaultValue);
    return r->s;
}

void PreferenceStore::SetInt(std::string_view key, int value) { Write(key, true, value, {}); }
void PreferenceStore::SetString(std::string_view key, std::string_view value) { Write(key, false, 0, value); }

void PreferenceStore::DeleteKey(std::string_view key) {
    if (!db_) return;
    Stmt st(db_, "DELETE FROM prefs WHERE key = ?1");
    sqlite3_bind_text(st.s, 1, key.data(), static_cast<int>(key.size()), SQLITE_TRANSIENT);
    sqlite3_step(st.s);
}

void PreferenceStore::DeleteAll() {
    if (db_) Exec("DELETE FROM prefs");
}

namespace Prefs {
bool HasKey(std::string_view key) { return Engine::Current().prefs().HasKey(key); }
int GetInt(std::string_view key, int defaultValue) { return Engine::Current().prefs().GetInt(key, defaultValue); }
std::string GetString(std::string_view key, std::string_view defaultValue) {
    return Engine::Current().prefs().GetString(key, defaultValue);
}
// The store is updated first, so a listener that reads the key during the event goes to the store
// after the write.
void SetInt(std::string_view key, int value) {
    Engine::Current().prefs().SetInt(key, value);
    Events::Emit("pref", {{"key", std::string(key)}, {"int", value}});
}
void SetString(std::string_view key, std::string_view value) {
    Engine::Current().prefs().SetString(key, value);
    Events::Emit("pref", {{"key", std::string(key)}, {"string", std::string(value)}});
}
void DeleteKey(std::string_view key) {
    Engine::Current().prefs().DeleteKey(key);
    Events::Emit("pref", {{"key", std::string(key)}, {"deleted", true}});
}
}  // namespace Prefs

}  // namespace eng
