/*
 * Answers the online calls in process: each public call raises its counter and goes through
 * Answer, which builds the response from the settings as they are at that moment and leaves the
 * waiting to HttpClient.
 */
#include "platform/services/local/online_local.h"

#include <nlohmann/json.hpp>

#include "platform/base/json_depth.h"

namespace eng::local {

LocalOnlineServices::LocalOnlineServices(Engine& engine) : engine_(engine) {}

HttpRequest LocalOnlineServices::Answer(const LocalServiceSettings& s, const std::string& what, Done onDone) {
    HttpResponse r;
    if (s.fails) {
        r.result = HttpResult::ConnectionError;
        r.error = "the local " + what + " is set to fail";
    } else {
        r.result = HttpResult::Success;
        r.status = 200;
        r.body = s.answer;
    }
    return engine_.extension<HttpClient>().AnswerLocally(std::move(r), s.delaySeconds, std::move(onDone));
}

HttpRequest LocalOnlineServices::Ping(Done onDone) {
    ++pings_;
    return Answer(partner_, "partner service", std::move(onDone));
}

HttpRequest LocalOnlineServices::FetchConfig(Done onDone) {
    ++fetches_;
    return Answer(config_, "remote configuration", std::move(onDone));
}

HttpRequest LocalOnlineServices::SendBatch(const std::string& body, Done onDone) {
    ++batches_;
    LocalServiceSettings s = analytics_;
    s.answer = "{}";
    std::size_t events = 0;
    nlohmann::json doc = ReadOutsideJson(body);
    // A body of another shape counts as 0 events but is still answered.
    if (doc.is_object() && doc.contains("events") && doc["events"].is_array()) events = doc["events"].size();
    return Answer(s, "analytics collector",
                  [this, events, ok = !s.fails, onDone = std::move(onDone)](const HttpResponse& r) {
                      // Added when the answer arrives, with the outcome fixed at the call: three
                      // events add 3 on success and nothing on failure, while batches_ has already
                      // risen.
                      if (ok) eventsTaken_ += events;
                      if (onDone) onDone(r);
                  });
}

}  // namespace eng::local
