/*
 * Declares the registration entry point; the forward declaration spares includers the registry
 * header.
 */
#pragma once

namespace eng {
class ComponentRegistry;
}

namespace progression {
void RegisterProgressionComponents(eng::ComponentRegistry& r);
}
