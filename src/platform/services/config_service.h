// The remote-configuration service: defaults, a fetch of a JSON document (an
// object of key to value) from an HTTPS address the build names (or from the
// local stand-in of the service when it names none), the fetch
// information and activation. The values last activated are kept in the
// preference store, so a start without network has them. Every completion runs
// on the main thread.
#pragma once

#include <functional>
#include <map>
#include <memory>
#include <string>

#include "platform/device/clock.h"
#include "platform/core/engine.h"

namespace eng {

enum class DependencyStatus { Available, UnavailableMissing, UnavailableInvalid };
// "Available" (an https address, or none: the local stand-in serves), "UnavailableMissing",
// "UnavailableInvalid" (an address that is not https)
const char* DependencyStatusName(DependencyStatus s);

enum class LastFetchStatus { Success, Failure, Pending };
const char* LastFetchStatusName(LastFetchStatus s);

struct FetchInfo {
    LastFetchStatus lastFetchStatus = LastFetchStatus::Pending;
    UtcDateTime fetchTime;  // of the last successful fetch; the epoch before any
    std::string error;      // why the last fetch failed
};

// What an asynchronous operation hands its continuation.
struct AsyncTask {
    std::string name;
    bool isCompleted = true;
    bool isFaulted = false;
    std::string Status() const { return !isCompleted ? "Running" : isFaulted ? "Faulted" : "RanToCompletion"; }
};

class RemoteConfig : public EngineExtension {
public:
    explicit RemoteConfig(Engine& engine);
    ~RemoteConfig() override;

    // Where the document lives and how it is fetched; loads the cached values.
    void Configure(std::string url, std::string caBundle, double totalTimeout);

    void CheckAndFixDependencies(std::function<void(DependencyStatus)> done);
    // Each value is JSON text ("false", "\"text\"", "3").
    void SetDefaults(std::map<std::string, std::string> defaults, std::function<void(const AsyncTask&)> done);
    // A fetch younger than `cacheExpirySeconds` is not repeated; 0 always asks the server.
    void Fetch(double cacheExpirySeconds, std::function<void(const AsyncTask&)> done);
    const FetchInfo& Info() const;
    // Makes the fetched values the active ones and keeps them; `done` gets whether they changed.
    void Activate(std::function<void(bool changed)> done);

    // The active value (else the default) as JSON text; "" when there is none.
    std::string GetValue(const std::string& key) const;
    std::string GetString(const std::string& key) const;
    bool GetBool(const std::string& key) const;

    // Reads a document; false with the reason for anything but a JSON object.
    static bool ParseDocument(const std::string& text, std::map<std::string, std::string>& values, std::string& error);

private:
    struct Impl;
    Engine& engine_;
    std::unique_ptr<Impl> impl_;
};

}  // namespace eng
