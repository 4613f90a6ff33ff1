#pragma once

namespace eng {
class ComponentRegistry;
}

namespace app {
// Every component and asset class that scene data can name.
void RegisterAll(eng::ComponentRegistry& r);
}  // namespace app
