/*
 * Builds the descriptions from which the QVR62471 tabs are made: frames of choice boxes, entries,
 * check boxes and readings, with help texts, register addresses and decoders. Small row makers
 * feed frame() and monitoring_frame(), and two builders assemble the lists, which the public
 * accessors build on first use and then share as constants. The Write and Read tabs share one
 * list, in which read_write tells settings from readings. Choices come from the chip's own tables
 * and codecs, so a decoded register value and the offered choices have the same source.
 */
#include "core/form/qvr62471_tables.h"

#include <algorithm>
#include <cctype>
#include <cstddef>
#include <stdexcept>
#include <utility>

#include "core/chip/qvr62471b.h"
#include "core/errors.h"

namespace qvr::qvr62471_tables {

const char* const WEBSITE_URL = "https://www.korvane.example/qvr62471";

namespace {

using Chip = QVR62471B;
using CST = QVR62471B::CST;

// --- Decoders: a chip codec called with the register values, then the entry values ---------

template <class Result, class... Args, std::size_t... I>
Value call_codec(Result (*codec)(Args...), const std::vector<Value>& args,
                 std::index_sequence<I...>) {
    // The index pack spreads the vector over the codec's parameters by position: for a codec of
    // two values this becomes codec(args[0], args[1]). It does not look at the size of args, so
    // the caller must have checked it.
    return Value(codec(args[I]...));
}

// Wraps a codec into a row decoder that takes exactly as many values as the codec.
template <class Result, class... Args>
Decoder decoder(Result (*codec)(Args...)) {
    // The number of values is taken from the codec's own signature, so a row whose registers and
    // entries do not add up to it is caught at the first decode instead of reading past the
    // vector. TEMPCOLDCH_to_temperature, for example, takes five: one register value and four
    // thermistor entries. The lambda keeps only the function pointer, which stays valid for the
    // whole run.
    return [codec](const std::vector<Value>& args) {
        if (args.size() != sizeof...(Args))
            throw InvalidArgument("this decoder takes " + std::to_string(sizeof...(Args)) +
                                  " values (registers, then entries), not " +
                                  std::to_string(args.size()));
        return call_codec(codec, args, std::index_sequence_for<Args...>{});
    };
}

// --- Help texts -------------------------------------------------------------------------------

// Paragraphs joined by one empty line, the datasheet address always last.
std::string help(std::initializer_list<std::string> paragraphs) {
    std::string text;
    // Each paragraph brings its own empty line behind it, so the datasheet sentence follows
    // without a special case; with no paragraphs, that sentence is the whole text.
    for (const auto& p : paragraphs) text += p + "\n\n";
    return text + "For more information, see datasheet at " + WEBSITE_URL + ".";
}

std::string field(const std::string& name) {
    return "The corresponding register field is " + name + ".";
}

std::string fields(const std::vector<std::string>& names) {
    std::string list;
    for (std::size_t i = 0; i < names.size(); ++i) {
        // The last name is joined by "and", the ones before it by commas: three names give "A, B
        // and C", two give "A and B". At i = 1 of three names, i + 1 is 2, so a comma is used; at
        // i = 2 it is 3, so "and" is used. A single name is added without a separator.
        if (i > 0) list += i + 1 == names.size() ? " and " : ", ";
        list += names[i];
    }
    return "The corresponding register fields are " + list + ".";
}

// For rows that stand for a whole register; field() is for a named part of one.
std::string reg(const std::string& name) {
    return "The corresponding register is " + name + ".";
}

// Plain constants, not std::string: the tables may be built before this file's globals.
constexpr const char* SIMULATED_READING_NOTE =
    "The value displayed after clicking on the Simulate reading (settings from Write tab) button "
    "is not relevant.";
constexpr const char* THERMAL_SECTION =
    "See the \"Thermal Monitoring\" section of the datasheet for the thermistor circuit.";

// --- Choices ----------------------------------------------------------------------------------

Value::List enable_choices() {
    // "Disable" comes first on purpose of order: a choice box starts on its first choice, so a
    // freshly built row shows the feature as off until a load or a reset sets it. The choice map
    // must know both texts to turn them into the YAML values false and true.
    return {"Disable", "Enable"};
}

// The constant-voltage levels offered: codes 37 to 195, each level once at its first code.
Value::List src_level_choices() {
    Value::List levels;
    // The bounds are both included, so 159 codes are looked at, and the level table must reach
    // index 195. Several codes can share a level; only the first is kept, because a choice box
    // with the same text twice could not tell them apart. The order of the codes is the order of
    // the choices.
    for (int code = 37; code <= 195; ++code) {
        const Value& level = CST::SRCREGUx_LVL_LIST[code];
        if (!contains(levels, level)) levels.push_back(level);
    }
    return levels;
}

// A storage threshold offered for each of the given codes.
Value::List threshold_choices(Value (*to_voltage)(const Value&), int code_count) {
    Value::List voltages;
    // Codes run from 0 to code_count - 1, so the position of a choice equals its code. Unlike the
    // source levels, equal voltages are not merged here, which keeps that relation intact.
    for (int code = 0; code < code_count; ++code) voltages.push_back(to_voltage(code));
    return voltages;
}

Value::List apm_count_choices() {
    Value::List counts;
    // The limit is an excluded one, as its name says, so the last count offered is one below it.
    for (int n = 1; n < APMACC_COUNT_EXCLUDED_UPPER_LIMIT; ++n) counts.push_back(n);
    return counts;
}

// The chip's APM modes as the choice box shows them: "counter" -> "Counter".
Value::List apm_mode_choices() {
    Value::List modes;
    for (const Value& mode : CST::APM_MODE_LIST) {
        // Works on a copy, so the chip's own list keeps its lower-case names, which are also the
        // ones the YAML file uses. The cast to unsigned char is needed because std::toupper is
        // undefined for negative values other than EOF, and a plain char may be negative.
        std::string text = mode.as_text();
        text[0] = static_cast<char>(std::toupper(static_cast<unsigned char>(text[0])));
        modes.push_back(text);
    }
    return modes;
}

// --- Rows -------------------------------------------------------------------------------------

ParamDesc param(std::string id, std::string name, ParamType type, Value values, std::string format,
                std::vector<int> registers, Decoder dec, std::string rw, std::string info) {
    // Leaves row and col unset, so ConfigFrame places the row below the one before it unless at()
    // or irq() sets them later. The two YAML comments are unset as well; attach_yaml_comments or
    // monitoring_frame fills them once the row is in a frame.
    ParamDesc p;
    p.yaml_id = std::move(id);
    p.name = std::move(name);
    p.type = type;
    p.values = std::move(values);
    p.nb_format = std::move(format);
    p.register_address = std::move(registers);
    p.register_decoder = std::move(dec);
    p.read_write = std::move(rw);
    p.info = std::move(info);
    return p;
}

// A choice box of the Write and Read tabs.
ParamDesc dd(std::string id, std::string name, Value::List choices, std::string format,
             std::vector<int> registers, Decoder dec, std::string info) {
    // The "rw" mark makes the row a setting: attach_yaml_comments looks for the 'w' to decide
    // which rows get comments. The order of the choices matters too, since the first one is the
    // text the row has when it is built.
    return param(std::move(id), std::move(name), ParamType::DD, std::move(choices),
                 std::move(format), std::move(registers), std::move(dec), "rw", std::move(info));
}

// A reading shown by the Read tab only.
ParamDesc tx(std::string id, std::string name, std::string format, std::vector<int> registers,
             Decoder dec, std::string info) {
    // Marked "r", so the Write tab leaves the row out and attach_yaml_comments passes it by. A
    // reading has no choices or default, hence the empty Value.
    return param(std::move(id), std::move(name), ParamType::TX, Value(), std::move(format),
                 std::move(registers), std::move(dec), "r", std::move(info));
}

// A thermistor entry of the Write and Read tabs.
ParamDesc en(std::string id, std::string name, Value default_value, std::string format,
             std::string info) {
    // An entry has no register and no decoder of its own. Its value reaches the chip's codecs only
    // through rows that name its id in register_decoder_entries, so renaming an entry means
    // renaming it there as well.
    return param(std::move(id), std::move(name), ParamType::EN, std::move(default_value),
                 std::move(format), {}, nullptr, "rw", std::move(info));
}

// An interrupt check box; the register field is the name between IRQ_ and _ENABLE.
ParamDesc irq(const std::string& id, std::string name, int row, int col, const Register& r,
              Value (*dec)(const Value&), const std::string& what, const std::string& when) {
    // The 4 and the 7 are the lengths of "IRQ_" and "_ENABLE". For "IRQ_I2CRDY_ENABLE", 17
    // characters long, this takes 17 - 4 - 7 = 6 characters from position 4, which gives "I2CRDY".
    // The id must carry both ends, because the subtraction is unsigned and the text is cut by
    // length without being compared.
    const std::string bit = id.substr(4, id.size() - 4 - 7);
    ParamDesc p = param(id, std::move(name), ParamType::CK, Value::List{true, false}, "", {r},
                        decoder(dec), "rw", help({what, when, field(r.name + "." + bit)}));
    // Explicit places let the check boxes stand in two columns. ConfigFrame turns row 0, col 1
    // into grid row 1, grid column 2, which leaves column 3 for the box itself.
    p.row = row;
    p.col = col;
    return p;
}

// The four temperature thresholds decode with the thermistor entries, in the codec's order.
ParamDesc with_thermistor(ParamDesc p) {
    // Together with the register value in front, this gives the codec order (code, beta, rth0,
    // rdiv, t0). The values are passed by position and are all of the same type, so two swapped
    // names would still pass the decoder's count check and simply give a wrong temperature.
    p.register_decoder_entries = {"BETA", "RTH0", "RDIV", "T0"};
    return p;
}

// Rows of the Monitoring tab: no register, empty comments, 'read-write' only where given.
ParamDesc mon_en(std::string id, std::string name, Value default_value, std::string format,
                 std::string rw, std::string info) {
    // The caller passes the read_write text because it differs here: the thermistor entries give
    // "rw", while the ALPHA entries and the charging current leave it empty.
    return param(std::move(id), std::move(name), ParamType::EN, std::move(default_value),
                 std::move(format), {}, nullptr, std::move(rw), std::move(info));
}

ParamDesc mon_tx(std::string id, std::string name, std::string format, std::string info) {
    // No address and no decoder: what these rows show has to be set by the monitoring itself, not
    // by a register decode of the row.
    return param(std::move(id), std::move(name), ParamType::TX, Value(""), std::move(format), {},
                 nullptr, "", std::move(info));
}

// Takes the row by value and hands it back, so it can wrap a row maker or a row moved out of a
// vector. Both places must be set together, as ConfigFrame ignores one without the other.
ParamDesc at(ParamDesc p, int row, int col) {
    p.row = row;
    p.col = col;
    return p;
}

// --- Frames -----------------------------------------------------------------------------------

// "###...### Section name ###...###", 120 characters, 22 '#' in front.
std::string yaml_frame_title(const std::string& section) {
    constexpr std::size_t kWidth = 120, kLead = 22;
    // For "Boost LP/HP converters" the head is 22 + 1 + 22 + 1 = 46 characters long, so 74 '#'
    // follow. The section name may have at most 96 characters: beyond that the unsigned difference
    // wraps round and the string constructor throws.
    const std::string head = std::string(kLead, '#') + " " + section + " ";
    return head + std::string(kWidth - head.size(), '#');
}

FrameDesc frame(std::string title, const std::string& section, std::string parent, std::string name,
                int row, int col, std::vector<ParamDesc> params) {
    // Widths, border and relief stay at "default" and are resolved later from the window's
    // constants. `parent` has to be one of the keys in write_read_top_frames(), since that is the
    // name by which a frame finds its sub-tab.
    FrameDesc f;
    f.title = std::move(title);
    f.yaml_frame_title = yaml_frame_title(section);
    f.parent_frame = std::move(parent);
    f.frame_name = std::move(name);
    f.row = row;
    f.col = col;
    f.params = std::move(params);
    return f;
}

FrameDesc monitoring_frame(std::string title, int row, int col, std::vector<ParamDesc> params) {
    FrameDesc f;
    f.title = std::move(title);
    // The monitoring frames all share this parent and this frame name, so only row, col and title
    // tell them apart. There is no YAML section title, as none is given to frame_name's neighbour
    // yaml_frame_title.
    f.parent_frame = "main_frame";
    f.frame_name = "apm_frame";
    f.row = row;
    f.col = col;
    f.relief = "flat";
    // Empty text is not the same as unset: the assignment gives both optionals a value, so code
    // that reads them finds an empty comment instead of nothing.
    for (auto& p : params) p.yaml_inline_comment = p.yaml_pre_comment = "";
    f.params = std::move(params);
    return f;
}

// --- YAML comments of the Write tab ---------------------------------------------------------

struct YamlComments {
    // One entry serves several rows that share the same remark. `pre` and `inline_text` belong to
    // the lines around and beside the row's value, and each carries its own leading "#" when it is
    // not empty.
    std::vector<std::string> ids;
    std::string pre, inline_text;
};

const std::vector<YamlComments>& yaml_comments() {
    // A local static is built on the first call, so the table is ready even when another file's
    // start-up code asks for the descriptions. Writable rows that are not listed, such as VCHRDY
    // or CHG5V_THRESH, simply get empty comments. Of the interrupt rows only the first is listed,
    // with its remark in front, so that it stands once at the head of the group.
    static const std::vector<YamlComments> table{
        {{"BOOSTLP_ENABLE", "BOOSTHP_ENABLE", "APM_BSTLP_ENABLE", "APM_BSTHP_ENABLE",
          "APM_LOAD_ENABLE", "APM_CHG5V_ENABLE", "CHG5V_EN", "CHG5V_CVEN", "TEMP_ENABLE"},
         "",
         "# Options: True (enable), False (disable)"},
        {{"BOOSTLP_TMULT", "BOOSTHP_TMULT", "BUCK_TMULT"},
         "",
         "# Timing multiplier, options: 1, 2, 3, 4, 6, 8, 12, 16"},
        {{"SRC_MODE"}, "", "# Options: \"Constant Voltage\" or \"MPPT\""},
        {{"SRC_LVL"},
         "# Used only if SRC_MODE = \"Constant Voltage\"",
         "# Voltage in Volt, see datasheet description of SRCREGUx registers for available "
         "values"},
        {{"SRC_MPPT_RATIO"},
         "# Used only if SRC_MODE = \"MPPT\"",
         "# Ratio in %, options: 50, 65, 70, 75, 80, 85"},
        {{"SRC_MPPT_WAIT"}, "", "# Wait time in ms, options: 1.8, 3.6, 7.3, 15, 29, 116, 233, 465"},
        {{"SRC_MPPT_PERIOD"},
         "",
         "# Period in ms, options: 116, 233, 465, 931, 1862, 3724, 7447, 14895"},
        {{"SRC_LOW"},
         "",
         "# Threshold in Volt, options: if SRC_MODE is \"Constant Voltage\": \"Reserved\" , and if "
         "SRC_MODE is \"MPPT\": 0.300, 0.360, 0.405, 0.510, 0.600"},
        {{"VOVDIS"},
         "# Voltage in Volt, see datasheet description of VOVDIS/VCHRDY/VCHRDYBUCK/VOVCH registers "
         "for available values",
         ""},
        {{"BUCK_VLOAD"},
         "",
         "# Voltage in Volt, options: \"OFF\", 0.6, 0.9, 1.2, 1.5, 1.8, 2.2, 2.5, 2.8, 3.0, 3.3"},
        {{"APM_MODE"}, "", "# Options: \"power\", \"counter\""},
        {{"APM_WINDOW"}, "", "# Computation window duration in ms, options: 233, 116"},
        {{"APMACC_COUNT"}, "", "# Options: integer between 1 and 256"},
        {{"IRQ_I2CRDY_ENABLE"}, "# See datasheet, options: True (enable), False (disable)", ""},
    };
    return table;
}

// Every row the Write tab shows carries both comments, empty unless the table has one.
void attach_yaml_comments(std::vector<FrameDesc>& frames) {
    // Two counts check the table against the rows: `listed` is the number of ids in the table, 24
    // at present, and `matched` grows by one for each id found on a writable row. They agree when
    // each id names exactly one such row.
    std::size_t matched = 0, listed = 0;
    for (const auto& c : yaml_comments()) listed += c.ids.size();
    for (auto& f : frames) {
        for (auto& p : f.params) {
            // Read-only rows are passed over, so an id in the table that names a reading is never
            // counted and fails the check at the end, just as a misspelt one does.
            if (p.read_write.find('w') == std::string::npos) continue;
            // Set first, so rows without an entry end up with empty texts rather than unset ones.
            p.yaml_pre_comment = p.yaml_inline_comment = "";
            for (const auto& c : yaml_comments()) {
                // The search goes on after a match. An id listed in two entries would therefore
                // take the texts of the later one.
                if (std::find(c.ids.begin(), c.ids.end(), p.yaml_id) == c.ids.end()) continue;
                p.yaml_pre_comment = c.pre;
                p.yaml_inline_comment = c.inline_text;
                ++matched;
            }
        }
    }
    // A misspelt id would silently drop its comment from every file the tool writes.
    if (matched != listed) throw std::logic_error("a YAML comment names no Write tab row");
}

// --- The Write and Read tabs ------------------------------------------------------------------

std::vector<FrameDesc> build_write_read_frames() {
    const auto& R = Chip::REG;
    // The arguments go in the order rdiv, rth0, beta, t0, which is not the order of the codec.
    // These are the choices for the default thermistor, and the four threshold rows below start
    // with this same list. Because the entries RTH0, BETA and RDIV show the same constants, also
    // cast to int, the choices and the entries agree when the tab is first built.
    const Value::List temperatures = temperatures_from_config(
        static_cast<int>(RDIV), static_cast<int>(RTH0), static_cast<int>(BETA), T0);
    const std::string temperature_choices_note =
        "The choices follow the thermistor parameters RTH0, BETA, RDIV and T0 of this tab.";

    std::vector<FrameDesc> frames;

    // The enable and the multiplier of a converter share one register, so two rows name the same
    // address and each picks its part with its own codec. None of the rows has a place of its own,
    // so ConfigFrame stacks them in this order, from grid row 1 to 4 under the title. The frame
    // starts at row 1 of the SRC sub-tab, with the regulation and Source Low frames at 2 and 3.
    frames.push_back(frame(
        "Boost Settings", "Boost LP/HP converters", "src_frame", "boostlp_frame", 1, 0,
        {
            dd("BOOSTLP_ENABLE", "Low-power Boost Enable", enable_choices(), "", {R.BSTLPCFG},
               decoder(&Chip::BSTLPCFG_to_boost_enable),
               help({"Low-power boost converter enabling state.",
                     "Disabling the low-power boost converter also disables the high-power boost "
                     "converter and the source regulation settings.",
                     field("BSTLPCFG.EN")})),
            dd("BOOSTLP_TMULT", "Low-power Boost Timing", CST::BSTLPCFG_TMULT_LIST, ".0f",
               {R.BSTLPCFG}, decoder(&Chip::BSTLPCFG_to_timing_mult),
               help({"Low-power boost converter timings multiplier factor, used to modify the "
                     "on/off timings of the boost converter.",
                     "Higher timing multiplier values increase the boost inductor peak current, "
                     "allowing the QVR62471 to extract more average current from the source to "
                     "the storage element.",
                     field("BSTLPCFG.TMULT")})),
            dd("BOOSTHP_ENABLE", "High-power Boost Enable", enable_choices(), "", {R.BSTHPCFG},
               decoder(&Chip::BSTHPCFG_to_boost_enable),
               help({"High-power boost converter enabling state.",
                     "The high-power boost converter can only be enabled while the low-power "
                     "boost converter is enabled.",
                     field("BSTHPCFG.EN")})),
            dd("BOOSTHP_TMULT", "High-power Boost Timing", CST::BSTHPCFG_TMULT_LIST, ".0f",
               {R.BSTHPCFG}, decoder(&Chip::BSTHPCFG_to_timing_mult),
               help({"High-power boost converter timings multiplier factor, used to modify the "
                     "on/off timings of the boost converter.",
                     "Higher timing multiplier values increase the boost inductor peak current, "
                     "allowing the QVR62471 to extract more average current from the source to "
                     "the storage element.",
                     field("BSTHPCFG.TMULT")})),
        }));

    // The level and the MPPT rows share register fields: CFG0 of SRCREGU0 is part of the level in
    // one mode and the ratio in the other, and CFG1 and CFG2 are likewise shared with the wait
    // time and the period. A reading of all rows thus has only some that apply, and SRC_MODE tells
    // which. SRC_LVL lists SRCREGU0 before SRCREGU1 because the codec gets the values by position.
    frames.push_back(frame(
        "Voltage Regulation", "Source regulation (SRC)", "src_frame", "src_vreg_frame", 2, 0,
        {
            dd("SRC_MODE", "Mode", CST::SRCREGU0_MODE_LIST, "", {R.SRCREGU0},
               decoder(&Chip::SRCREGU0_to_vreg_mode),
               help({"Source voltage regulation mode.",
                     "Constant Voltage regulates the source at a fixed level. MPPT (maximum "
                     "power point tracking) measures the source open-circuit voltage "
                     "periodically and regulates the source at a ratio of it.",
                     "In Constant Voltage mode the Source Low threshold stays at its default "
                     "value (Reserved).",
                     field("SRCREGU0.MODE")})),
            dd("SRC_LVL", "Level [V]", src_level_choices(), ".3f", {R.SRCREGU0, R.SRCREGU1},
               decoder(&Chip::SRCREGUx_to_src_level),
               help({"Source regulation voltage in Constant Voltage mode.",
                     "Used only when the mode is Constant Voltage.",
                     fields({"SRCREGU0.CFG0", "SRCREGU1.CFG1", "SRCREGU1.CFG2"})})),
            dd("SRC_MPPT_RATIO", "MPPT Ratio [%]", CST::SRCREGUx_MPPT_RATIO_LIST, ".0f",
               {R.SRCREGU0}, decoder(&Chip::SRCREGU0_to_mppt_ratio),
               help({"MPPT ratio, in percent of the source open-circuit voltage.",
                     "The source is regulated at this ratio of the open-circuit voltage measured "
                     "at each MPPT evaluation. Used only when the mode is MPPT.",
                     field("SRCREGU0.CFG0")})),
            dd("SRC_MPPT_WAIT", "MPPT Wait [ms]", CST::SRCREGUx_MPPT_WAIT_LIST, ".1f", {R.SRCREGU1},
               decoder(&Chip::SRCREGU1_to_mppt_wait),
               help({"MPPT wait time, in milliseconds.",
                     "At each MPPT evaluation the source is left open for this time before its "
                     "open-circuit voltage is measured. Used only when the mode is MPPT.",
                     field("SRCREGU1.CFG1")})),
            dd("SRC_MPPT_PERIOD", "MPPT Period [ms]", CST::SRCREGUx_MPPT_PERIOD_LIST, ".0f",
               {R.SRCREGU1}, decoder(&Chip::SRCREGU1_to_mppt_period),
               help({"MPPT evaluation period, in milliseconds.",
                     "Time between two measurements of the source open-circuit voltage. Used "
                     "only when the mode is MPPT. With a 116 ms period the chip uses a 116 ms "
                     "APM window whatever the APM Window setting.",
                     field("SRCREGU1.CFG2")})),
            tx("SRCDATA", "SRC Target Volt. [V]", ".3f", {R.SRC}, decoder(&Chip::SRC_to_voltage),
               help({"Source regulation target voltage reported by the QVR62471.",
                     field("SRC.DATA"), SIMULATED_READING_NOTE})),
        }));

    // The row offers the whole threshold list whatever the mode, since a description is fixed
    // data. The rule that ties it to SRC_MODE is stated here in two texts, this help and the YAML
    // comment of SRC_LOW, so a change to the rule has to reach both.
    frames.push_back(frame(
        "Source Low Settings", "Source Low threshold", "src_frame", "srclow_frame", 3, 0,
        {
            dd("SRC_LOW", "Level [V]", CST::SRCLOW_THRESHOLD_LIST, ".3f", {R.SRCLOW},
               decoder(&Chip::SRCLOW_to_srclow_threshold),
               help({"Source low threshold voltage.",
                     "The boost converters are disabled while the source voltage is below this "
                     "threshold. It can be chosen in MPPT mode only; in Constant Voltage mode it "
                     "stays at its default value (Reserved).",
                     field("SRCLOW.SRCTHRESH")})),
        }));

    // Vovdis and Vovch get their choices from the same codecs that decode their registers, for
    // codes 0 to 63 and 0 to 101, and choices and decoded values share the ".3f" format. That way
    // a value read back has the same text as the choice it stands for. A different format on one
    // side would break the match, as later comparisons use the displayed texts.
    frames.push_back(frame(
        "Storage Element Configuration", "Storage element (STO)", "sto_frame", "sto_frame", 0, 0,
        {
            dd("VOVDIS", "Vovdis [V]", threshold_choices(&Chip::VOVDIS_to_voltage, 64), ".3f",
               {R.VOVDIS}, decoder(&Chip::VOVDIS_to_voltage),
               help({"Storage element overdischarge threshold voltage.",
                     "Below this voltage the storage element is considered overdischarged and "
                     "is protected from further discharge.",
                     field("VOVDIS.THRESH")})),
            dd("VCHRDY", "Vchrdy [V]", CST::VCHRDY_LIST, ".3f", {R.VCHRDY},
               decoder(&Chip::VCHRDY_to_voltage),
               help({"Storage element charge ready threshold voltage.",
                     "Above this voltage the storage element is considered charged enough to "
                     "be used.",
                     field("VCHRDY.THRESH")})),
            dd("VCHRDYBUCK", "Vchrdybuck [V]", CST::VCHRDYBUCK_LIST, ".3f", {R.VCHRDYBUCK},
               decoder(&Chip::VCHRDYBUCK_to_voltage),
               help({"Storage element charge ready threshold voltage of the buck converter.",
                     "The buck converter supplies the load once the storage element voltage is "
                     "above this threshold.",
                     field("VCHRDYBUCK.THRESH")})),
            dd("VOVCH", "Vovch [V]", threshold_choices(&Chip::VOVCH_to_voltage, 102), ".3f",
               {R.VOVCH}, decoder(&Chip::VOVCH_to_voltage),
               help({"Storage element overcharge threshold voltage.",
                     "The storage element is not charged above this voltage.",
                     field("VOVCH.THRESH")})),
            tx("STODATA", "STO Voltage [V]", ".3f", {R.STO}, decoder(&Chip::STO_to_voltage),
               help({"Storage element voltage measured by the QVR62471.", field("STO.DATA"),
                     SIMULATED_READING_NOTE})),
        }));

    // The output voltage list mixes the text "OFF" with numbers. The ".1f" format applies to the
    // numbers, so 3 is shown as "3.0", while a text that cannot be formatted is shown unchanged.
    // Both rows decode BUCKCFG, each with its own codec.
    frames.push_back(frame(
        "Load Configuration", "LOAD regulated output (buck converter)", "load_frame", "load_frame",
        1, 0,
        {
            dd("BUCK_VLOAD", "Vload [V]", CST::BUCKCFG_VLOAD_LIST, ".1f", {R.BUCKCFG},
               decoder(&Chip::BUCKCFG_to_buck_voltage),
               help({"Load output voltage of the buck converter.",
                     "OFF switches the buck converter off.", field("BUCKCFG.VLOAD")})),
            dd("BUCK_TMULT", "Buck Timing", CST::BUCKCFG_TMULT_LIST, ".0f", {R.BUCKCFG},
               decoder(&Chip::BUCKCFG_to_buck_timing),
               help({"Buck converter timings multiplier factor, used to modify the on/off "
                     "timings of the buck converter.",
                     "Higher timing multiplier values increase the buck inductor peak current, "
                     "allowing the buck converter to deliver more current to the load.",
                     field("BUCKCFG.TMULT")})),
        }));

    // Six of the choice rows decode the single APM register, one codec for each field. The three
    // results are spread over three registers each, listed from 0 to 2 because the codec takes
    // them by position. "06X" pads the hexadecimal text to six digits, two for each register, so
    // 4660 reads "001234". The mode choices are capitalised for display, while the YAML comment of
    // APM_MODE gives the lower-case names that belong in the file.
    frames.push_back(frame(
        "APM Configuration", "Average Power Monitoring (APM)", "apm_frame", "apm_frame", 0, 0,
        {
            dd("APM_BSTLP_ENABLE", "BSTLP Enable", enable_choices(), "", {R.APM},
               decoder(&Chip::APM_to_lp_boost_apm_en),
               help({"Low-power boost converter average power monitoring enabling state.",
                     field("APM.BSTLPEN")})),
            dd("APM_BSTHP_ENABLE", "BSTHP Enable", enable_choices(), "", {R.APM},
               decoder(&Chip::APM_to_hp_boost_apm_en),
               help({"High-power boost converter average power monitoring enabling state.",
                     field("APM.BSTHPEN")})),
            dd("APM_LOAD_ENABLE", "LOAD Enable", enable_choices(), "", {R.APM},
               decoder(&Chip::APM_to_load_apm_en),
               help({"Load (buck converter) average power monitoring enabling state.",
                     field("APM.LOADEN")})),
            dd("APM_CHG5V_ENABLE", "5V_IN Enable", enable_choices(), "", {R.APM},
               decoder(&Chip::APM_to_5V_charger_en),
               help({"5V charger average power monitoring enabling state.", field("APM.CHG5VEN")})),
            dd("APM_MODE", "Mode", apm_mode_choices(), "", {R.APM}, decoder(&Chip::APM_to_apm_mode),
               help({"Average power monitoring mode.",
                     "This setting applies to the low-power boost APM and load APM only (not the "
                     "high-power boost APM or 5V charger APM).",
                     "Choose Power for power metering or Counter to read the number of DC-DC "
                     "pulses.",
                     field("APM.MODE")})),
            dd("APM_WINDOW", "Window [ms]", CST::APM_WINDOW_LIST, ".0f", {R.APM},
               decoder(&Chip::APM_to_apm_window),
               help({"Average power monitoring computation window, in milliseconds.",
                     "The chip uses a 116 ms window by itself when the MPPT period is 116 ms.",
                     field("APM.WINDOW")})),
            tx("APM_BSTLP", "APM BSTLP", "06X", {R.APM0BSTLP, R.APM1BSTLP, R.APM2BSTLP},
               decoder(&Chip::APMxSRCx_to_counter_data),
               help({"Low-power boost converter APM result, in hexadecimal.",
                     "In Counter mode it is the number of DC-DC pulses. In Power mode the top "
                     "bits hold an exponent: use the Monitoring tab to read the power in watts.",
                     fields({"APM0BSTLP", "APM1BSTLP", "APM2BSTLP"})})),
            tx("APM_BSTHP", "APM BSTHP", "06X", {R.APM0BSTHP, R.APM1BSTHP, R.APM2BSTHP},
               decoder(&Chip::APMxSRCx_to_counter_data),
               help({"High-power boost converter APM result, in hexadecimal.",
                     "The high-power boost APM always counts DC-DC pulses, whatever the APM "
                     "mode.",
                     fields({"APM0BSTHP", "APM1BSTHP", "APM2BSTHP"})})),
            tx("APM_LOAD", "APM LOAD", "06X", {R.APM0LOAD, R.APM1LOAD, R.APM2LOAD},
               decoder(&Chip::APMxSRCx_to_counter_data),
               help({"Load (buck converter) APM result, in hexadecimal.",
                     "In Counter mode it is the number of DC-DC pulses. In Power mode the top "
                     "bits hold an exponent: use the Monitoring tab to read the power in watts.",
                     fields({"APM0LOAD", "APM1LOAD", "APM2LOAD"})})),
            dd("APMACC_COUNT", "APM Accumulator Count", apm_count_choices(), ".0f", {R.APMACC},
               decoder(&Chip::APMACC_to_apm_count),
               help({"Number of APM computation windows accumulated before the APM results are "
                     "updated and the APM Done interrupt is raised.",
                     field("APMACC.CFG")})),
        }));

    // The three rows share the CHG5V register. The ids end in EN and CVEN rather than in _ENABLE,
    // and the YAML comment table lists them in just that form; a rename on one side alone makes
    // attach_yaml_comments throw.
    frames.push_back(frame(
        "5V Charger Configuration", "5V Charger", "chg5v_frame", "chg5v_frame", 1, 0,
        {
            dd("CHG5V_EN", "Enable", enable_choices(), "", {R.CHG5V},
               decoder(&Chip::CHG5V_to_charger_enable),
               help({"5V charger enabling state.",
                     "The 5V charger charges the storage element from the 5V_IN input.",
                     field("CHG5V.EN")})),
            dd("CHG5V_CVEN", "Constant Voltage Mode Enable", enable_choices(), "", {R.CHG5V},
               decoder(&Chip::CHG5V_to_constant_voltage_enable),
               help({"5V charger constant voltage mode enabling state.", field("CHG5V.CVEN")})),
            dd("CHG5V_THRESH", "Stop Voltage Threshold", CST::CHG5V_THRESH_LIST, ".2f", {R.CHG5V},
               decoder(&Chip::CHG5V_to_threshold),
               help({"5V charger stop voltage threshold, in volts.",
                     "The 5V charger stops charging the storage element when its voltage "
                     "reaches this threshold.",
                     field("CHG5V.THRESH")})),
        }));

    // The thresholds depend on the four entries further down, but the order of the rows is free,
    // because a decoder finds its entries by id and not by place. Each threshold has a single
    // register, to which with_thermistor adds the four entry names, and this makes up the five
    // values its codec takes. The entries themselves decode nothing and act only through these
    // rows.
    frames.push_back(frame(
        "Temperature Monitoring", "Temperature monitoring", "temp_frame", "temp_frame", 2, 0,
        {
            dd("TEMP_ENABLE", "Enable", enable_choices(), "", {R.TEMPPROTECT},
               decoder(&Chip::TEMPPROTECT_to_enable),
               help({"Temperature monitoring and protection enabling state.",
                     "When enabled, the storage element is neither charged nor discharged "
                     "outside the temperature thresholds below.",
                     field("TEMPPROTECT.EN")})),
            with_thermistor(dd("TEMP_COLD_CHARGE", "Cold Charge [°C]", temperatures, ".2f",
                               {R.TEMPCOLDCH}, decoder(&Chip::TEMPCOLDCH_to_temperature),
                               help({"Cold temperature threshold for charging the storage element.",
                                     "Below this temperature the storage element is not charged. " +
                                         temperature_choices_note,
                                     reg("TEMPCOLDCH")}))),
            with_thermistor(
                dd("TEMP_COLD_DISCHARGE", "Cold Discharge [°C]", temperatures, ".2f",
                   {R.TEMPCOLDDIS}, decoder(&Chip::TEMPCOLDDIS_to_temperature),
                   help({"Cold temperature threshold for discharging the storage element.",
                         "Below this temperature the storage element is not discharged. " +
                             temperature_choices_note,
                         reg("TEMPCOLDDIS")}))),
            with_thermistor(dd("TEMP_HOT_CHARGE", "Hot Charge [°C]", temperatures, ".2f",
                               {R.TEMPHOTCH}, decoder(&Chip::TEMPHOTCH_to_temperature),
                               help({"Hot temperature threshold for charging the storage element.",
                                     "Above this temperature the storage element is not charged. " +
                                         temperature_choices_note,
                                     field("TEMPHOTCH")}))),
            with_thermistor(
                dd("TEMP_HOT_DISCHARGE", "Hot Discharge [°C]", temperatures, ".2f", {R.TEMPHOTDIS},
                   decoder(&Chip::TEMPHOTDIS_to_temperature),
                   help({"Hot temperature threshold for discharging the storage element.",
                         "Above this temperature the storage element is not discharged. " +
                             temperature_choices_note,
                         field("TEMPHOTDIS")}))),
            en("RTH0", "RTH0 [Ohm]", static_cast<int>(RTH0), ".0f",
               help({"Thermistor nominal resistance at the temperature T0, in ohms.",
                     THERMAL_SECTION})),
            en("BETA", "BETA [K]", static_cast<int>(BETA), ".0f",
               help({"Thermistor BETA constant, in kelvins.",
                     "The thermistor resistance at the temperature T (in kelvins) is "
                     "RTH0 * exp(BETA * (1/T - 1/T0)).",
                     THERMAL_SECTION})),
            en("RDIV", "RDIV [Ohm]", static_cast<int>(RDIV), ".0f",
               help({"Resistance of the divider resistor in series with the thermistor, in ohms.",
                     "The QVR62471 measures the temperature as the divider code "
                     "256 * Rth / (Rth + RDIV).",
                     THERMAL_SECTION})),
            en("T0", "T0 [K]", T0, ".2f",
               help({"Temperature at which the thermistor resistance is RTH0, in kelvins.",
                     "298.15 K is 25 °C.", THERMAL_SECTION})),
            [&] {
                // The row needs one more change after tx() has made it, and an initialiser list
                // takes only expressions, hence the lambda that is called on the spot.
                ParamDesc p = with_thermistor(
                    tx("CURRENT_TEMP", "Current Temp. [°C]", ".2f", {R.TEMP},
                       decoder(&Chip::TEMP_to_temperature),
                       help({"Current temperature measured by the QVR62471 through the "
                             "thermistor.",
                             "Decoded with the thermistor parameters RTH0, BETA, RDIV and T0 of "
                             "this tab.",
                             reg("TEMP"), SIMULATED_READING_NOTE})));
                // attach_yaml_comments passes over this row because it is marked "r", so the empty
                // comments are set here by hand. The other readings of these frames keep theirs
                // unset.
                p.yaml_inline_comment = p.yaml_pre_comment = "";
                return p;
            }(),
        }));

    // Kept in a variable, as frame() has no parameters for the label width and the column count
    // set below. The eight interrupts of IRQEN0 fill column 0 and the six of IRQEN1 fill column 1,
    // so the place of a check box also tells its register. Each id gives the name of its register
    // field in the help text, so the part between IRQ_ and _ENABLE must be the field's name.
    FrameDesc irq_frame = frame(
        "IRQ", "IRQ configuration", "irq_top_frame", "irq_frame", 3, 0,
        {
            irq("IRQ_I2CRDY_ENABLE", "I2C Ready", 0, 0, R.IRQEN0,
                &Chip::IRQEN0_to_irq_i2c_ready_enable, "I2C ready interrupt enabling state.",
                "The interrupt is raised when the QVR62471 is ready to communicate over I2C."),
            irq("IRQ_VOVDIS_ENABLE", "VOVDIS", 1, 0, R.IRQEN0, &Chip::IRQEN0_to_irq_vovdis_enable,
                "Storage element overdischarge interrupt enabling state.",
                "The interrupt is raised when the storage element voltage falls below Vovdis."),
            irq("IRQ_VCHRDY_ENABLE", "VCHRDY", 2, 0, R.IRQEN0, &Chip::IRQEN0_to_irq_vchrdy_enable,
                "Storage element charge ready interrupt enabling state.",
                "The interrupt is raised when the storage element voltage rises above Vchrdy."),
            irq("IRQ_VOVCH_ENABLE", "VOVCH", 3, 0, R.IRQEN0, &Chip::IRQEN0_to_irq_vovch_enable,
                "Storage element overcharge interrupt enabling state.",
                "The interrupt is raised when the storage element voltage reaches Vovch."),
            irq("IRQ_SRCLOW_ENABLE", "SRCLOW", 4, 0, R.IRQEN0, &Chip::IRQEN0_to_irq_srclow_enable,
                "Source low interrupt enabling state.",
                "The interrupt is raised when the source voltage falls below the Source Low "
                "threshold."),
            irq("IRQ_TEMPCH_ENABLE", "Temp. Charge", 5, 0, R.IRQEN0,
                &Chip::IRQEN0_to_irq_temperature_charge_enable,
                "Charge temperature interrupt enabling state.",
                "The interrupt is raised when the temperature crosses the Cold Charge or Hot "
                "Charge threshold."),
            irq("IRQ_TEMPDIS_ENABLE", "Temp. Discharge", 6, 0, R.IRQEN0,
                &Chip::IRQEN0_to_irq_temperature_discharge_enable,
                "Discharge temperature interrupt enabling state.",
                "The interrupt is raised when the temperature crosses the Cold Discharge or Hot "
                "Discharge threshold."),
            irq("IRQ_CHG5VCONN_ENABLE", "5V_IN Connected", 7, 0, R.IRQEN0,
                &Chip::IRQEN0_to_irq_5v_charger_connected,
                "5V_IN connection interrupt enabling state.",
                "The interrupt is raised when a 5V supply is connected to the 5V_IN input."),
            irq("IRQ_SRCMPPTSTART_ENABLE", "MPPT Start", 0, 1, R.IRQEN1,
                &Chip::IRQEN1_to_irq_src_mppt_start_enable, "MPPT start interrupt enabling state.",
                "The interrupt is raised when an MPPT evaluation of the source starts."),
            irq("IRQ_SRCMPPTDONE_ENABLE", "MPPT Done", 1, 1, R.IRQEN1,
                &Chip::IRQEN1_to_irq_src_mppt_done_enable, "MPPT done interrupt enabling state.",
                "The interrupt is raised when an MPPT evaluation of the source is done and the "
                "new regulation target is set."),
            irq("IRQ_STODONE_ENABLE", "STO Done", 2, 1, R.IRQEN1,
                &Chip::IRQEN1_to_irq_sto_done_enable,
                "Storage voltage measurement done interrupt enabling state.",
                "The interrupt is raised when a new storage element voltage is available in the "
                "STO register."),
            irq("IRQ_TEMPDONE_ENABLE", "TEMP Done", 3, 1, R.IRQEN1,
                &Chip::IRQEN1_to_irq_temperature_done_enable,
                "Temperature measurement done interrupt enabling state.",
                "The interrupt is raised when a new temperature measurement is available in the "
                "TEMP register."),
            irq("IRQ_APMDONE_ENABLE", "APM Done", 4, 1, R.IRQEN1,
                &Chip::IRQEN1_to_irq_apm_done_enable, "APM done interrupt enabling state.",
                "The interrupt is raised when the APM has accumulated the number of windows set "
                "by APM Accumulator Count and its results are ready."),
            irq("IRQ_APMERR_ENABLE", "APM Error", 5, 1, R.IRQEN1,
                &Chip::IRQEN1_to_irq_apm_error_enable, "APM error interrupt enabling state.",
                "The interrupt is raised when the APM reports an error in the APMERR register."),
        });
    // Replaces the window's default label width, which the other frames keep by leaving this
    // unset.
    irq_frame.label_width = 16;
    irq_frame.nb_col = 2;
    frames.push_back(std::move(irq_frame));

    // Must come after the last frame has been added: the table also names IRQ_I2CRDY_ENABLE, and
    // with the interrupt frame still absent the counts would differ and the build would throw.
    attach_yaml_comments(frames);
    return frames;
}

// --- The Monitoring tab -----------------------------------------------------------------------

// The six paragraphs of a converter's calibration factor.
std::string alpha_help(const std::string& converter, const std::string& power,
                       const std::string& path, const std::string& registers,
                       const std::string& mode_note) {
    // The pieces are fitted into fixed sentences, so they must read well in the middle of one:
    // `path` starts with "from" and has no full stop, and `mode_note` brings its own leading
    // space. With "Psto_lp_src" as `power`, the second paragraph reads "ALPHA = Psto_lp_src /
    // APM". An empty `mode_note` leaves the sentence complete, as for the high-power boost.
    return help(
        {converter + " ALPHA parameter.",
         "ALPHA is defined as follows: ALPHA = " + power + " / APM",
         power + " [W] is the power transferred " + path + ".",
         "APM is the decoded value read from the " + registers + " registers" + mode_note + ".",
         "The ALPHA parameter varies according to various parameters. Determine it by "
         "measuring the power transferred " +
             path + " and calculating the average " + power + " / APM ratio."});
}

// A plain character pointer, so it can only be joined with "+" to a std::string. That is why the
// texts that begin with two literals wrap the first one in std::string.
constexpr const char* SINCE_START = "since the start of monitoring";

// The four readings of a boost or load converter.
std::vector<ParamDesc> converter_readings(const std::string& key, const std::string& what) {
    // The key becomes the end of each id: "SRCLP" gives APM_W_SRCLP, APM_W_AVG_SRCLP,
    // APM_J_ACC_SRCLP and APM_TIME_ELAPSED_SRCLP. `what` is put straight after "Power", "Average
    // power" or "Energy", so it has to be a phrase such as "delivered to the load". The number
    // format is empty, which leaves the text of a value as it is given.
    return {
        mon_tx("APM_W_" + key, "APM [W]", "",
               help({"Power " + what + " during the last APM window, in watts.",
                     "Computed as the APM result times ALPHA."})),
        mon_tx("APM_W_AVG_" + key, "APM Average [W]", "",
               help({"Average power " + what + ", in watts, " + SINCE_START +
                     " or the last reset of the averages."})),
        mon_tx("APM_J_ACC_" + key, "Energy Acc. [J]", "",
               help({"Energy " + what + ", in joules, " + SINCE_START +
                     " or the last reset of the energy accumulators."})),
        mon_tx("APM_TIME_ELAPSED_" + key, "Elapsed Time [h:m:s]", "",
               help({std::string("Time elapsed ") + SINCE_START +
                     ", in hours, minutes and seconds."})),
    };
}

// Lays the frames out in two columns: the two boosts, their sum and the load in column 0, the 5V
// charger, the temperature and the voltages in column 1. None of the rows names a register or a
// decoder. attach_yaml_comments is not needed, since monitoring_frame has already set both
// comments of each row to empty text.
std::vector<FrameDesc> build_monitoring_frames() {
    const std::string thermistor_use = "Used to decode the temperature during monitoring.";
    std::vector<FrameDesc> frames;

    const std::string lp = "transferred through the low-power boost converter";
    // The factor is given without a number format on purpose of size: a fixed format such as ".3f"
    // would show 1.24e-08 as 0.000. It stands first in the vector, so it is also the first row of
    // the frame.
    std::vector<ParamDesc> lp_rows{
        mon_en("ALPHA_SRCLP", "ALPHA (from calibration)", 1.24e-08, "", "",
               alpha_help("Low-power boost converter", "Psto_lp_src",
                          "from the source to the storage element through the low-power boost "
                          "converter",
                          "APMxBSTLP", " (when the APM is in power mode)"))};
    // The temporary vector lives until the loop ends, so its rows can be moved out one by one.
    for (auto& p : converter_readings("SRCLP", lp)) lp_rows.push_back(std::move(p));
    frames.push_back(monitoring_frame("Low-power boost APM", 0, 0, std::move(lp_rows)));

    const std::string hp = "transferred through the high-power boost converter";
    // The mode note is empty here because, as the help of APM_BSTHP says, this converter counts
    // pulses in both APM modes. Its ALPHA is therefore energy-like per pulse count and of another
    // size than that of the low-power boost; the two defaults cannot be exchanged.
    std::vector<ParamDesc> hp_rows{
        mon_en("ALPHA_SRCHP", "ALPHA (from calibration)", 1.07e-05, "", "",
               alpha_help("High-power boost converter", "Psto_hp_src",
                          "from the source to the storage element through the high-power boost "
                          "converter",
                          "APMxBSTHP", ""))};
    for (auto& p : converter_readings("SRCHP", hp)) hp_rows.push_back(std::move(p));
    frames.push_back(monitoring_frame("High-power boost APM", 1, 0, std::move(hp_rows)));

    const std::string both = "transferred from the source through both boost converters";
    // Written out by hand instead of using converter_readings, because a sum has neither an ALPHA
    // of its own nor an elapsed time. The ids still follow the same pattern, with SRC as the key.
    frames.push_back(monitoring_frame(
        "Sum of boosts APM", 2, 0,
        {
            mon_tx("APM_W_SRC", "APM [W]", "",
                   help({"Power " + both + " during the last APM window, in watts."})),
            mon_tx("APM_W_AVG_SRC", "APM Average [W]", "",
                   help({"Average power " + both + ", in watts, " + SINCE_START +
                         " or the last reset of the averages."})),
            mon_tx("APM_J_ACC_SRC", "Energy Acc. [J]", "",
                   help({"Energy " + both + ", in joules, " + SINCE_START +
                         " or the last reset of the energy accumulators."})),
        }));

    std::vector<ParamDesc> load_rows =
        converter_readings("LOAD", "delivered to the load through the buck converter");
    // converter_readings returns only the four readings, so the factor is put in front of them to
    // make it the first row, as in the boost frames.
    load_rows.insert(load_rows.begin(),
                     mon_en("ALPHA_LOAD", "ALPHA (from calibration)", 2.19e-09, "", "",
                            alpha_help("Load (buck converter)", "Psto_load",
                                       "from the storage element to the load through the buck "
                                       "converter",
                                       "APMxLOAD", " (when the APM is in power mode)")));
    // Gives the first three rows explicit places, which become grid rows 1 to 3. The remaining two
    // are unplaced and take the running number, which counted the placed rows as well and stands
    // at 4, so the five rows follow each other without a gap. With the rows in another order,
    // these places would go to other rows.
    for (int i = 0; i < 3; ++i) load_rows[i] = at(std::move(load_rows[i]), i, 0);
    frames.push_back(monitoring_frame("Load APM", 3, 0, std::move(load_rows)));

    const std::string chg = "delivered by the 5V charger to the storage element";
    // The charging current is typed in and not measured, so the power is an estimate: 135 mA at 4
    // V with a duty cycle of 50 % gives 0.135 * 4 * 0.5 = 0.27 W. Its default is the text "135.0",
    // not a number, and with no format it is shown exactly so. The duty cycle row takes the place
    // of a calibration factor, which this frame does not have.
    frames.push_back(monitoring_frame(
        "5V Charger APM", 0, 1,
        {
            mon_en("I5V_CC", "Charging Current [mA]", "135.0", "", "",
                   help({"Charging current of the 5V charger, in milliamperes.",
                         "Used to estimate the 5V charger power while the storage element "
                         "voltage is at or above Vovdis. Below Vovdis the charger limits its "
                         "current to 6.75 mA."})),
            mon_tx("CHG5V_TIME", "Charging Duty Cycle [%]", ".0f",
                   help({"Share of the last APM window during which the 5V charger was "
                         "charging, in percent, from the 5V charger APM counter."})),
            mon_tx("APM_W_CHG5V", "APM [W]", "",
                   help({"Power " + chg + " during the last APM window, in watts.",
                         "Estimated as the charging current times the storage element voltage "
                         "times the charging duty cycle."})),
            mon_tx("APM_W_AVG_CHG5V", "APM Average [W]", "",
                   help({"Average power " + chg + ", in watts, " + SINCE_START +
                         " or the last reset of the averages."})),
            mon_tx("APM_J_ACC_CHG5V", "Energy Acc. [J]", "",
                   help({"Energy " + chg + ", in joules, " + SINCE_START +
                         " or the last reset of the energy accumulators."})),
            mon_tx("APM_TIME_ELAPSED_CHG5V", "Elapsed Time [h:m:s]", "",
                   help({std::string("Time elapsed ") + SINCE_START +
                         ", in hours, minutes and seconds."})),
        }));

    // The ids end in _MEAS to keep these entries apart from RTH0, BETA, RDIV and T0 of the Write
    // tab; they are separate rows that merely start from the same constants. An edit of one set
    // does not by itself change the other. TEMP_MEAS names no decoder entries, so the link between
    // it and the four entries is not part of the description.
    frames.push_back(monitoring_frame(
        "Temperature Monitoring", 1, 1,
        {
            mon_en("RTH0_MEAS", "RTH0 [Ohm]", static_cast<int>(RTH0), ".0f", "rw",
                   help({"Thermistor nominal resistance at the temperature T0, in ohms.",
                         thermistor_use, THERMAL_SECTION})),
            mon_en(
                "BETA_MEAS", "BETA [K]", static_cast<int>(BETA), ".0f", "rw",
                help({"Thermistor BETA constant, in kelvins.", thermistor_use, THERMAL_SECTION})),
            mon_en("RDIV_MEAS", "RDIV [Ohm]", static_cast<int>(RDIV), ".0f", "rw",
                   help({"Resistance of the divider resistor in series with the thermistor, in "
                         "ohms.",
                         thermistor_use, THERMAL_SECTION})),
            mon_en("T0_MEAS", "T0 [K]", T0, ".2f", "rw",
                   help({"Temperature at which the thermistor resistance is RTH0, in kelvins.",
                         thermistor_use, THERMAL_SECTION})),
            mon_tx("TEMP_MEAS", "Temperature [°C]", ".2f",
                   help({"Temperature measured by the QVR62471 through the thermistor, in "
                         "degrees Celsius."})),
        }));

    // Both use ".3f", as SRCDATA and STODATA do, so the same voltage reads alike in the Read and
    // Monitoring tabs.
    frames.push_back(monitoring_frame(
        "System Voltages", 2, 1,
        {
            mon_tx("SRC_MEAS", "SRC Target [V]", ".3f",
                   help({"Source regulation target voltage reported by the QVR62471, in volts."})),
            mon_tx("STO_MEAS", "STO Measure [V]", ".3f",
                   help({"Storage element voltage measured by the QVR62471, in volts."})),
        }));

    return frames;
}

}  // namespace

// The four parameters share one type and are passed by position, so a swapped pair compiles and
// gives wrong temperatures. The list has 255 elements, and element i belongs to code 255 - i. Code
// 0 is left out: by the divider formula in the RDIV help, 256 * Rth / (Rth + RDIV), it would mean
// a resistance of zero, for which the BETA equation has no finite temperature. One codec fills the
// list for all four thresholds, so it relies on their codes meaning the same temperatures.
Value::List temperatures_from_config(const Value& rdiv, const Value& rth0, const Value& beta,
                                     const Value& t0) {
    Value::List temperatures;
    temperatures.reserve(255);
    // Code 255 is the coldest, so the list rises. The codec takes (code, beta, rth0, rdiv, t0).
    for (int code = 255; code >= 1; --code)
        temperatures.push_back(Chip::TEMPCOLDCH_to_temperature(code, beta, rth0, rdiv, t0));
    return temperatures;
}

// The keys are what the frames name as their parent_frame, so a key changed here must be changed
// in the frame() calls too. All sub-tabs lie in row 0, and the column gives their order. The SRC
// key serves three frames, the others one each; the interrupt key differs from the name of the
// frame inside it.
const std::vector<TopFrameDesc>& write_read_top_frames() {
    static const std::vector<TopFrameDesc> top_frames{
        {"src_frame", 0, 0, std::nullopt, "SRC"},     {"chg5v_frame", 0, 1, std::nullopt, "5V_IN"},
        {"sto_frame", 0, 2, std::nullopt, "STO"},     {"load_frame", 0, 3, std::nullopt, "LOAD"},
        {"apm_frame", 0, 4, std::nullopt, "APM"},     {"temp_frame", 0, 5, std::nullopt, "THERMAL"},
        {"irq_top_frame", 0, 6, std::nullopt, "IRQ"},
    };
    return top_frames;
}

// Built once on the first call, and the reference stays valid until the program ends. Callers that
// need changes, such as resolved default widths, must work on a copy. If the comment check throws
// during the build, the static stays unset, so the exception reaches the caller and the next call
// tries again.
const std::vector<FrameDesc>& write_read_frame_configs() {
    static const std::vector<FrameDesc> frames = build_write_read_frames();
    return frames;
}

// Kept apart from the Write and Read list, so an id is looked up in one list or the other. Its
// frames name a parent, "main_frame", that is not among the sub-tabs above.
const std::vector<FrameDesc>& monitoring_frame_configs() {
    static const std::vector<FrameDesc> frames = build_monitoring_frames();
    return frames;
}

// Help texts for the controls that are not parameter rows, such as buttons and labels; the rows
// carry theirs in ParamDesc::info. The start of an id tells the tab the control belongs to. The
// texts are stored as pairs in a vector and searched from the front, so the first of two equal ids
// would win.
const std::vector<std::pair<std::string, std::string>>& various_info() {
    static const std::vector<std::pair<std::string, std::string>> info{
        {"COM_PORT_CB", "COM port used to communicate with the QVR."},
        {"COM_PORT_RESCAN", "Rescans the available COM ports."},
        {"MONTAB_START_STOP",
         "Start / stop the monitoring of the APM, temperature and system voltages."},
        {"MONTAB_RESET_POWER_BTN", "Resets all the APM power averaging."},
        {"MONTAB_RESET_ENERGY_BTN", "Resets all the APM energy accumulators."},
        {"MONTAB_CHARTS",
         "Opens the charts of the monitoring run: the converters' powers, the storage voltage "
         "with the source target, and the temperature, against time.\n\n"
         "The charts keep the last run and the summaries of earlier runs until the program "
         "closes."},
        {"WRITAB_WRITE",
         "Converts the values set in the I²C configuration tool to QVR register values and "
         "writes them to the QVR through the I²C interface."},
        {"WRITAB_RESET", "Resets the I²C configuration tool values to default values."},
        {"WRITAB_SAVE",
         "Saves the current I²C configuration tool settings to a YAML file that can be loaded "
         "later.\n\n"
         "Clicking on this button opens a browser to let you choose where to save the YAML "
         "file."},
        {"WRITAB_READ",
         "Opens a YAML file and loads the values to the I²C configuration tool.\n\n"
         "Clicking on this button opens a browser to let you pick the YAML file to be opened.\n\n"
         "The YAML file must contain all the data the I²C configuration tool needs. Generate a "
         "reference file with the Save to yaml file button and use it as a template for "
         "configuring the QVR."},
        {"WRITAB_REGCOPY",
         "Copies all the register map values as generated from the I²C configuration tool "
         "settings.\n\n"
         "The read-only register values are copied with a value of 0x00.\n\n"
         "This may be useful for direct pasting in user code."},
        {"WRITAB_REGFILE",
         "Saves all the QVR register values as generated from the I²C configuration tool "
         "settings to a text file.\n\n"
         "The read-only register values are saved with a value of 0x00.\n\n"
         "This may be useful for direct pasting in user code."},
        {"WRITAB_READ_CHIP_VER",
         "QVR hardware version as contained in the VERSION register.\n\n"
         "Clicking this button checks the version and displays it in a popup window."},
        {"WRITAB_LOADED_YAML", "Currently loaded YAML file path."},
        {"READTAB_READ", "Reads the whole QVR register set and displays it as user values."},
        {"READTAB_SIMULATE",
         "Simulates an QVR register read by loading the configuration set in the Write "
         "Registers tab."},
        {"READRAWTAB_READ", "Reads the whole QVR register set and displays the raw values."},
        {"WRITERAWTAB_WRITE",
         "Writes the raw values set in the I²C configuration tool to the QVR through the I²C "
         "interface."},
        {"WRITERAWTAB_SET",
         "Converts the user values set in the Write Registers tab to raw register values and "
         "sets them in the I²C configuration tool."},
        {"WRITERAWTAB_CLEAR", "Clears the register values in the Write Registers tab."},
        {"MONTAB_DATALOG",
         "Creates a CSV and a TXT file following the YAML format for data logging of the "
         "monitoring and the corresponding configuration."},
    };
    return info;
}

// An unknown id gives the same filler that a row without help has, not an error. A new control
// therefore works before its text is written, but a misspelt id shows up only in the displayed
// text.
std::string various_info_text(const std::string& widget_id) {
    for (const auto& [id, text] : various_info())
        if (id == widget_id) return text;
    return "No info.";
}

// The pointer leads into `frames`, so it is valid only while that vector lives and is not changed;
// a list returned by value must be stored before it is searched. The shared lists of the accessors
// above meet this for the whole run. The first row with the id is returned, and callers have to be
// ready for a null pointer.
const ParamDesc* find_param(const std::vector<FrameDesc>& frames, const std::string& yaml_id) {
    for (const auto& f : frames)
        for (const auto& p : f.params)
            if (p.yaml_id == yaml_id) return &p;
    return nullptr;
}

}  // namespace qvr::qvr62471_tables
