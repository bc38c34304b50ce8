// The two raw register tabs without their widgets: one row per register of the chip's map,
// the parsing of what the user typed, the write loop and the read of all registers.
#pragma once

#include <functional>
#include <optional>
#include <string>
#include <utility>
#include <vector>

#include "core/chip/register.h"
#include "core/chip/register_set.h"
#include "core/form/descriptions.h"
#include "core/form/user_dialogs.h"

namespace qvr {

inline constexpr int RAW_ROWS_PER_FRAME = 25;
inline constexpr const char* RAW_READ_ONLY_TEXT = "Read Only";  // shown in read-only entries
inline constexpr const char* RAW_WRITE_NOTE =
    "\nRegisters with empty values will not be written.\n\nValues format:\n"
    "    - Prefix \"0x\" read as hexadecimal.\n    - Prefix \"0b\" read as binary.\n"
    "    - No prefix read as decimal.\n\n"
    "Write 0x01 to CTRL register for the register configuration to be loaded by the QVR.";
inline constexpr const char* RAW_OUT_OF_RANGE_TEXT =
    "Value out of range: must be in range 0x00 - 0xFF (0 to 255)";

// "0x" then two upper-case hexadecimal digits: 0x0A.
std::string hex_byte_text(int value);

// The number an entry holds, or nothing when it is no number in its base. A text beginning
// "0x" is hexadecimal once every "0x" is removed, "0b" likewise binary, anything else decimal;
// blanks around it, a sign and single underscores between digits are fine, as are upper-case
// hex digits, but 0X and 0B are no prefixes. Numbers beyond int saturate (still out of range).
std::optional<int> parse_raw_register_text(const std::string& text);

inline bool is_register_byte(int value) {
    return value >= 0 && value <= 255;
}

// "Wrong value: {text} (register 0x{AA})".
std::string raw_wrong_value_text(const std::string& text, int address);

// One frame description per 25 registers of `map` (at least three, as the tab lays out
// three columns), rows in address order. `type` is EN for the write tab, TX for the read tab.
std::vector<FrameDesc> raw_register_frames(const RegisterSet& map, ParamType type,
                                           int widget_width);

struct RawWriteOutcome {
    enum class End { Completed, InvalidEntry, WriteFailed };
    End end = End::Completed;
    int written = 0;
    std::optional<int> stopped_at;  // address of the row that ended the operation
};

// Writes the entries in order: read-only registers and empty texts are skipped; the first text
// that is no number or no byte shows its error box and ends the operation, as does a failing
// `write_and_check` (which shows its own box). Each write gets a console line; a completed run
// ends with "Nothing to write !" or the "Success" box.
RawWriteOutcome write_raw_registers(const std::vector<std::pair<Register, std::string>>& entries,
                                    const std::function<bool(int reg, int value)>& write_and_check,
                                    UserDialogs& dialogs);

// Runs of consecutive addresses of `map`, as (first address, count): one bridge burst each.
std::vector<std::pair<int, int>> raw_read_bursts(const RegisterSet& map);

// One value per register of map.get_register_list(), read burst by burst; nothing as soon as
// a burst fails (`read_and_check` has shown its box and returns nothing).
std::optional<std::vector<int>> read_raw_register_values(
    const RegisterSet& map,
    const std::function<std::optional<std::vector<int>>(int first, int count)>& read_and_check);

// The value labels' texts: hex_byte_text of each value.
std::vector<std::string> raw_read_texts(const std::vector<int>& values);

}  // namespace qvr
