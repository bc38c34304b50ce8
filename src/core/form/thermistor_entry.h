// The rule for the thermistor numbers a user gives outside the window (the command line's
// options, the Python module's arguments), before they reach the Read tab's entries.
#pragma once

#include <optional>
#include <string>

namespace qvr {

// Why `text` is no thermistor number, or nothing when it is one. Resistances, BETA and T0 (in
// kelvins) are positive finite decimal numbers: a non-number, zero, a negative number, NaN or
// infinity makes no thermistor.
std::optional<std::string> thermistor_number_problem(const std::string& text);

}  // namespace qvr
