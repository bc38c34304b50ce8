/*
 * Lays out a chip's register map as rows of text entries, and moves values between those texts and
 * the chip. On the way out, each text is parsed, checked to be a byte and handed to a write
 * callback, stopping at the first failure. On the way in, the map is cut into runs of consecutive
 * addresses, each run is read through a callback, and the bytes are spread back over the registers
 * in map order. The code keeps no state between calls; hardware access and message boxes come in
 * as arguments.
 */
#include "core/form/raw_registers.h"

#include <algorithm>
#include <climits>
#include <cstdio>
#include <map>
#include <string_view>

namespace qvr {

namespace {

// Drops each occurrence of `what` in one pass from left to right. Text joined by a removal is not
// searched again: taking "0x" out of "00xx" leaves "0x". `what` must not be empty, or pos would
// never advance.
std::string replace_all(std::string_view text, std::string_view what) {
    std::string out;
    std::size_t pos = 0;
    for (std::size_t hit; (hit = text.find(what, pos)) != std::string_view::npos;
         pos = hit + what.size()) {
        out.append(text.substr(pos, hit - pos));
    }
    out.append(text.substr(pos));
    return out;
}

bool is_blank(char c) {
    return c == ' ' || c == '\t' || c == '\n' || c == '\r' || c == '\f' || c == '\v';
}

// Letters run past hexadecimal up to 35 for z, and other characters give INT_MAX, so the caller's
// single test against the base refuses them all.
int digit_value(char c) {
    if (c >= '0' && c <= '9') return c - '0';
    if (c >= 'a' && c <= 'z') return c - 'a' + 10;
    if (c >= 'A' && c <= 'Z') return c - 'A' + 10;
    return INT_MAX;
}

// An integer the way users type them in the tool's entries: blanks around, an optional sign,
// the base's own prefix in either case (hex and binary), single underscores between digits.
std::optional<int> parse_int(std::string_view s, int base) {
    while (!s.empty() && is_blank(s.front())) s.remove_prefix(1);
    while (!s.empty() && is_blank(s.back())) s.remove_suffix(1);
    bool negative = false;
    if (!s.empty() && (s.front() == '+' || s.front() == '-')) {
        negative = s.front() == '-';
        s.remove_prefix(1);
    }
    const char prefix = base == 16 ? 'x' : base == 2 ? 'b' : '\0';
    bool after_prefix = false;
    // Setting bit 0x20 lower-cases the letter, so X and B match too. In base 16 a leading "0b" is
    // left alone, as both characters are digits there.
    if (prefix != '\0' && s.size() >= 2 && s[0] == '0' && (s[1] | 0x20) == prefix) {
        s.remove_prefix(2);
        after_prefix = true;
    }
    if (after_prefix && !s.empty() && s.front() == '_') s.remove_prefix(1);
    if (s.empty()) return std::nullopt;

    long long value = 0;
    bool previous_underscore = true;  // no underscore first
    for (const char c : s) {
        if (c == '_') {
            // Refuses a leading underscore and two in a row; the test after the loop refuses a
            // trailing one.
            if (previous_underscore) return std::nullopt;
            previous_underscore = true;
            continue;
        }
        const int digit = digit_value(c);
        if (digit >= base) return std::nullopt;
        previous_underscore = false;
        // Capping at each digit keeps the product far from overflowing long long, however long the
        // text. The cap is one above INT_MAX so that -2147483648 can still be reached after the
        // sign is applied.
        value = std::min<long long>(value * base + digit, static_cast<long long>(INT_MAX) + 1);
    }
    if (previous_underscore) return std::nullopt;
    if (negative) value = -value;
    return static_cast<int>(std::clamp<long long>(value, INT_MIN, INT_MAX));
}

}  // namespace

// Two digits are a minimum, not a limit: 10 gives 0x0A, 300 gives 0x12C. Even a negative int,
// printed as eight digits, fits the buffer.
std::string hex_byte_text(int value) {
    char text[16];
    std::snprintf(text, sizeof text, "0x%02X", value);
    return text;
}

// "0x1F" loses its prefix and gives 31, "0b101" gives 5, and "010" is decimal 10, not octal. The
// result may lie outside a byte; callers check that separately.
std::optional<int> parse_raw_register_text(const std::string& text) {
    const std::string_view view(text);
    if (view.starts_with("0x")) return parse_int(replace_all(view, "0x"), 16);
    if (view.starts_with("0b")) return parse_int(replace_all(view, "0b"), 2);
    return parse_int(view, 10);
}

std::string raw_wrong_value_text(const std::string& text, int address) {
    return "Wrong value: " + text + " (register " + hex_byte_text(address) + ")";
}

std::vector<FrameDesc> raw_register_frames(const RegisterSet& map, ParamType type,
                                           int widget_width) {
    const std::vector<Register> registers = map.get_register_list();
    // Division rounded up: 75 registers need (75 + 24) / 25 = 3 frames, 76 need 4. The frame index
    // used below therefore stays in range.
    const int needed =
        (static_cast<int>(registers.size()) + RAW_ROWS_PER_FRAME - 1) / RAW_ROWS_PER_FRAME;
    std::vector<FrameDesc> frames(static_cast<std::size_t>(std::max(3, needed)));
    for (std::size_t i = 0; i < frames.size(); ++i) {
        FrameDesc& frame = frames[i];
        frame.parent_frame = "main_frame";
        frame.frame_name = "raw_reg_frame";
        frame.row = 0;
        frame.col = static_cast<int>(i);
        frame.label_width = 22;
        frame.widget_width = widget_width;
        frame.relief = "flat";
        frame.borderwidth = 16;
    }
    for (std::size_t index = 0; index < registers.size(); ++index) {
        const Register& reg = registers[index];
        const std::string address = hex_byte_text(reg.address);
        ParamDesc row;
        // The address keeps apart the ids of registers that share a name (RSVD_WI).
        row.yaml_id = address + "_" + reg.name + "_RAWREG";
        row.name = address + "\t" + reg.name;
        row.type = type;
        row.values = Value(std::string());
        // Register index 30 lands in frame 1 at row 5, column 1.
        row.row = static_cast<int>(index) % RAW_ROWS_PER_FRAME;
        row.col = static_cast<int>(index) / RAW_ROWS_PER_FRAME;
        row.register_address = {reg.address};
        row.read_write = reg.rw;
        row.info = reg.name.find("RSVD") != std::string::npos
                       ? "Reserved register (write ignored)"
                       : reg.name + " register (address " + address + ")";
        row.yaml_inline_comment = "";
        row.yaml_pre_comment = "";
        frames[index / RAW_ROWS_PER_FRAME].params.push_back(std::move(row));
    }
    return frames;
}

RawWriteOutcome write_raw_registers(const std::vector<std::pair<Register, std::string>>& entries,
                                    const std::function<bool(int reg, int value)>& write_and_check,
                                    UserDialogs& dialogs) {
    RawWriteOutcome outcome;
    for (const auto& [reg, text] : entries) {
        // Read-only rows are skipped before parsing, so whatever text they display cannot end the
        // run as a wrong value.
        if (!reg.writable() || text.empty()) continue;
        const std::optional<int> value = parse_raw_register_text(text);
        if (!value || !is_register_byte(*value)) {
            dialogs.show_error(
                "Error", value ? RAW_OUT_OF_RANGE_TEXT : raw_wrong_value_text(text, reg.address));
            outcome.end = RawWriteOutcome::End::InvalidEntry;
            outcome.stopped_at = reg.address;
            return outcome;
        }
        // Entries are checked one at a time as the loop goes, so registers written before a stop
        // keep their new values; `written` tells how many.
        if (!write_and_check(reg.address, *value)) {
            outcome.end = RawWriteOutcome::End::WriteFailed;
            outcome.stopped_at = reg.address;
            return outcome;
        }
        ++outcome.written;
        dialogs.console("Register " + hex_byte_text(reg.address) + ": written " +
                        hex_byte_text(*value));
    }
    // Reached only when no entry failed, so zero means that every row was read-only or empty.
    if (outcome.written == 0) {
        dialogs.show_info("", "Nothing to write !");
    } else {
        dialogs.show_info("Success", std::to_string(outcome.written) +
                                         " registers have been succesfully written.");
    }
    return outcome;
}

// Addresses 0, 1, 1, 2, 5 give (0, 3) and (5, 1). This relies on the list being in ascending
// order: a lower address coming later would be taken for a duplicate and dropped.
std::vector<std::pair<int, int>> raw_read_bursts(const RegisterSet& map) {
    std::vector<std::pair<int, int>> bursts;
    for (const Register& reg : map.get_register_list()) {
        if (!bursts.empty()) {
            auto& [first, count] = bursts.back();
            if (reg.address < first + count) continue;  // a second register at one address
            if (reg.address == first + count) {
                ++count;
                continue;
            }
        }
        bursts.emplace_back(reg.address, 1);
    }
    return bursts;
}

std::optional<std::vector<int>> read_raw_register_values(
    const RegisterSet& map,
    const std::function<std::optional<std::vector<int>>(int first, int count)>& read_and_check) {
    std::map<int, int> by_address;
    for (const auto& [first, count] : raw_read_bursts(map)) {
        const auto values = read_and_check(first, count);
        // A reply of the wrong length counts as a failure, which also keeps the indexing below
        // within bounds.
        if (!values || static_cast<int>(values->size()) != count) return std::nullopt;
        for (int i = 0; i < count; ++i) by_address[first + i] = (*values)[i];
    }
    std::vector<int> values;
    // Looking up by address gives registers that share one the same value, so the result lines up
    // with the register list, not with the bytes read.
    for (const Register& reg : map.get_register_list()) values.push_back(by_address[reg.address]);
    return values;
}

std::vector<std::string> raw_read_texts(const std::vector<int>& values) {
    std::vector<std::string> texts;
    texts.reserve(values.size());
    for (const int value : values) texts.push_back(hex_byte_text(value));
    return texts;
}

}  // namespace qvr
