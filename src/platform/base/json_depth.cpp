/*
 * Measures nesting with a flat scan of the text, so the check itself needs no recursion, and
 * parses only what passes. ParseOutsideJson runs check and parser in that order; ReadOutsideJson
 * wraps it and drops the message.
 */
#include "platform/base/json_depth.h"

namespace eng {

int JsonNestingDepth(std::string_view text, int stopAt) {
    int depth = 0, deepest = 0;
    bool inString = false;
    for (std::size_t i = 0; i < text.size(); ++i) {
        char c = text[i];
        if (inString) {
            if (c == '\\')
                ++i;  // whatever is escaped, it cannot end the string
            else if (c == '"')
                inString = false;
            continue;
        }
        if (c == '"') {
            inString = true;
        } else if (c == '{' || c == '[') {
            if (++depth > deepest) {
                deepest = depth;
                // Already too deep, so the rest is not scanned: with a limit of 64 the answer is
                // 65 however deep the text goes.
                if (deepest > stopAt) return deepest;
            }
        } else if ((c == '}' || c == ']') && depth > 0) {
            --depth;
        }
    }
    return deepest;
}

bool CheckJsonDepth(std::string_view text, std::string& problem, int limit) {
    if (JsonNestingDepth(text, limit) <= limit) return true;
    problem = "nested deeper than " + std::to_string(limit) + " levels";
    return false;
}

bool ParseOutsideJson(std::string_view text, nlohmann::json& out, std::string& problem, int limit) {
    if (!CheckJsonDepth(text, problem, limit)) return false;
    // Exceptions are off here; bad text yields a discarded value.
    nlohmann::json doc = nlohmann::json::parse(text, nullptr, false);
    if (doc.is_discarded()) {
        // Parse again with exceptions for a message with the position.
        try {
            nlohmann::json again = nlohmann::json::parse(text);
        } catch (const nlohmann::json::exception& e) {  // a syntax error, or a number beyond any double
            problem = "not valid JSON (" + std::string(e.what()) + ")";
            return false;
        }
        problem = "not valid JSON";
        return false;
    }
    out = std::move(doc);
    return true;
}

nlohmann::json ReadOutsideJson(std::string_view text, int limit) {
    nlohmann::json doc;
    std::string problem;
    if (!ParseOutsideJson(text, doc, problem, limit)) return nlohmann::json(nlohmann::json::value_t::discarded);
    return doc;
}

}  // namespace eng
