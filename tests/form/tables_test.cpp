// The chip's parameter tables: the choices offered, the decoders behind the Read tab, the rows
// the Write tab and its YAML file are made of, and the help texts.
#include <gtest/gtest.h>

#include <algorithm>
#include <map>
#include <set>
#include <string>
#include <vector>

#include "core/chip/qvr62471b.h"
#include "core/errors.h"
#include "core/form/qvr62471_tables.h"
#include "core/number_text.h"
#include "core/yaml_io.h"
#include "build_paths.h"

namespace qvr {
namespace {

using namespace qvr62471_tables;

// Checks the chip's parameter tables against the decoders, the register map, the default YAML file
// and the help texts. The helpers at the top find rows by id, flatten frames into row lists and
// turn values into the texts a choice box shows. Most tests then walk over whole tables, so a
// newly added row is checked without a new test, while a few fixed examples pin exact numbers and
// texts. A row that does not exist ends the test with an exception that names its id.
const ParamDesc& row_of(const std::vector<FrameDesc>& frames, const std::string& id) {
    const ParamDesc* p = find_param(frames, id);
    if (p == nullptr) throw std::runtime_error("no row " + id);
    return *p;
}

// Looks in the table shared by the Write and Read tabs; rows of the Monitoring tab have to be
// fetched through row_of() with their own table.
const ParamDesc& wr(const std::string& id) {
    return row_of(write_read_frame_configs(), id);
}

// The pointers lead into the given frames, so these must outlive the result. Table order is kept,
// which the comparison with the YAML file depends on.
std::vector<const ParamDesc*> all_rows(const std::vector<FrameDesc>& frames) {
    std::vector<const ParamDesc*> rows;
    for (const auto& f : frames)
        for (const auto& p : f.params) rows.push_back(&p);
    return rows;
}

// Looks for a "w" anywhere in the text, so both "w" and "rw" count as writable.
bool writable(const ParamDesc& p) {
    return p.read_write.find('w') != std::string::npos;
}

// A value as a choice box of the row shows it: numbers in the row's fixed format, the YAML
// texts and booleans through the choice map.
std::string shown(const Value& v, const std::string& format) {
    if (v.is_bool()) return v.as_bool() ? "Enable" : "Disable";
    // Accepts a format like ".2f" with a single digit, which is the number of decimals. "06X" is
    // also three characters long but does not start with a dot, so it falls through to the plain
    // text below.
    if (v.is_number() && format.size() == 3 && format[0] == '.')
        return fixed_text(v.as_double(), format[1] - '0');
    if (v.is_text() && v.as_text() == "counter") return "Counter";
    if (v.is_text() && v.as_text() == "power") return "Power";
    return v.str();
}

std::vector<std::string> shown_choices(const ParamDesc& p) {
    std::vector<std::string> texts;
    // The row's values must be a list, so this suits choice rows and not entries, whose value is a
    // single number or text.
    for (const Value& v : p.values.as_list()) texts.push_back(shown(v, p.nb_format));
    return texts;
}

// Neighbouring separators give an empty piece and an empty text gives one empty piece, so the
// result is never empty. The separator must not be empty, or the start would not move on.
std::vector<std::string> split(const std::string& text, const std::string& separator) {
    std::vector<std::string> out;
    std::size_t start = 0;
    for (;;) {
        const std::size_t end = text.find(separator, start);
        // For the last piece end is npos; the length is then larger than what is left, and
        // substr() stops at the end of the text.
        out.push_back(text.substr(start, end - start));
        if (end == std::string::npos) return out;
        start = end + separator.size();
    }
}

std::vector<std::string> paragraphs(const std::string& text) {
    return split(text, "\n\n");
}

// --- Temperature choices ---------------------------------------------------------------------

TEST(TablesTemperatures, DefaultThermistorRisesThroughTheRegisterResetValues) {
    // The list runs from code 255 down to code 1, so index i belongs to code 255 - i and there are
    // 255 entries. Index 46, for example, is code 209.
    const Value::List t = temperatures_from_config(22000, 10000, 3380, 298.15);
    ASSERT_EQ(t.size(), 255u);
    // Strictly rising: two equal neighbours would fail as well.
    for (std::size_t i = 1; i < t.size(); ++i) EXPECT_LT(t[i - 1].as_double(), t[i].as_double());
    const struct {
        std::size_t index;
        const char* text;
    } landmarks[] = {{0, "-81.83"}, {46, "-24.93"}, {231, "69.78"}, {254, "240.23"}};
    for (const auto& l : landmarks) EXPECT_EQ(fixed_text(t[l.index].as_double(), 2), l.text);
    // The four threshold rows must offer exactly the list computed from these default thermistor
    // numbers.
    for (const char* id :
         {"TEMP_COLD_CHARGE", "TEMP_COLD_DISCHARGE", "TEMP_HOT_CHARGE", "TEMP_HOT_DISCHARGE"})
        EXPECT_EQ(wr(id).values, Value(t)) << id;
}

TEST(TablesTemperatures, EachThermistorNumberReachesTheDecoderByMeaning) {
    // All four differ, so a swapped pair changes the temperatures.
    const Value rdiv = 10000, rth0 = 47000, beta = 4050, t0 = 300.0;
    // The two functions take the same numbers in different orders: this one rdiv, rth0, beta, t0,
    // the decoder beta, rth0, rdiv, t0 after the code.
    const Value::List t = temperatures_from_config(rdiv, rth0, beta, t0);
    // Both ends and the middle of the range: code 255 is index 0, 128 is index 127 and 1 is index
    // 254.
    for (int code : {255, 128, 1})
        EXPECT_DOUBLE_EQ(t[255 - code].as_double(),
                         QVR62471B::TEMP_to_temperature(code, beta, rth0, rdiv, t0))
            << code;

    // The Read tab passes the entries in the order the rows list them.
    const std::map<std::string, Value> entries{
        {"BETA", beta}, {"RTH0", rth0}, {"RDIV", rdiv}, {"T0", t0}};
    for (const char* id : {"TEMP_COLD_CHARGE", "TEMP_COLD_DISCHARGE", "TEMP_HOT_CHARGE",
                           "TEMP_HOT_DISCHARGE", "CURRENT_TEMP"}) {
        const ParamDesc& p = wr(id);
        std::vector<Value> args{100};
        // Follows the row's own entry order, so a row that lists its entries differently from what
        // its decoder expects gives another temperature. An entry name missing from the map throws
        // here.
        for (const auto& e : p.register_decoder_entries) args.push_back(entries.at(e));
        EXPECT_DOUBLE_EQ(p.register_decoder(args).as_double(),
                         QVR62471B::TEMP_to_temperature(100, beta, rth0, rdiv, t0))
            << id;
    }
}

// One failing code is enough to make the whole call throw; no shortened list comes back.
TEST(TablesTemperatures, ArithmeticFailuresKeepTheirKind) {
    // The thermistor callbacks catch exactly these two and restore the entries.
    EXPECT_THROW(temperatures_from_config(0, 10000, 3380, 298.15), ValueError);
    // rdiv == rth0 and beta 0: code 128 gives ln(1) + 0 in the denominator.
    EXPECT_THROW(temperatures_from_config(10000, 10000, 0, 298.15), ZeroDivisionError);
}

// --- Choices -------------------------------------------------------------------------------------

TEST(TablesChoices, LongListsShowDistinctTextsFromFirstToLast) {
    const struct {
        const char* id;
        std::size_t count;
        const char* first;
        const char* last;
    } cases[] = {
        {"SRC_LVL", 159, "0.300", "4.318"},
        {"VOVCH", 102, "2.700", "4.594"},
        {"VOVDIS", 64, "2.400", "3.581"},
        {"APMACC_COUNT", 256, "1", "256"},
    };
    for (const auto& c : cases) {
        // Compares the texts after rounding, because two different values may look the same in the
        // row's format.
        const std::vector<std::string> texts = shown_choices(wr(c.id));
        ASSERT_EQ(texts.size(), c.count) << c.id;
        EXPECT_EQ(texts.front(), c.first) << c.id;
        EXPECT_EQ(texts.back(), c.last) << c.id;
        // A set drops duplicates, so equal sizes mean that no text occurs twice.
        EXPECT_EQ(std::set<std::string>(texts.begin(), texts.end()).size(), texts.size()) << c.id;
    }
    const std::vector<std::string> counts = shown_choices(wr("APMACC_COUNT"));
    // Choice n sits at index n - 1, without gaps, up to 256.
    for (int n = 1; n <= 256; ++n) EXPECT_EQ(counts[n - 1], std::to_string(n));
}

TEST(TablesChoices, ApmModeOffersCounterThenPower) {
    // The order matters because a choice box starts on its first choice, here "Counter".
    EXPECT_EQ(wr("APM_MODE").values, Value(Value::List{"Counter", "Power"}));
}

// --- The Write tab and its file --------------------------------------------------------------

TEST(TablesWriteTab, HoldsTheControllerKeysInFileOrder) {
    // The keys are taken in the order the map yields them and compared below as a sequence, so a
    // row moved within the table fails even if its id is right.
    const ConfigMap defaults = read_yaml_file(std::string(QVR_TEST_DATA_DIR) + "/cv_defaults.yaml");
    std::vector<std::string> keys;
    for (const auto& [key, value] : defaults) keys.push_back(key);

    // Each row goes to one of the two lists by its write flag, and both lists keep the table's
    // order.
    std::vector<std::string> written, read_only;
    for (const ParamDesc* p : all_rows(write_read_frame_configs()))
        (writable(*p) ? written : read_only).push_back(p->yaml_id);
    // The fixed count also catches a key that was removed from the table and the file alike, which
    // the comparison after it would let pass.
    EXPECT_EQ(written.size(), 49u);
    EXPECT_EQ(written, keys);
    EXPECT_EQ(read_only, (std::vector<std::string>{"SRCDATA", "STODATA", "APM_BSTLP", "APM_BSTHP",
                                                   "APM_LOAD", "CURRENT_TEMP"}));
}

TEST(TablesWriteTab, EveryWrittenRowCarriesBothYamlComments) {
    for (const ParamDesc* p : all_rows(write_read_frame_configs())) {
        if (!writable(*p)) continue;
        // Must be an ASSERT, since the loop below dereferences both optionals.
        ASSERT_TRUE(p->yaml_pre_comment && p->yaml_inline_comment) << p->yaml_id;
        // Anything else on the line would break the file for the YAML reader.
        for (const std::string* c : {&*p->yaml_pre_comment, &*p->yaml_inline_comment}) {
            if (c->empty()) continue;
            // A comment may span several lines, and each of them needs its own "# " at the start;
            // a gap between lines would give an empty piece and fail.
            for (const std::string& line : split(*c, "\n"))
                EXPECT_EQ(line.rfind("# ", 0), 0u) << p->yaml_id << ": " << line;
        }
    }
    // These read-only rows have no comments at all, which is different from the empty comments of
    // CURRENT_TEMP checked next.
    for (const char* id : {"SRCDATA", "STODATA", "APM_BSTLP", "APM_BSTHP", "APM_LOAD"}) {
        EXPECT_FALSE(wr(id).yaml_pre_comment) << id;
        EXPECT_FALSE(wr(id).yaml_inline_comment) << id;
    }
    EXPECT_EQ(wr("CURRENT_TEMP").yaml_pre_comment, "");
    EXPECT_EQ(wr("CURRENT_TEMP").yaml_inline_comment, "");
    EXPECT_EQ(wr("SRC_LOW").yaml_inline_comment,
              "# Threshold in Volt, options: if SRC_MODE is \"Constant Voltage\": \"Reserved\" , "
              "and if SRC_MODE is \"MPPT\": 0.300, 0.360, 0.405, 0.510, 0.600");
}

TEST(TablesWriteTab, FrameTitlesFillTheYamlLineAndNameATopFrame) {
    std::set<std::string> pages;
    for (const auto& t : write_read_top_frames()) pages.insert(t.key);
    for (const auto& f : write_read_frame_configs()) {
        const std::string& t = f.yaml_frame_title;
        // A title line is 22 hashes, a space, the title, a space and hashes up to 120 characters.
        // For the first frame that is 22 + 24 + 74, where 24 is the title with its two spaces.
        EXPECT_EQ(t.size(), 120u) << t;
        EXPECT_EQ(t.substr(0, 23), std::string(22, '#') + " ") << t;
        // Index 23 comes right after the hashes and the space, so it must already be the title's
        // first character.
        EXPECT_NE(t[23], '#') << t;
        EXPECT_EQ(t.back(), '#') << t;
        // A frame names its page by key, so a misspelt parent would match no top frame.
        EXPECT_TRUE(pages.count(f.parent_frame)) << f.parent_frame;
    }
    EXPECT_EQ(write_read_frame_configs().front().yaml_frame_title,
              std::string(22, '#') + " Boost LP/HP converters " + std::string(74, '#'));
}

TEST(TablesWriteTab, YamlIdsAreUniqueInEachTable) {
    for (const auto* frames : {&write_read_frame_configs(), &monitoring_frame_configs()}) {
        // Created anew for each table, so the same id may appear in both tables but not twice in
        // one. A duplicate would be hidden from lookups that stop at the first match.
        std::set<std::string> ids;
        for (const ParamDesc* p : all_rows(*frames))
            EXPECT_TRUE(ids.insert(p->yaml_id).second) << p->yaml_id;
    }
}

// --- Decoders ----------------------------------------------------------------------------------

// The Read tab's arguments for a row: its registers' values, then its entries' defaults.
std::vector<Value> reset_arguments(const ParamDesc& p) {
    // The order is part of the contract with the decoders. A temperature row gets one register
    // value followed by its four thermistor entries.
    std::vector<Value> args;
    for (int address : p.register_address)
        args.emplace_back(static_cast<int>(QVR62471B::REG.get_by_address(address)->default_value));
    // The entries are themselves rows of the same table, and their values are single defaults that
    // can be passed on directly.
    for (const auto& e : p.register_decoder_entries) args.push_back(wr(e).values);
    return args;
}

TEST(TablesDecoders, RegisterResetValuesDecodeToAnOfferedChoice) {
    // Reset values the form deliberately does not offer: level code 1 reads 0.0 V, below the
    // lowest level; "Reserved" only shows while the threshold is locked in constant voltage.
    const std::set<std::string> outside_choices{"SRC_LVL", "SRC_LOW"};
    for (const ParamDesc* p : all_rows(write_read_frame_configs())) {
        // A row without a decoder must not name a register either, as its value could not be
        // turned into anything to show.
        if (!p->register_decoder) {
            EXPECT_TRUE(p->register_address.empty()) << p->yaml_id;
            continue;
        }
        // Declared outside the macro so that the value assigned inside it is still there for the
        // checks below.
        Value decoded;
        ASSERT_NO_THROW(decoded = p->register_decoder(reset_arguments(*p))) << p->yaml_id;
        // A check box is compared by value, but a choice box by its shown text, since a decoder
        // may return "counter" for "Counter" or a number with more decimals than the list shows.
        // For other rows it is enough that the decoder does not throw.
        if (p->type == ParamType::CK) {
            EXPECT_TRUE(contains(p->values.as_list(), decoded)) << p->yaml_id;
        } else if (p->type == ParamType::DD && !outside_choices.count(p->yaml_id)) {
            const auto choices = shown_choices(*p);
            const std::string text = shown(decoded, p->nb_format);
            EXPECT_NE(std::find(choices.begin(), choices.end(), text), choices.end())
                << p->yaml_id << " reads " << text;
        }
    }
}

TEST(TablesDecoders, SeveralRegistersArriveInAddressOrder) {
    const ParamDesc& level = wr("SRC_LVL");
    // The decoder gets one value per address in this order, so in {12, 24} the 12 is from register
    // 1 and the 24 from register 2.
    EXPECT_EQ(level.register_address, (std::vector<int>{1, 2}));
    EXPECT_EQ(level.register_decoder({12, 24}), Value(4.455));
    // 0.3 is the lowest level the row offers, shown as "0.300".
    EXPECT_EQ(level.register_decoder({10, 4}), Value(0.3));

    const ParamDesc& apm = wr("APM_BSTLP");
    EXPECT_EQ(apm.register_address, (std::vector<int>{28, 29, 30}));
    // The lowest address holds the lowest byte: 0x34, then 0x12 shifted by 8, then the last byte
    // shifted by 16. Its top bit is not part of the value, so 0xFF counts as 0x7F and the result
    // is 0x7F1234.
    EXPECT_EQ(apm.register_decoder({0x34, 0x12, 0xFF}), Value(0x7F1234));

    EXPECT_THROW(level.register_decoder({12}), InvalidArgument);
    // This decoder needs five arguments, the register and four entries; with two it must throw,
    // not compute from what it has.
    EXPECT_THROW(wr("CURRENT_TEMP").register_decoder({100, 3380}), InvalidArgument);
}

// --- Help texts --------------------------------------------------------------------------------

TEST(TablesHelp, FollowTheParagraphPattern) {
    // The expected closing paragraph is built from WEBSITE_URL, so the address itself can change
    // without touching the test.
    const std::string website =
        std::string("For more information, see datasheet at ") + WEBSITE_URL + ".";
    const std::string simulate =
        "The value displayed after clicking on the Simulate reading (settings from Write tab) "
        "button is not relevant.";
    // Rows whose help must carry the simulation note as the paragraph before the last.
    const std::set<std::string> simulated{"SRCDATA", "STODATA", "CURRENT_TEMP"};

    std::vector<const ParamDesc*> rows = all_rows(write_read_frame_configs());
    for (const ParamDesc* p : all_rows(monitoring_frame_configs())) rows.push_back(p);
    for (const ParamDesc* p : rows) {
        const std::vector<std::string> parts = paragraphs(p->info);
        // Must be an ASSERT, because parts.size() - 2 below would wrap around for a text with a
        // single paragraph.
        ASSERT_GE(parts.size(), 2u) << p->yaml_id;
        // A single line break stays inside a paragraph after the split and is found here; three in
        // a row leave one at the start of the next paragraph.
        for (const auto& part : parts)
            EXPECT_TRUE(!part.empty() && part.find('\n') == std::string::npos)
                << p->yaml_id << ": stray line break or empty paragraph";
        EXPECT_EQ(parts.back(), website) << p->yaml_id;
        // Comparing the two conditions checks both directions: a listed row without the note
        // fails, and so does an unlisted row that has it.
        EXPECT_EQ(parts[parts.size() - 2] == simulate, simulated.count(p->yaml_id) == 1)
            << p->yaml_id;

        // The reference names every register the row decodes, and only such rows have one.
        std::vector<std::string> refs;
        // Matches the start of the paragraph only, so the wording after it is free to differ
        // between rows.
        for (const auto& part : parts)
            if (part.rfind("The corresponding register", 0) == 0) refs.push_back(part);
        if (p->register_address.empty()) {
            EXPECT_TRUE(refs.empty()) << p->yaml_id;
            continue;
        }
        // Exactly one reference is allowed, and refs[0] below relies on it being there.
        ASSERT_EQ(refs.size(), 1u) << p->yaml_id;
        for (int address : p->register_address)
            EXPECT_NE(refs[0].find(QVR62471B::REG.get_by_address(address)->name), std::string::npos)
                << p->yaml_id << ": " << refs[0];
    }
    // Each interrupt row names its own bit.
    EXPECT_NE(wr("IRQ_APMDONE_ENABLE").info.find("IRQEN1.APMDONE."), std::string::npos);
    // The searched text ends with the full stop, so a longer bit name that merely begins the same
    // would not match.
    EXPECT_NE(wr("IRQ_I2CRDY_ENABLE").info.find("IRQEN0.I2CRDY."), std::string::npos);
}

TEST(TablesHelp, QuotedTextsAreExact) {
    const std::string website =
        std::string("For more information, see datasheet at ") + WEBSITE_URL + ".";
    // The whole text is compared, including the blank lines between paragraphs, so any rewording
    // in the tables has to be repeated here.
    EXPECT_EQ(wr("BOOSTLP_TMULT").info,
              "Low-power boost converter timings multiplier factor, used to modify the on/off "
              "timings of the boost converter.\n\n"
              "Higher timing multiplier values increase the boost inductor peak current, allowing "
              "the QVR62471 to extract more average current from the source to the storage "
              "element.\n\n"
              "The corresponding register field is BSTLPCFG.TMULT.\n\n" +
                  website);
    EXPECT_EQ(wr("APM_MODE").info,
              "Average power monitoring mode.\n\n"
              "This setting applies to the low-power boost APM and load APM only (not the "
              "high-power boost APM or 5V charger APM).\n\n"
              "Choose Power for power metering or Counter to read the number of DC-DC pulses.\n\n"
              "The corresponding register field is APM.MODE.\n\n" +
                  website);
    // A Monitoring row has no register, so its text goes from the explanation straight to the
    // closing paragraph without a register reference.
    EXPECT_EQ(row_of(monitoring_frame_configs(), "ALPHA_SRCLP").info,
              "Low-power boost converter ALPHA parameter.\n\n"
              "ALPHA is defined as follows: ALPHA = Psto_lp_src / APM\n\n"
              "Psto_lp_src [W] is the power transferred from the source to the storage element "
              "through the low-power boost converter.\n\n"
              "APM is the decoded value read from the APMxBSTLP registers (when the APM is in "
              "power mode).\n\n"
              "The ALPHA parameter varies according to various parameters. Determine it by "
              "measuring the power transferred from the source to the storage element through "
              "the low-power boost converter and calculating the average Psto_lp_src / APM "
              "ratio.\n\n" +
                  website);
}

TEST(TablesHelp, ButtonsAreFoundByWidgetId) {
    EXPECT_EQ(various_info_text("WRITAB_SAVE"),
              "Saves the current I²C configuration tool settings to a YAML file that can be "
              "loaded later.\n\n"
              "Clicking on this button opens a browser to let you choose where to save the YAML "
              "file.");
    // Counts the paragraphs only, so the wording of this help text may change freely as long as
    // its three-part structure stays.
    EXPECT_EQ(paragraphs(various_info_text("WRITAB_READ")).size(), 3u);
    // An unknown widget id gives a fallback text and does not throw, unlike a row lookup in these
    // tests.
    EXPECT_EQ(various_info_text("NO_SUCH_BUTTON"), "No info.");
}

// --- The Monitoring tab ----------------------------------------------------------------------

TEST(TablesMonitoring, RowsAreDisplaysAndEntriesWithoutRegisters) {
    for (const ParamDesc* p : all_rows(monitoring_frame_configs())) {
        EXPECT_TRUE(p->register_address.empty() && !p->register_decoder) << p->yaml_id;
        // The comments must be present but empty; an absent one would not compare equal to "".
        EXPECT_EQ(p->yaml_pre_comment, "") << p->yaml_id;
        EXPECT_EQ(p->yaml_inline_comment, "") << p->yaml_id;
        if (p->type == ParamType::TX) {
            // A display starts with an empty text as its value, not with an unset value.
            EXPECT_EQ(p->values, Value("")) << p->yaml_id;
        }
    }
    // The monitoring thermistor starts as the Write tab's.
    for (const char* id : {"RTH0", "BETA", "RDIV", "T0"}) {
        // The twin's id is the Write tab's id with "_MEAS" added, so RTH0 is paired with
        // RTH0_MEAS.
        const ParamDesc& twin = row_of(monitoring_frame_configs(), std::string(id) + "_MEAS");
        EXPECT_EQ(twin.values, wr(id).values) << id;
        // Equal values alone are not enough: with another format the two tabs would show the same
        // number as different texts.
        EXPECT_EQ(twin.nb_format, wr(id).nb_format) << id;
        EXPECT_EQ(twin.read_write, "rw") << id;
    }
}

}  // namespace
}  // namespace qvr
