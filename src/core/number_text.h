// Number formats shared by the files, the window and the command line. One place for each rule.
#pragma once

#include <cstdint>
#include <string>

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

}  // namespace qvr
