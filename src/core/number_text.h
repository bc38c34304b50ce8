// Number formats shared by the files, the window and the command line. One place for each rule.
#pragma once

#include <cstdint>
#include <optional>
#include <string>
#include <string_view>
#include <vector>

#include "core/value.h"

namespace qvr {

// Shortest text that reads back as the same double, always with a point or an exponent:
// 2.5 -> "2.5", 20.0 -> "20.0", 1.24e-08 -> "1.24e-08", 1e16 -> "1e+16", inf -> "inf".
std::string shortest_float_text(double v);

// Fixed-point text with `decimals` digits after the point, correctly rounded from the exact
// binary value (the ".3f" of the parameter tables).
std::string fixed_text(double v, int decimals);

// The YAML writer's float form: the shortest text, with ".0" put before an exponent that has
// no point (1.0e-08) and ".inf", "-.inf", ".nan" for the special values.
std::string yaml_float_text(double v);

// Upper-case hexadecimal, zero-padded to `width` digits ("06X" is hex_text(v, 6)).
std::string hex_text(std::uint64_t v, int width);

// Fixed-point text with a four-character engineering suffix ("12.30E-3 ", "250.000E-15"), so
// that a column of results lines up: 0 and anything below 1e-18 give "0"; 1e15 and above, and
// NaN, throw ValueError.
std::string engineering_format(double number, int decimals);

// The element of `lst` nearest to `value`; the earliest of equally near ones. The index form
// gives -1 for an empty list; the value form throws InvalidArgument.
int find_nearest_index_in_list(double value, const std::vector<double>& lst);
double find_nearest_value_in_list(double value, const std::vector<double>& lst);

// A value under a parameter's number format: ".0f" to ".3f" (any ".Nf") take any number, "06X"
// (any "0NX", "NX" or "X") takes an integer. Nothing when the format does not apply: no format,
// a text, a fraction under a hexadecimal format.
std::optional<std::string> format_number(const Value& v, const std::string& nb_format);

// A decimal number as a person types it: optional blanks around, a sign, digits with at most one
// point, an optional exponent. No inf, nan, hexadecimal or digit separators. Nothing otherwise.
std::optional<double> parse_number_text(std::string_view text);
// As parse_number_text, but only whole numbers without point or exponent that fit int64.
std::optional<std::int64_t> parse_integer_text(std::string_view text);

}  // namespace qvr
