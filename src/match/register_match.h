/*
 * Declares the match registration call; a forward declaration of the registry suffices.
 */
#pragma once

namespace eng {
class ComponentRegistry;
}

namespace match {
void RegisterMatchComponents(eng::ComponentRegistry& r);
}
