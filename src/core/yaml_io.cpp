#include "core/yaml_io.h"

#include <yaml-cpp/yaml.h>

#include <algorithm>
#include <cctype>
#include <charconv>
#include <cmath>
#include <cstdint>
#include <cstdlib>
#include <filesystem>
#include <fstream>
#include <limits>
#include <regex>
#include <sstream>
#include <vector>

#include "core/errors.h"

namespace qvr {

namespace {

// The YAML 1.1 resolver's patterns. Files written by earlier versions of the tool were read with
// exactly these, so 1e-08 (no point) stays a text and 017 is octal 15.
const std::regex& bool_pattern() {
    static const std::regex re(
        "yes|Yes|YES|no|No|NO|true|True|TRUE|false|False|FALSE|on|On|ON|off|Off|OFF");
    return re;
}
const std::regex& null_pattern() {
    static const std::regex re("~|null|Null|NULL|");
    return re;
}
const std::regex& int_pattern() {
    static const std::regex re(
        "[-+]?0b[01_]+"
        "|[-+]?0[0-7_]+"
        "|[-+]?(?:0|[1-9][0-9_]*)"
        "|[-+]?0x[0-9a-fA-F_]+"
        "|[-+]?[1-9][0-9_]*(?::[0-5]?[0-9])+");
    return re;
}
const std::regex& float_pattern() {
    static const std::regex re(
        "[-+]?(?:[0-9][0-9_]*)\\.[0-9_]*(?:[eE][-+][0-9]+)?"
        "|\\.[0-9][0-9_]*(?:[eE][-+][0-9]+)?"
        "|[-+]?[0-9][0-9_]*(?::[0-5]?[0-9])+\\.[0-9_]*"
        "|[-+]?\\.(?:inf|Inf|INF)"
        "|\\.(?:nan|NaN|NAN)");
    return re;
}

const std::string kYamlTag = "tag:yaml.org,2002:";

std::string without_underscores(std::string s) {
    s.erase(std::remove(s.begin(), s.end(), '_'), s.end());
    return s;
}

// Splits a leading sign off; true when it was a minus.
bool take_sign(std::string& s) {
    if (s.empty() || (s[0] != '-' && s[0] != '+')) return false;
    bool neg = s[0] == '-';
    s.erase(0, 1);
    return neg;
}

std::vector<std::string> split_colons(const std::string& s) {
    std::vector<std::string> parts;
    std::size_t start = 0;
    for (;;) {
        auto pos = s.find(':', start);
        parts.push_back(s.substr(start, pos - start));
        if (pos == std::string::npos) return parts;
        start = pos + 1;
    }
}

// Magnitude `digits` in `base`, checked against `limit`. Throws ValueError.
std::uint64_t parse_magnitude(const std::string& digits, int base, std::uint64_t limit) {
    if (digits.empty()) throw ValueError("not an integer");
    std::uint64_t v = 0;
    for (char c : digits) {
        int d;
        if (c >= '0' && c <= '9')
            d = c - '0';
        else if (c >= 'a' && c <= 'f')
            d = c - 'a' + 10;
        else if (c >= 'A' && c <= 'F')
            d = c - 'A' + 10;
        else
            throw ValueError("not an integer");
        if (d >= base) throw ValueError("not an integer");
        const auto ub = static_cast<std::uint64_t>(base);
        if (v > (limit - static_cast<std::uint64_t>(d)) / ub)
            throw ValueError("integer out of range");
        v = v * ub + static_cast<std::uint64_t>(d);
    }
    return v;
}

// An integer as the YAML 1.1 reader builds it: 0b binary, 0x hex, a leading 0 octal, base 60
// with colons. Registers are at most 64 bits, so anything beyond int64 is refused.
std::int64_t construct_int(const std::string& text) {
    std::string s = without_underscores(text);
    const bool neg = take_sign(s);
    const std::uint64_t limit =
        neg ? std::uint64_t{1} << 63 : static_cast<std::uint64_t>(INT64_MAX);
    std::uint64_t mag;
    if (s == "0") {
        mag = 0;
    } else if (s.rfind("0b", 0) == 0) {
        mag = parse_magnitude(s.substr(2), 2, limit);
    } else if (s.rfind("0x", 0) == 0) {
        mag = parse_magnitude(s.substr(2), 16, limit);
    } else if (!s.empty() && s[0] == '0') {
        mag = parse_magnitude(s.substr(1), 8, limit);
    } else if (s.find(':') != std::string::npos) {
        mag = 0;
        for (const auto& part : split_colons(s)) {
            std::uint64_t p = parse_magnitude(part, 10, limit);
            if (mag > (limit - p) / 60) throw ValueError("integer out of range");
            mag = mag * 60 + p;
        }
    } else {
        mag = parse_magnitude(s, 10, limit);
    }
    if (neg) return mag == (std::uint64_t{1} << 63) ? INT64_MIN : -static_cast<std::int64_t>(mag);
    return static_cast<std::int64_t>(mag);
}

// A decimal floating text, correctly rounded and independent of the user's locale. Too large
// gives infinity and too small zero, as a YAML 1.1 reader does.
double parse_decimal(const std::string& s) {
    double v = 0;
    auto res = std::from_chars(s.data(), s.data() + s.size(), v);
    if (res.ptr != s.data() + s.size() || s.empty() || s[0] == '-' || s[0] == '+')
        throw ValueError("not a floating value");
    if (res.ec == std::errc::result_out_of_range) {
        // Only the extremes get here: the side of 1 of the first significant digit decides.
        auto e = s.find_first_of("eE");
        std::string mant = s.substr(0, e);
        long exp = e == std::string::npos ? 0 : std::strtol(s.c_str() + e + 1, nullptr, 10);
        auto point = mant.find('.');
        if (point == std::string::npos) point = mant.size();
        auto first = mant.find_first_of("123456789");
        long magnitude =
            static_cast<long>(point) - static_cast<long>(first) + (first < point ? -1 : 0) + exp;
        return magnitude > 0 ? std::numeric_limits<double>::infinity() : 0.0;
    }
    if (res.ec != std::errc()) throw ValueError("not a floating value");
    return v;
}

double construct_float(const std::string& text) {
    std::string s = without_underscores(text);
    std::transform(s.begin(), s.end(), s.begin(),
                   [](unsigned char c) { return static_cast<char>(std::tolower(c)); });
    const bool neg = take_sign(s);
    const double sign = neg ? -1.0 : 1.0;
    if (s == ".inf") return sign * std::numeric_limits<double>::infinity();
    if (s == ".nan") return std::numeric_limits<double>::quiet_NaN();
    if (s.find(':') != std::string::npos) {
        auto parts = split_colons(s);
        double value = 0.0, base = 1.0;
        for (auto it = parts.rbegin(); it != parts.rend(); ++it) {
            value += parse_decimal(*it) * base;
            base *= 60;
        }
        return sign * value;
    }
    return sign * parse_decimal(s);
}

bool construct_bool(const std::string& text) {
    std::string s = text;
    std::transform(s.begin(), s.end(), s.begin(),
                   [](unsigned char c) { return static_cast<char>(std::tolower(c)); });
    if (s == "yes" || s == "true" || s == "on") return true;
    if (s == "no" || s == "false" || s == "off") return false;
    throw ValueError("not a boolean");
}

// A scalar under its tag: "?" is plain, "!" quoted, "tag:yaml.org,2002:xxx" an explicit !!xxx.
Value scalar_value(const std::string& text, const std::string& tag) {
    if (tag == "?") return resolve_plain_scalar(text);
    if (tag.rfind(kYamlTag, 0) == 0) {
        const std::string kind = tag.substr(kYamlTag.size());
        if (kind == "int") return Value(construct_int(text));
        if (kind == "float") return Value(construct_float(text));
        if (kind == "bool") return Value(construct_bool(text));
        if (kind == "null") return Value();
    }
    // Quoted, !!str, and tags we have no kind for: the text as written.
    return Value(text);
}

int line_of(const YAML::Node& n) {
    const YAML::Mark m = n.Mark();
    return m.is_null() ? 0 : m.line + 1;
}

Value node_value(const YAML::Node& n, const std::string& source) {
    switch (n.Type()) {
        case YAML::NodeType::Undefined:
        case YAML::NodeType::Null:
            return Value();
        case YAML::NodeType::Scalar:
            try {
                return scalar_value(n.Scalar(), n.Tag());
            } catch (const ValueError& e) {
                throw FileError(source, line_of(n), std::string(e.what()) + ": " + n.Scalar());
            }
        case YAML::NodeType::Sequence: {
            Value::List items;
            for (const auto& item : n) items.push_back(node_value(item, source));
            return Value(std::move(items));
        }
        case YAML::NodeType::Map:
            break;
    }
    throw FileError(source, line_of(n), "nested mappings are not supported");
}

}  // namespace

Value resolve_plain_scalar(const std::string& text) {
    if (std::regex_match(text, null_pattern())) return Value();
    if (std::regex_match(text, bool_pattern())) return Value(construct_bool(text));
    if (std::regex_match(text, float_pattern())) return Value(construct_float(text));
    if (std::regex_match(text, int_pattern())) return Value(construct_int(text));
    return Value(text);
}

ConfigMap parse_yaml_map(const std::string& text, const std::string& source_name) {
    std::vector<YAML::Node> docs;
    try {
        docs = YAML::LoadAll(text);
    } catch (const YAML::Exception& e) {
        throw FileError(source_name, e.mark.is_null() ? 0 : e.mark.line + 1, e.msg);
    }
    if (docs.size() > 1)
        throw FileError(source_name, line_of(docs[1]), "the file holds more than one document");
    if (docs.empty() || !docs[0].IsMap())
        throw FileError(source_name, docs.empty() ? 0 : line_of(docs[0]),
                        "the file holds no mapping of settings");

    ConfigMap map;
    for (const auto& kv : docs[0]) {
        const YAML::Node& key = kv.first;
        if (key.IsSequence() || key.IsMap())
            throw FileError(source_name, line_of(key), "a setting's name must be a plain word");
        // A key reads as its value's text, so yes: and True: name the same setting.
        const std::string name = node_value(key, source_name).str();
        map.set(name, node_value(kv.second, source_name));
    }
    return map;
}

ConfigMap read_yaml_file(const std::string& path) {
    namespace fs = std::filesystem;
    // Paths arrive as UTF-8 from the window and the command line, also on Windows.
    const fs::path p(std::u8string(path.begin(), path.end()));
    std::error_code ec;
    if (!fs::exists(p, ec)) throw FileError(path, 0, "file not found");
    if (fs::is_directory(p, ec)) throw FileError(path, 0, "cannot read the file: it is a folder");
    std::ifstream in(p, std::ios::binary);
    if (!in) throw FileError(path, 0, "cannot read the file");
    std::ostringstream content;
    content << in.rdbuf();
    if (in.bad()) throw FileError(path, 0, "cannot read the file");
    return parse_yaml_map(content.str(), path);
}

}  // namespace qvr
