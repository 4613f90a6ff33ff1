// Any bytes as a scene file: a load either works or fails with a message, never crashes.
#include <cstddef>
#include <cstdint>
#include <string>

#include "app/register.h"
#include "platform/engine.h"
#include "platform/log.h"
#include "platform/registry.h"
#include "platform/scene_data.h"

extern "C" int LLVMFuzzerTestOneInput(const std::uint8_t* data, std::size_t size) {
    eng::Log::SetEcho(false);
    eng::Engine engine;
    app::RegisterAll(engine.registry());
    nlohmann::json doc = nlohmann::json::parse(std::string(reinterpret_cast<const char*>(data), size), nullptr, false);
    if (doc.is_discarded()) return 0;
    try {
        eng::BuiltTree tree = eng::BuildScene(engine, doc, "fuzz.json", 1);
    } catch (const eng::LoadError&) {
    }
    return 0;
}
