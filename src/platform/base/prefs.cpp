#include "platform/base/prefs.h"

#include <sqlite3.h>

#include <algorithm>
#include <climits>
#include <cmath>
#include <cstdio>
#include <filesystem>
#include <system_error>

#include "platform/base/events.h"
#include "platform/base/log.h"

namespace eng {
namespace fs = std::filesystem;

namespace {
constexpr const char* kSchema =
    "CREATE TABLE IF NOT EXISTS prefs (key TEXT PRIMARY KEY NOT NULL, is_int INTEGER NOT NULL, "
    "ival INTEGER, sval TEXT)";
// How long opening waits for another program to let go of the file.
constexpr int kOpenWaitMs = 1000;
// How long closing waits to get the last writes in.
constexpr int kCloseWaitMs = 2000;

struct Stmt {
    sqlite3_stmt* s = nullptr;
    Stmt(sqlite3* db, const char* sql) { sqlite3_prepare_v2(db, sql, -1, &s, nullptr); }
    ~Stmt() { sqlite3_finalize(s); }
    explicit operator bool() const { return s != nullptr; }
};

bool IsBusy(int rc) { return (rc & 0xff) == SQLITE_BUSY || (rc & 0xff) == SQLITE_LOCKED; }
bool IsDamage(int rc) { return (rc & 0xff) == SQLITE_CORRUPT || (rc & 0xff) == SQLITE_NOTADB; }

std::string AsideName(const std::string& path) {
    for (int n = 1;; ++n) {
        std::string candidate = path + ".damaged-" + std::to_string(n);
        std::error_code ec;
        if (!fs::exists(candidate, ec)) return candidate;
    }
}

int ClampToInt(long long v) { return static_cast<int>(std::clamp<long long>(v, INT_MIN, INT_MAX)); }

void Bind(sqlite3_stmt* s, int index, std::string_view text) {
    sqlite3_bind_text(s, index, text.data(), static_cast<int>(text.size()), SQLITE_TRANSIENT);
}
}  // namespace

PreferenceStore::~PreferenceStore() { Close(); }

// One prepared statement run to its end, with sqlite3_exec's answer.
int PreferenceStore::Run(sqlite3_stmt* s) {
    int rc = sqlite3_step(s);
    sqlite3_reset(s);
    return rc == SQLITE_DONE || rc == SQLITE_ROW ? SQLITE_OK : rc;
}

void PreferenceStore::CloseFile() {
    sqlite3_finalize(upsert_);
    sqlite3_finalize(erase_);
    sqlite3_finalize(begin_);
    sqlite3_finalize(commit_);
    upsert_ = erase_ = begin_ = commit_ = nullptr;
    frameTxn_ = false;
    if (db_) sqlite3_close(db_);
    db_ = nullptr;
}

void PreferenceStore::Close() {
    if (db_ && frameTxn_) {
        // The frame the run stopped in: its writes go in with the rest.
        sqlite3_busy_timeout(db_, kCloseWaitMs);
        int rc = batchDepth_ == 0 ? Apply() : SQLITE_OK;
        if (rc == SQLITE_OK) {
            if (batchDepth_ == 0) {
                std::vector<Op> done = std::move(pending_);
                pending_.clear();
                for (const Op& op : done) Announce(op);
            }
            rc = Run(commit_);
        }
        if (rc != SQLITE_OK) {
            sqlite3_exec(db_, "ROLLBACK", nullptr, nullptr, nullptr);
            Log::Error("preference store " + path_ + " could not save the last frame's changes: " + sqlite3_errstr(rc));
        }
        frameTxn_ = false;
    }
    if (db_ && !pending_.empty() && !Commit(kCloseWaitMs))
        Log::Error("preference store " + path_ + " stayed busy; " + std::to_string(pending_.size()) +
                   " change(s) of this run were not saved");
    pending_.clear();
    CloseFile();
}

PreferenceStore::OpenState PreferenceStore::OpenFile(const std::string& path) {
    int flags = SQLITE_OPEN_READWRITE | SQLITE_OPEN_CREATE;
    int rc = sqlite3_open_v2(path.c_str(), &db_, flags, nullptr);
    auto done = [&](OpenState s) {
        if (s != OpenState::Ready) CloseFile();
        return s;
    };
    auto failed = [&](int code) {
        return done(IsBusy(code) ? OpenState::Busy : IsDamage(code) ? OpenState::Damaged : OpenState::Failed);
    };
    if (rc != SQLITE_OK) return failed(rc);
    sqlite3_extended_result_codes(db_, 0);
    sqlite3_busy_timeout(db_, kOpenWaitMs);
    // A write-ahead log: a commit is one append, readable after a kill at any moment, and
    // the file stays whole through a power cut (which may take the last moments' commits).
    // Syncing every commit to the disk would cost more than the rest of a frame. Where
    // the log cannot be had (a file system without shared memory), the rollback journal
    // stays, synced in full.
    if ((rc = sqlite3_exec(db_, "PRAGMA journal_mode=WAL", nullptr, nullptr, nullptr)) != SQLITE_OK) return failed(rc);
    {
        Stmt mode(db_, "PRAGMA journal_mode");
        bool wal = mode && sqlite3_step(mode.s) == SQLITE_ROW && sqlite3_column_text(mode.s, 0) &&
                   std::string_view(reinterpret_cast<const char*>(sqlite3_column_text(mode.s, 0))) == "wal";
        const char* sync = wal ? "PRAGMA synchronous=NORMAL" : "PRAGMA synchronous=FULL";
        if ((rc = sqlite3_exec(db_, sync, nullptr, nullptr, nullptr)) != SQLITE_OK) return failed(rc);
    }
    if ((rc = sqlite3_exec(db_, kSchema, nullptr, nullptr, nullptr)) != SQLITE_OK) return failed(rc);
    if (sqlite3_prepare_v2(db_,
                           "INSERT INTO prefs(key, is_int, ival, sval) VALUES(?1, ?2, ?3, ?4) ON CONFLICT(key) DO "
                           "UPDATE SET is_int = excluded.is_int, ival = excluded.ival, sval = excluded.sval",
                           -1, &upsert_, nullptr) != SQLITE_OK ||
        sqlite3_prepare_v2(db_, "DELETE FROM prefs WHERE key = ?1", -1, &erase_, nullptr) != SQLITE_OK ||
        sqlite3_prepare_v2(db_, "BEGIN IMMEDIATE", -1, &begin_, nullptr) != SQLITE_OK ||
        sqlite3_prepare_v2(db_, "COMMIT", -1, &commit_, nullptr) != SQLITE_OK)
        return failed(sqlite3_errcode(db_));
    {
        Stmt check(db_, "PRAGMA quick_check");
        if (!check) return failed(sqlite3_errcode(db_));
        rc = sqlite3_step(check.s);
        if (rc != SQLITE_ROW) return failed(rc);
        const unsigned char* verdict = sqlite3_column_text(check.s, 0);
        if (!verdict || std::string_view(reinterpret_cast<const char*>(verdict)) != "ok") return done(OpenState::Damaged);
    }
    std::map<std::string, Row, std::less<>> loaded;
    {
        Stmt all(db_, "SELECT key, is_int, ival, sval FROM prefs");
        if (!all) return failed(sqlite3_errcode(db_));
        while ((rc = sqlite3_step(all.s)) == SQLITE_ROW) {
            const unsigned char* k = sqlite3_column_text(all.s, 0);
            std::string key(k ? reinterpret_cast<const char*>(k) : "",
                            static_cast<std::size_t>(sqlite3_column_bytes(all.s, 0)));
            Row r;
            r.isInt = sqlite3_column_int(all.s, 1) != 0;
            if (r.isInt) {
                // Our own rows hold a 64-bit integer; anything else is read as the nearest one.
                int type = sqlite3_column_type(all.s, 2);
                std::string held;
                if (type == SQLITE_FLOAT) {
                    double d = sqlite3_column_double(all.s, 2);
                    r.i = std::isnan(d) ? 0 : static_cast<long long>(std::clamp(d, -9.2e18, 9.2e18));
                    char buf[32];
                    std::snprintf(buf, sizeof buf, "%g", d);
                    held = buf;
                } else {
                    r.i = sqlite3_column_int64(all.s, 2);
                    held = std::to_string(r.i);
                }
                if (type != SQLITE_INTEGER && type != SQLITE_FLOAT)
                    Log::Warning("preference \"" + key + "\" holds no number; reading it as " + std::to_string(r.i));
                else if (r.i != ClampToInt(r.i) || (type == SQLITE_FLOAT && held != std::to_string(r.i)))
                    Log::Warning("preference \"" + key + "\" holds " + held +
                                 ", beyond the range of whole numbers; reading it as " +
                                 std::to_string(ClampToInt(r.i)));
            } else {
                const unsigned char* txt = sqlite3_column_text(all.s, 3);
                if (txt)
                    r.s.assign(reinterpret_cast<const char*>(txt),
                               static_cast<std::size_t>(sqlite3_column_bytes(all.s, 3)));
            }
            loaded[std::move(key)] = std::move(r);
        }
        if (rc != SQLITE_DONE) return failed(rc);
    }
    values_ = std::move(loaded);
    // From here on nothing waits on the file: a busy write stays pending instead.
    sqlite3_busy_timeout(db_, 0);
    return OpenState::Ready;
}

bool PreferenceStore::Open(const std::string& path) {
    Close();
    values_.clear();
    path_ = path;
    movedAside_.clear();
    lockedAtOpen_ = busyReported_ = false;
    std::error_code ec;
    fs::path parent = fs::path(path).parent_path();
    if (!parent.empty()) fs::create_directories(parent, ec);

    bool existed = fs::exists(path, ec);
    OpenState state = OpenFile(path);
    if (state == OpenState::Ready) return true;
    if (state == OpenState::Busy) {
        // Being held is not damage: the file and its values stay for the next run.
        lockedAtOpen_ = true;
        Log::Error("preference store " + path + " is locked by another program; starting without its values, and "
                   "this run's changes will not be saved");
        OpenInMemory();
        return false;
    }
    if (state == OpenState::Damaged && existed) {
        // Never write over a damaged store: keep it for whoever wants to look at it.
        movedAside_ = AsideName(path);
        fs::rename(path, movedAside_, ec);
        if (ec) {
            Log::Error("preference store " + path + " is damaged and could not be moved aside: " + ec.message());
            movedAside_.clear();
            OpenInMemory();
            return false;
        }
        for (const char* suffix : {"-journal", "-wal", "-shm"}) fs::rename(path + suffix, movedAside_ + suffix, ec);
        Log::Error("preference store " + path + " was damaged; moved it to " + movedAside_ +
                   " and started a fresh store");
        if (OpenFile(path) == OpenState::Ready) return true;
    }
    Log::Error("could not open the preference store at " + path + "; values will not be kept");
    OpenInMemory();
    return false;
}

void PreferenceStore::OpenInMemory() {
    pending_.clear();
    CloseFile();
    values_.clear();
}

void PreferenceStore::Announce(const Op& op) const {
    if (!op.announce || !announcer_) return;
    if (op.kind == OpKind::Delete)
        announcer_("pref", {{"key", op.key}, {"deleted", true}});
    else if (op.row.isInt)
        announcer_("pref", {{"key", op.key}, {"int", ClampToInt(op.row.i)}});
    else
        announcer_("pref", {{"key", op.key}, {"string", op.row.s}});
}

std::vector<PreferenceStore::Entry> PreferenceStore::Entries() const {
    // What this run sees, in key order: the values read at open with every change since.
    std::vector<Entry> out;
    out.reserve(values_.size());
    for (const auto& [key, row] : values_) out.push_back({key, row.isInt, row.i, row.s});
    return out;
}

void PreferenceStore::Queue(Op op) {
    if (!db_) {
        Announce(op);  // in memory, it is as kept as it will be
        return;
    }
    if (batchDepth_ > 0) {
        // Every write of a batch is kept, and heard, in turn.
        pending_.push_back(std::move(op));
        return;
    }
    // Only the last change of a key matters; a clear makes every earlier change moot.
    if (op.kind == OpKind::DeleteAll)
        pending_.clear();
    else
        pending_.erase(std::remove_if(pending_.begin(), pending_.end(), [&](const Op& o) { return o.key == op.key; }),
                       pending_.end());
    pending_.push_back(std::move(op));
    Flush();
}

bool PreferenceStore::Busy(int code) {
    if (!IsBusy(code)) return false;
    if (!busyReported_)
        Log::Warning("preference store " + path_ + " is busy; keeping " + std::to_string(pending_.size()) +
                     " change(s) until it is free");
    busyReported_ = true;
    return true;
}

void PreferenceStore::Fail(int code) {
    // Not a lock that will pass (a full disk, a read-only file): say so once and drop them.
    Log::Error(std::string("preference write failed: ") + sqlite3_errstr(code) + "; " +
               std::to_string(pending_.size()) + " change(s) kept for this run only");
    pending_.clear();
}

int PreferenceStore::Apply() {
    for (const Op& op : pending_) {
        int rc = SQLITE_OK;
        if (op.kind == OpKind::DeleteAll) {
            rc = sqlite3_exec(db_, "DELETE FROM prefs", nullptr, nullptr, nullptr);
        } else if (op.kind == OpKind::Delete) {
            sqlite3_reset(erase_);
            Bind(erase_, 1, op.key);
            rc = sqlite3_step(erase_) == SQLITE_DONE ? SQLITE_OK : sqlite3_errcode(db_);
            sqlite3_reset(erase_);
        } else {
            sqlite3_reset(upsert_);
            Bind(upsert_, 1, op.key);
            sqlite3_bind_int(upsert_, 2, op.row.isInt ? 1 : 0);
            if (op.row.isInt) {
                sqlite3_bind_int64(upsert_, 3, op.row.i);
                sqlite3_bind_null(upsert_, 4);
            } else {
                sqlite3_bind_null(upsert_, 3);
                Bind(upsert_, 4, op.row.s);
            }
            rc = sqlite3_step(upsert_) == SQLITE_DONE ? SQLITE_OK : sqlite3_errcode(db_);
            sqlite3_reset(upsert_);
        }
        if (rc != SQLITE_OK) return rc;
    }
    return SQLITE_OK;
}

bool PreferenceStore::Commit(int waitMs) {
    if (!db_ || pending_.empty()) return true;
    sqlite3_busy_timeout(db_, waitMs);
    int rc = Run(begin_);
    auto finish = [&](bool committed) {
        sqlite3_busy_timeout(db_, 0);
        return committed;
    };
    auto stop = [&](int code) {
        sqlite3_exec(db_, "ROLLBACK", nullptr, nullptr, nullptr);
        if (!Busy(code)) Fail(code);
        return finish(false);
    };
    if (rc != SQLITE_OK) return stop(rc);  // nothing begun; the rollback is a no-op
    if ((rc = Apply()) != SQLITE_OK) return stop(rc);
    rc = Run(commit_);
    if (rc != SQLITE_OK) return stop(rc);
    if (busyReported_) Log::Info("preference store " + path_ + " is free again; the waiting changes are saved");
    busyReported_ = false;
    std::vector<Op> done = std::move(pending_);
    pending_.clear();
    for (const Op& op : done) Announce(op);
    return finish(true);
}

void PreferenceStore::Flush() {
    if (!db_ || pending_.empty()) return;
    if (!inFrame_ && !frameTxn_) {
        Commit(0);
        return;
    }
    if (!frameTxn_) {
        // The frame's first write takes the file for the rest of the frame; a busy file
        // leaves it waiting, as any write outside a frame would.
        int rc = Run(begin_);
        if (rc != SQLITE_OK) {
            if (!Busy(rc)) Fail(rc);
            return;
        }
        frameTxn_ = true;
    }
    int rc = Apply();
    if (rc != SQLITE_OK) {
        // The frame's transaction goes whole: its earlier writes stay in memory only, too.
        sqlite3_exec(db_, "ROLLBACK", nullptr, nullptr, nullptr);
        frameTxn_ = false;
        Fail(rc);
        return;
    }
    std::vector<Op> done = std::move(pending_);
    pending_.clear();
    for (const Op& op : done) Announce(op);
}

void PreferenceStore::EndFrame() {
    inFrame_ = false;
    if (db_ && frameTxn_) {
        // The frame's one commit. A file still busy for it (a reader, under a rollback
        // journal) keeps the transaction open: later writes join it, and the next frame's
        // end tries again.
        int rc = Run(commit_);
        if (rc == SQLITE_OK) {
            frameTxn_ = false;
            if (busyReported_) Log::Info("preference store " + path_ + " is free again; the waiting changes are saved");
            busyReported_ = false;
        } else if (!IsBusy(rc)) {
            sqlite3_exec(db_, "ROLLBACK", nullptr, nullptr, nullptr);
            frameTxn_ = false;
            Fail(rc);
        }
    }
    Retry();
}

void PreferenceStore::EndBatch() {
    if (batchDepth_ > 0 && --batchDepth_ == 0) Flush();
}

void PreferenceStore::Retry() {
    if (!pending_.empty() && batchDepth_ == 0) Flush();
}

bool PreferenceStore::HasKey(std::string_view key) const { return values_.find(key) != values_.end(); }

int PreferenceStore::GetInt(std::string_view key, int defaultValue) const {
    auto it = values_.find(key);
    if (it == values_.end() || !it->second.isInt) return defaultValue;
    return ClampToInt(it->second.i);
}

std::string PreferenceStore::GetString(std::string_view key, std::string_view defaultValue) const {
    auto it = values_.find(key);
    if (it == values_.end() || it->second.isInt) return std::string(defaultValue);
    return it->second.s;
}

void PreferenceStore::SetInt(std::string_view key, int value, bool announce) {
    Row r{true, value, {}};
    values_.insert_or_assign(std::string(key), r);
    Queue({OpKind::Set, std::string(key), std::move(r), announce});
}

void PreferenceStore::SetString(std::string_view key, std::string_view value, bool announce) {
    Row r{false, 0, std::string(value)};
    values_.insert_or_assign(std::string(key), r);
    Queue({OpKind::Set, std::string(key), std::move(r), announce});
}

void PreferenceStore::DeleteKey(std::string_view key, bool announce) {
    if (auto it = values_.find(key); it != values_.end()) values_.erase(it);
    Queue({OpKind::Delete, std::string(key), {}, announce});
}

void PreferenceStore::DeleteAll() {
    values_.clear();
    Queue({OpKind::DeleteAll, {}, {}, false});
}

int PreferenceStore::AddInt(std::string_view key, int amount, bool announce) {
    long long sum = static_cast<long long>(GetInt(key, 0)) + amount;
    int value = ClampToInt(sum);
    SetInt(key, value, announce);
    return value;
}

}  // namespace eng
