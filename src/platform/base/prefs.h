// The persistent key-value store: integer and string entries in one SQLite file.
// Outside a frame every write is its own committed transaction; the writes of one
// frame (between `BeginFrame` and `EndFrame`, which the engine calls) go in as one
// transaction committed as the frame ends. The file keeps a write-ahead log, so a
// kill at any moment leaves it readable with every frame committed before it.
//
// The values are read once when the store opens and kept in memory; reads never
// touch the file. A write goes to the file at once when it can. When another
// program holds the file (busy), the write waits in memory, is tried again on
// later frames (`Retry`) and at the latest when the store closes, without ever
// holding up a frame. A store that is locked when it opens is not damaged: it is
// left alone for the run and its values are kept for the next one.
#pragma once

#include <map>
#include <optional>
#include <string>
#include <string_view>
#include <vector>

struct sqlite3;
struct sqlite3_stmt;

#include "platform/base/events.h"

namespace eng {

class PreferenceStore {
public:
    // Where announced writes go once they are in the file (the engine hands in its
    // event stream); none keeps them quiet.
    using Announcer = void (*)(std::string_view type, std::initializer_list<EventField> fields);
    void SetAnnouncer(Announcer announcer) { announcer_ = announcer; }

    PreferenceStore() = default;
    ~PreferenceStore();
    PreferenceStore(const PreferenceStore&) = delete;
    PreferenceStore& operator=(const PreferenceStore&) = delete;

    // Opens (or creates) the database at `path` and reads its values. A file that
    // SQLite reports as corrupt, or that is not a database, is moved aside and a
    // fresh store started. A file another program keeps locked past a short wait
    // is left untouched: this run starts with no values, keeps what it writes in
    // memory only, and false is returned, as when no store could be opened at all.
    bool Open(const std::string& path);
    // A store that lives in memory only (tests, or a failed open).
    void OpenInMemory();
    // Writes what is still waiting (waiting a little for a busy file), then closes.
    void Close();
    const std::string& path() const { return path_; }
    // Where the damaged file went, if the last Open found one.
    const std::string& movedAsidePath() const { return movedAside_; }
    // The last Open found the file locked by another program.
    bool lockedAtOpen() const { return lockedAtOpen_; }

    bool HasKey(std::string_view key) const;
    // A stored number beyond the int range reads as the nearest int (with a warning when loaded).
    int GetInt(std::string_view key, int defaultValue = 0) const;
    std::string GetString(std::string_view key, std::string_view defaultValue = "") const;
    // The write is kept in memory at once; `announce` writes a `pref` event once it is in the file.
    void SetInt(std::string_view key, int value, bool announce = false);
    void SetString(std::string_view key, std::string_view value, bool announce = false);
    void DeleteKey(std::string_view key, bool announce = false);
    void DeleteAll();
    // Adds to an integer value (a missing or text one counts as 0), stopping at the
    // ends of the int range instead of wrapping. Returns the new value.
    int AddInt(std::string_view key, int amount, bool announce = false);

    // Writes made between these two (they nest) go to the file as one transaction when the
    // outermost ends: all of them or, should the run stop first, none. Their `pref` events
    // come then, in the order the writes were made, one for each write.
    void BeginBatch() { ++batchDepth_; }
    void EndBatch();

    // Tries the waiting writes again, without waiting for a busy file; the engine calls it every frame.
    void Retry();
    // The engine's frame: writes from here on share one transaction, which EndFrame
    // commits (then tries the waiting ones again, as Retry does). A write inside the
    // frame is in that transaction, and told, as soon as it is made (or, in a batch,
    // when the batch ends).
    void BeginFrame() { inFrame_ = true; }
    void EndFrame();
    // Writes still waiting for the file.
    std::size_t pendingWrites() const { return pending_.size(); }

    // Every entry, by key (a recording keeps the store it started from).
    struct Entry {
        std::string key;
        bool isInt = false;
        long long i = 0;
        std::string s;
    };
    std::vector<Entry> Entries() const;

private:
    struct Row {
        bool isInt = true;
        long long i = 0;
        std::string s;
    };
    enum class OpKind { Set, Delete, DeleteAll };
    struct Op {
        OpKind kind;
        std::string key;
        Row row;
        bool announce;
    };
    enum class OpenState { Ready, Busy, Damaged, Failed };

    OpenState OpenFile(const std::string& path);
    void CloseFile();
    void Queue(Op op);
    // Writes every waiting change in one transaction; false while the file is busy.
    bool Commit(int waitMs);
    // Writes the waiting changes now: into the frame's transaction inside a frame, as
    // a transaction of their own outside one.
    void Flush();
    // Runs the waiting changes' statements in the open transaction; the SQLite code
    // of the first that fails.
    int Apply();
    // Gives up the frame's transaction after a write failed, saying so once.
    void Fail(int code);
    bool Busy(int code);
    void Announce(const Op& op) const;

    sqlite3* db_ = nullptr;
    std::string path_;
    std::string movedAside_;
    bool lockedAtOpen_ = false;
    bool busyReported_ = false;
    std::map<std::string, Row, std::less<>> values_;
    std::vector<Op> pending_;
    int batchDepth_ = 0;
    bool inFrame_ = false;
    bool frameTxn_ = false;  // the frame's transaction is open
    // Prepared once per open file: a statement costs more to prepare than to run.
    sqlite3_stmt* upsert_ = nullptr;
    sqlite3_stmt* erase_ = nullptr;
    sqlite3_stmt* begin_ = nullptr;   // BEGIN IMMEDIATE: taken once a frame that writes
    sqlite3_stmt* commit_ = nullptr;  // COMMIT
    int Run(sqlite3_stmt* s);
    Announcer announcer_ = nullptr;
};

}  // namespace eng
