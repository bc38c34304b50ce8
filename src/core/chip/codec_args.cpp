/*
 * Checks the arguments of the field codecs and words their refusals. The require and register
 * functions test a Value and then return it as a plain C++ value or a list index; a wrong one goes
 * to fail, which throws InvalidArgument with the codec's name, the requirement and the value
 * received. nearest_index makes such checks on a lookup table and its argument before it searches.
 */
#include "core/chip/codec_args.h"

#include <cmath>

#include "core/errors.h"

namespace qvr::codec_args {

std::string describe(const Value& v) {
    return v.repr() + " (" + v.kind_name() + ")";
}

std::string list_text(const Value::List& list) {
    std::string out;
    for (const Value& v : list) out += (out.empty() ? "" : ", ") + v.repr();
    return out;
}

// Does not return, so callers can read the value right after their check without a branch of their
// own.
void fail(std::string_view codec, const std::string& requirement, const Value& got) {
    throw InvalidArgument(std::string(codec) + ": " + requirement + ", got " + describe(got));
}

bool require_bool(std::string_view codec, std::string_view arg, const Value& v) {
    if (!v.is_bool()) fail(codec, std::string(arg) + " must be True or False", v);
    return v.as_bool();
}

std::int64_t require_int(std::string_view codec, std::string_view arg, const Value& v) {
    if (!v.is_int()) fail(codec, std::string(arg) + " must be an integer", v);
    return v.as_int();
}

double require_number(std::string_view codec, std::string_view arg, const Value& v) {
    if (!v.is_number()) fail(codec, std::string(arg) + " must be a number", v);
    return v.as_double();
}

double require_float(std::string_view codec, std::string_view arg, const Value& v) {
    if (!v.is_float()) fail(codec, std::string(arg) + " must be a floating value", v);
    return v.as_double();
}

int require_in_list(std::string_view codec, std::string_view arg, const Value::List& list,
                    const Value& v) {
    const int i = index_of(list, v);
    if (i < 0) fail(codec, std::string(arg) + " must be one of " + list_text(list), v);
    return i;
}

// Only the kind is tested here; register_byte is the one that also limits the value to 0 to 255.
std::int64_t register_value(std::string_view codec, const Value& v) {
    if (!v.is_int()) fail(codec, "the register value must be an integer", v);
    return v.as_int();
}

std::int64_t register_byte(std::string_view codec, std::string_view arg, const Value& v) {
    if (!v.is_int() || v.as_int() < 0 || v.as_int() > 255)
        fail(codec, std::string(arg) + " must be a register value, an integer from 0 to 255", v);
    return v.as_int();
}

std::string range_text(const Value::List& list) {
    // LUT_value_to_index builds this text before nearest_index looks at the list, so an empty list
    // does get here and must not reach front() or back().
    if (list.empty()) return "within an empty list";
    return "within " + list.front().str() + " and " + list.back().str();
}

int nearest_index(std::string_view codec, const std::string& requirement, const Value::List& list,
                  const Value& value, bool float_only) {
    if (!(float_only ? value.is_float() : value.is_number())) fail(codec, requirement, value);
    // Every entry is checked first, since the range test and the search below read the entries as
    // doubles.
    for (const Value& entry : list)
        if (!entry.is_number())
            throw InvalidArgument(std::string(codec) + ": the lookup list holds " +
                                  describe(entry) + ", not only numbers");
    const double x = value.as_double();
    // NaN fails this check too.
    if (list.empty() || !(list.front().as_double() <= x && x <= list.back().as_double()))
        fail(codec, requirement, value);
    // Of equally near entries the first wins, and of equal values the first index.
    std::size_t best = 0;
    double best_diff = std::fabs(list[0].as_double() - x);
    for (std::size_t i = 1; i < list.size(); ++i) {
        const double diff = std::fabs(list[i].as_double() - x);
        // The strict comparison keeps the earlier of two equally near entries: for 3 in the list
        // 1, 2, 4 the differences are 2, 1, 1 and index 1 stays.
        if (diff < best_diff) {
            best = i;
            best_diff = diff;
        }
    }
    return index_of(list, list[best]);
}

}  // namespace qvr::codec_args
