/*
 * Accepts a text only if it parses to a finite number above zero; otherwise returns a message
 * quoting it.
 */
#include "core/form/thermistor_entry.h"

#include <cmath>

#include "core/number_text.h"

namespace qvr {

std::optional<std::string> thermistor_number_problem(const std::string& text) {
    const auto number = parse_number_text(text);
    if (number && std::isfinite(*number) && *number > 0) return std::nullopt;
    return "needs a positive number, not '" + text + "'";
}

}  // namespace qvr
