// Field files: a JSON object of field name -> value laid over the editor-set
// fields of one component or asset, e.g. {"sceneName": "Match", "adsTimer": 30}.
// Used for per-build overrides given on the command line.
//
// Plain values: bool, whole numbers (and enums), numbers and strings, and lists
// and groups of them, {"localAdUnits": [{"unit": "local-banner", "fillChance": 0.5}]}:
// a list takes the value's length, and each element's fields are laid over the
// element at its place (one the list did not have starts from its defaults).
// Vectors, colours, references, templates and assets stay as the scene data set them.
//
// All or nothing: an unreadable file, a value of the wrong type, a field the
// target does not have or a field of a kind above gives one message naming the
// file and the field, and leaves every field as it was.
#pragma once

#include <functional>
#include <string>

#include "platform/core/fields.h"
#include "platform/core/object.h"

namespace eng {

bool ApplyFieldFile(const std::string& file, Component& target, std::string& error);
bool ApplyFieldFile(const std::string& file, Asset& target, std::string& error);

// The same for JSON text already in memory; `origin` names it in messages.
bool ApplyFieldText(const std::string& text, const std::string& origin, Component& target, std::string& error);

}  // namespace eng
