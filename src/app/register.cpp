#include "app/register.h"

#include "app/demo.h"
#include "platform/registry.h"

namespace app {
void RegisterAll(eng::ComponentRegistry& r) { RegisterDemoComponents(r); }
}  // namespace app
