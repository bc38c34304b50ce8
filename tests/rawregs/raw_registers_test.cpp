/*
 * Checks how typed register texts become chip writes, how the raw-register tab is laid out in
 * frames, and how register values are read back in bursts. The write tests go through WriteRun,
 * which turns a few address and text pairs into a full list of rows, hands it to
 * write_raw_registers with a lambda in place of the bridge, and keeps the attempted writes, the
 * dialogs and the outcome for the assertions. The frame and read tests work straight from the
 * chip's register map. Box and console texts are compared in full, so a change of wording breaks
 * these tests too.
 */
#include "core/form/raw_registers.h"

#include <gtest/gtest.h>

#include <climits>

#include "core/chip/qvr62471b.h"

namespace qvr {
namespace {

const QVR62471BRegisters& MAP = QVR62471B::REG;

struct Box {
    std::string kind, title, text;
    bool operator==(const Box&) const = default;
};

// Keeps what would have been shown instead of showing it. Boxes and console lines go into separate
// lists, so a test can check the order within each list but not whether a box came before a line.
class RecordingDialogs : public NoFileDialogs {
public:
    std::vector<Box> boxes;
    std::vector<std::string> lines;
    void show_error(const std::string& t, const std::string& x) override {
        boxes.push_back({"error", t, x});
    }
    void show_info(const std::string& t, const std::string& x) override {
        boxes.push_back({"info", t, x});
    }
    void console(const std::string& line) override { lines.push_back(line); }
};

using Writes = std::vector<std::pair<int, int>>;

// The write tab's entries in address order, every one empty but those given.
std::vector<std::pair<Register, std::string>> entries(
    const std::vector<std::pair<int, std::string>>& texts) {
    // There is one row for each register in the map, so a text given for an address that has no
    // register is dropped without notice.
    std::vector<std::pair<Register, std::string>> rows;
    for (const Register& reg : MAP.get_register_list()) {
        std::string text;
        // The loop does not stop at a match, so if an address is given twice the last text wins.
        for (const auto& [address, t] : texts)
            if (address == reg.address) text = t;
        rows.emplace_back(reg, text);
    }
    return rows;
}

// Runs the whole write in its constructor, so a test only has to read the members afterwards. The
// default failing_reg of -1 matches no register address, which makes each write succeed.
struct WriteRun {
    RecordingDialogs dialogs;
    Writes writes;
    RawWriteOutcome outcome;

    explicit WriteRun(const std::vector<std::pair<int, std::string>>& texts, int failing_reg = -1) {
        outcome = write_raw_registers(
            entries(texts),
            [&](int reg, int value) {
                // The attempt is recorded before the result is decided, so a write that fails
                // still appears in writes.
                writes.emplace_back(reg, value);
                return reg != failing_reg;
            },
            dialogs);
    }
};

TEST(RawRegisterText, ParsesLikeTheEntriesPromise) {
    struct Case {
        std::string text;
        std::optional<int> value;
    };
    // An empty optional means the text is rejected. Prefixes are lower case and must come first:
    // "0x0x1f" loses both "0x" and leaves "1f", which is 31, while " 0x1f" and "0X1F" are read as
    // decimal and rejected. Leading zeros stay decimal, single underscores between digits are
    // allowed, and a number too large for an int is held at INT_MAX.
    const Case cases[] = {
        {"0x1f", 31},
        {"0b101", 5},
        {"007", 7},
        {"256", 256},
        {"0x100", 256},
        {"-1", -1},
        {"0X1F", {}},
        {"0b2", {}},
        {"abc", {}},
        {"0x", {}},
        {"0xFF", 255},
        {" 42 ", 42},
        {"+12", 12},
        {"1_0", 10},
        {"1__0", {}},
        {"_10", {}},
        {"10_", {}},
        {"0x0x1f", 31},
        {"0x1f0x", 31},
        {"0b1_0", 2},
        {"0x_1f", {}},
        {"0x0X1f", 31},
        {"0B101", {}},
        {"", {}},
        {" 0x1f", {}},
        // Every "0x" goes in one pass; what is left may still carry the base's own prefix.
        {"0x00xx1", 1},
        {"0x0X_1f", 31},
        {"0b0B1", 1},
        {"0x-0X1f", -31},
        {"-0x1", {}},
        {"0x-1", -1},
        {"12.0", {}},
        {"1 2", {}},
        {"-", {}},
        {"99999999999999999999", INT_MAX},
        {"0x0x", {}},
    };
    for (const Case& c : cases) {
        EXPECT_EQ(parse_raw_register_text(c.text), c.value) << '"' << c.text << '"';
    }
}

// Two kinds of refusal are told apart here. "256" and "-1" parse as numbers but do not fit a
// register byte, so they get the range text; "abc" or "0b2" do not parse at all, so the box quotes
// the text and the register. Both end the run as InvalidEntry.
TEST(RawRegisterWrite, EachEntryTextWritesItsValueOrShowsItsBox) {
    struct Case {
        std::string text;
        std::optional<int> written;
        std::string error;  // the error box's text when nothing is written
    };
    const Case cases[] = {
        {"0x1f", 31, ""},
        {"0b101", 5, ""},
        {"007", 7, ""},
        {"256", {}, RAW_OUT_OF_RANGE_TEXT},
        {"0x100", {}, RAW_OUT_OF_RANGE_TEXT},
        {"-1", {}, RAW_OUT_OF_RANGE_TEXT},
        {"0X1F", {}, "Wrong value: 0X1F (register 0x05)"},
        {"0b2", {}, "Wrong value: 0b2 (register 0x05)"},
        {"abc", {}, "Wrong value: abc (register 0x05)"},
        {"0x", {}, "Wrong value: 0x (register 0x05)"},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.text);
        WriteRun run({{0x05, c.text}});
        if (c.written) {
            // One entry must give exactly one write, and the console line shows the value as a hex
            // byte whatever base was typed: "007" is logged as 0x07.
            EXPECT_EQ(run.writes, (Writes{{0x05, *c.written}}));
            EXPECT_EQ(run.dialogs.lines, std::vector<std::string>{"Register 0x05: written " +
                                                                  hex_byte_text(*c.written)});
        } else {
            EXPECT_TRUE(run.writes.empty());
            EXPECT_EQ(run.dialogs.boxes, (std::vector<Box>{{"error", "Error", c.error}}));
            EXPECT_EQ(run.outcome.end, RawWriteOutcome::End::InvalidEntry);
        }
    }
}

TEST(RawRegisterWrite, CtrlAloneIsOneWriteAndASuccessBoxCountingOne) {
    WriteRun run({{0x17, "0x01"}});
    EXPECT_EQ(run.writes, (Writes{{0x17, 1}}));
    EXPECT_EQ(run.dialogs.lines, std::vector<std::string>{"Register 0x17: written 0x01"});
    EXPECT_EQ(
        run.dialogs.boxes,
        (std::vector<Box>{{"info", "Success", "1 registers have been succesfully written."}}));
    EXPECT_EQ(run.outcome.end, RawWriteOutcome::End::Completed);
}

TEST(RawRegisterWrite, NothingTypedOpensNoBridge) {
    WriteRun run({});
    EXPECT_TRUE(run.writes.empty());
    // An empty run still tells the user something, through an info box without a title rather than
    // an error.
    EXPECT_EQ(run.dialogs.boxes, (std::vector<Box>{{"info", "", "Nothing to write !"}}));
}

// The row at 0x00 holds text that is not a number, so the skip has to come before parsing;
// otherwise the run would stop there with a "Wrong value" box. Skipped rows are left out of the
// count as well: four texts are given and one is reported.
TEST(RawRegisterWrite, ReadOnlyRowsAreSkippedWhateverTheyHold) {
    // The write tab shows "Read Only" in those rows; it must never reach the chip.
    WriteRun run({{0x00, RAW_READ_ONLY_TEXT}, {0x18, "0x01"}, {0xE0, "7"}, {0x02, "3"}});
    EXPECT_EQ(run.writes, (Writes{{0x02, 3}}));
    EXPECT_EQ(run.dialogs.boxes.back().text, "1 registers have been succesfully written.");
}

// Rows are not validated up front. The bad text at 0x05 is found only when its turn comes, so 0x01
// is already on the chip and stays written, while 0x06 is never tried.
TEST(RawRegisterWrite, StopsAtTheFirstBadRowAfterWritingTheOnesBefore) {
    WriteRun run({{0x01, "0x01"}, {0x05, "zz"}, {0x06, "3"}});
    EXPECT_EQ(run.writes, (Writes{{0x01, 1}}));
    EXPECT_EQ(run.dialogs.lines, std::vector<std::string>{"Register 0x01: written 0x01"});
    EXPECT_EQ(run.dialogs.boxes,
              (std::vector<Box>{{"error", "Error", "Wrong value: zz (register 0x05)"}}));
    EXPECT_EQ(run.outcome.written, 1);
    EXPECT_EQ(run.outcome.stopped_at, 0x05);
}

TEST(RawRegisterWrite, ABridgeFailureEndsTheRunWithoutItsOwnBox) {
    // write_and_check has shown the bridge error already.
    WriteRun run({{0x01, "1"}, {0x02, "2"}, {0x03, "3"}}, /*failing_reg=*/0x02);
    // 0x02 is listed because it was attempted, yet it has no console line below, since that line
    // follows a successful write. 0x03 is not attempted.
    EXPECT_EQ(run.writes, (Writes{{0x01, 1}, {0x02, 2}}));
    EXPECT_EQ(run.dialogs.lines, std::vector<std::string>{"Register 0x01: written 0x01"});
    EXPECT_TRUE(run.dialogs.boxes.empty());
    EXPECT_EQ(run.outcome.end, RawWriteOutcome::End::WriteFailed);
    EXPECT_EQ(run.outcome.stopped_at, 0x02);
}

// The map's 48 registers fill the first frame with 25 rows and the second with 23. The third frame
// is still returned, empty but with the same styling.
TEST(RawRegisterFrames, OneRowPerRegisterIn25RowColumns) {
    const auto frames = raw_register_frames(MAP, ParamType::EN, 12);
    ASSERT_EQ(frames.size(), 3u);
    EXPECT_EQ(frames[0].params.size(), 25u);
    EXPECT_EQ(frames[1].params.size(), 23u);
    EXPECT_TRUE(frames[2].params.empty());
    for (int i = 0; i < 3; ++i) {
        const FrameDesc& f = frames[i];
        EXPECT_EQ(f.col, i);
        EXPECT_EQ(f.row, 0);
        EXPECT_EQ(f.parent_frame, "main_frame");
        EXPECT_EQ(f.frame_name, "raw_reg_frame");
        EXPECT_EQ(f.title, "");
        EXPECT_EQ(f.label_width, 22);
        EXPECT_EQ(f.widget_width, 12);
        EXPECT_EQ(f.relief, "flat");
        EXPECT_EQ(f.borderwidth, 16);
    }

    // Joining the two filled frames gives back address order, so row i can be compared directly
    // with register i of the map.
    std::vector<ParamDesc> rows = frames[0].params;
    rows.insert(rows.end(), frames[1].params.begin(), frames[1].params.end());
    const auto registers = MAP.get_register_list();
    ASSERT_EQ(rows.size(), registers.size());
    for (std::size_t i = 0; i < rows.size(); ++i) {
        // Rows count from zero again in each column: index 25 is row 0 of column 1, and index 47
        // is row 22 of column 1.
        EXPECT_EQ(rows[i].row, static_cast<int>(i) % 25);
        EXPECT_EQ(rows[i].col, static_cast<int>(i) / 25);
        EXPECT_EQ(rows[i].register_address, std::vector<int>{registers[i].address});
        EXPECT_EQ(rows[i].type, ParamType::EN);
        EXPECT_EQ(rows[i].values, Value(""));
        EXPECT_EQ(rows[i].read_write, registers[i].rw);
    }
    EXPECT_EQ(frames[0].params.back().yaml_id, "0x18_IRQFLG0_RAWREG");
    EXPECT_EQ(frames[1].params.front().yaml_id, "0x19_IRQFLG1_RAWREG");
    EXPECT_EQ(frames[1].params.back().yaml_id, "0xE4_PN4_RAWREG");
    EXPECT_EQ(frames[1].params.back().row, 22);

    struct Row {
        std::size_t index;
        std::string yaml_id, label, info;
    };
    // 0x03 and 0x04 share the name RSVD_WI, so the address in yaml_id is what keeps the ids
    // distinct. Index 43 is 0xE0 because the list jumps there straight after 0x2A.
    const Row expected[] = {
        {3, "0x03_RSVD_WI_RAWREG", "0x03\tRSVD_WI", "Reserved register (write ignored)"},
        {4, "0x04_RSVD_WI_RAWREG", "0x04\tRSVD_WI", "Reserved register (write ignored)"},
        {23, "0x17_CTRL_RAWREG", "0x17\tCTRL", "CTRL register (address 0x17)"},
        {43, "0xE0_PN0_RAWREG", "0xE0\tPN0", "PN0 register (address 0xE0)"},
    };
    for (const Row& r : expected) {
        EXPECT_EQ(rows[r.index].yaml_id, r.yaml_id);
        EXPECT_EQ(rows[r.index].name, r.label);
        EXPECT_EQ(rows[r.index].info, r.info);
    }
}

TEST(RawRegisterRead, PartNumberRowsComeFromTheirOwnBurst) {
    // Each pair is a first address and a count. 43 registers from 0x00 end at 0x2A, and 5 from
    // 0xE0 end at 0xE4, so the gap between them is never requested.
    EXPECT_EQ(raw_read_bursts(MAP), (std::vector<std::pair<int, int>>{{0x00, 43}, {0xE0, 5}}));

    // Every address reads as itself, so a row that shows another address's value stands out.
    std::vector<std::pair<int, int>> asked;
    const auto values = read_raw_register_values(MAP, [&](int first, int count) {
        asked.emplace_back(first, count);
        std::vector<int> v;
        for (int i = 0; i < count; ++i) v.push_back(first + i);
        return std::optional(v);
    });
    ASSERT_TRUE(values);
    const auto texts = raw_read_texts(*values);
    // 43 + 5 texts, one per row of the tab. Index 43 must show 0xE0 and not 0x2B, which is what
    // indexing by address would give.
    ASSERT_EQ(texts.size(), 48u);
    EXPECT_EQ(texts[0], "0x00");
    EXPECT_EQ(texts[42], "0x2A");
    EXPECT_EQ(std::vector<std::string>(texts.begin() + 43, texts.end()),
              (std::vector<std::string>{"0xE0", "0xE1", "0xE2", "0xE3", "0xE4"}));
}

// A partial result is not handed on: the caller gets an empty optional, not a shorter list whose
// values could land in the wrong rows.
TEST(RawRegisterRead, AFailedBurstLeavesNothingToShow) {
    int calls = 0;
    const auto values = read_raw_register_values(MAP, [&](int, int) {
        ++calls;
        return std::optional<std::vector<int>>{};
    });
    EXPECT_FALSE(values);
    EXPECT_EQ(calls, 1);  // the part-number burst is not tried after the first failed
}

}  // namespace
}  // namespace qvr
