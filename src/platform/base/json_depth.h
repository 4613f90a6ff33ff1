// A depth limit for JSON that comes from outside the program: scene, template and
// asset files, the build list, the settings file, input scripts, and answers from
// servers. The readers that walk a parsed document (the scene builder, the field
// binders, printing) recurse once per level, so a file nested thousands of levels
// deep would run them out of stack. The text is measured before it is parsed.
#pragma once

#include <string>
#include <string_view>

#include <nlohmann/json.hpp>

namespace eng {

// Our own files nest about a dozen levels; nothing we read needs more than this.
constexpr int kMaxJsonDepth = 64;

// How deeply objects and arrays nest in `text` (0 for a bare value), counting
// brackets outside strings. Stops counting once past `stopAt`.
int JsonNestingDepth(std::string_view text, int stopAt = kMaxJsonDepth);

// False, with a message such as "nested deeper than 64 levels", when `text` is too deep.
bool CheckJsonDepth(std::string_view text, std::string& problem, int limit = kMaxJsonDepth);

// Parses outside text: the depth check, then the parser. On failure returns false
// with a short message ("not valid JSON (...)" or the depth one); `out` is untouched.
bool ParseOutsideJson(std::string_view text, nlohmann::json& out, std::string& problem, int limit = kMaxJsonDepth);

// The same reader for callers that only need to know whether it read: the document,
// or a discarded value (is_discarded()) for text that is too deep or not JSON.
nlohmann::json ReadOutsideJson(std::string_view text, int limit = kMaxJsonDepth);

// This file is the only place that calls the library's parser (scripts/check_layers
// holds everything else to the two readers above).

}  // namespace eng
