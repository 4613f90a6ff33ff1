// What the local ad network shows, drawn over the UI: a shown advert fills the
// screen (a house advert made from the game's own materials) with its countdown
// and close control; a banner is a strip at the bottom. Only draws: closing and
// rewards are the network's.
#pragma once

#include "platform/backend/desktop/ui_paint.h"
#include "platform/core/engine.h"

namespace eng::desktop {

void PaintAdverts(Engine& engine, UiPainter& painter);

}  // namespace eng::desktop
