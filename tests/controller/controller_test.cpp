/*
 * Checks how the controller turns a configuration map into a list of 48 register values, how it
 * moves that list over the bus, and how it steps through swept lists. The image tests run without
 * a driver and compare values by their position in the list. The bus and sweep tests use
 * RecordingDriver, which stores each transfer instead of performing it. The sweep tests also
 * replace the mapping with SweepController, so that keys no chip knows can be swept. The refusal
 * tests expect an exception that carries the offending key.
 */
#include <gmock/gmock.h>
#include <gtest/gtest.h>

#include <cmath>
#include <limits>
#include <map>
#include <sstream>

#include "core/controller/qvr62471b_controller.h"
#include "core/yaml_io.h"
#include "build_paths.h"

using namespace qvr;
using ::testing::ElementsAre;
using ::testing::HasSubstr;

namespace {

std::string data(const std::string& name) {
    return std::string(QVR_TEST_DATA_DIR) + "/" + name;
}

// Records the register traffic the controller causes.
class RecordingDriver : public I2cDriver {
public:
    RecordingDriver() : I2cDriver(97) {}
    std::vector<std::uint8_t> read_n_registers(int reg, int n) override {
        reads.emplace_back(reg, n);
        // The filler has exactly the requested length, so a caller that checks the size of what it
        // reads back sees n bytes.
        return std::vector<std::uint8_t>(static_cast<std::size_t>(n), 0xAB);
    }
    void write_n_registers(int reg, const std::vector<int>& d) override {
        writes.emplace_back(reg, d);
    }
    std::vector<std::pair<int, int>> reads;
    std::vector<std::pair<int, std::vector<int>>> writes;
};

// Maps a configuration to register values purely in memory, as the controller is built without a
// driver. Exceptions from the mapping pass through, which the refusal tests depend on.
std::vector<int> image_of(const ConfigMap& cfg) {
    QVR62471B_Controller c;
    c.apply_yaml_config(cfg);
    return c.cfg().register_values_to_list();
}

// Completes the 24 values of registers 0 to 23 to a full image: zeros up to position 42, then five
// more for the part number registers, 43 + 5 = 48.
std::vector<int> with_tail(std::vector<int> head) {
    head.resize(43, 0);  // read-only registers 24..42 stay 0
    head.insert(head.end(), 5, 0);
    return head;
}

}  // namespace

TEST(ControllerImage, FreshImageIsAllZeroOverTheChipAddresses) {
    QVR62471B_Controller c;
    auto values = c.cfg().register_values_to_list();
    EXPECT_EQ(values, std::vector<int>(48, 0));
    // Positions and addresses agree only up to 42. After that the addresses jump, so position 43
    // stands for address 224 and position 47 for 228.
    auto addr = c.cfg().register_addresses_to_list();
    ASSERT_EQ(addr.size(), 48u);
    for (int i = 0; i < 43; ++i) EXPECT_EQ(addr[static_cast<std::size_t>(i)], i);
    EXPECT_THAT(std::vector<int>(addr.begin() + 43, addr.end()),
                ElementsAre(224, 225, 226, 227, 228));
    EXPECT_EQ(c.cfg().get_register_list().front()->name, "VERSION");
    EXPECT_EQ(c.cfg().get_register_list()[3]->name, "RSVD_WI");
}

// Hand-checked images of two complete files, one per source mode.
TEST(ControllerImage, ConstantVoltageFile) {
    auto img = image_of(read_yaml_file(data("cv_defaults.yaml")));
    // These are the values the image command prints in hexadecimal, for example 58 for 0x3A. The
    // last five stay 0 here, because the part number codes are put in by the text export and not
    // by the mapping.
    EXPECT_EQ(img, with_tail({0, 8,   10, 0,   0,  6, 5, 58, 5, 5, 48, 5,
                              1, 209, 24, 209, 24, 1, 0, 0,  0, 1, 0,  1}));
}

TEST(ControllerImage, MpptMonitoringFile) {
    auto img = image_of(read_yaml_file(data("mppt_monitoring.yaml")));
    EXPECT_EQ(img, with_tail({0,  7,  9,  0,   0,  5, 5, 58, 5,   28, 53, 5,
                              85, 80, 24, 209, 24, 0, 5, 63, 255, 1,  64, 1}));
}

TEST(ControllerImage, KeysOfTheOtherSourceModeAreNotNeeded) {
    // The complete file is split in two: cv loses the SRC_MPPT_ keys and mppt loses SRC_LVL. Each
    // must still map without a missing key error. SRC_MODE does not begin with SRC_MPPT_, so it
    // stays in both.
    auto cfg = read_yaml_file(data("cv_defaults.yaml"));
    ConfigMap cv, mppt;
    for (const auto& [k, v] : cfg) {
        if (k.rfind("SRC_MPPT_", 0) != 0) cv.set(k, v);
        if (k != "SRC_LVL") mppt.set(k, v);
    }
    mppt.set("SRC_MODE", "MPPT");
    EXPECT_EQ(image_of(cv)[1], 8);
    EXPECT_EQ(image_of(mppt)[1], 3);  // ratio 50 is code 1, mode bit set
    // Only the exact constant-voltage text selects that mode: any other text is MPPT.
    for (const char* other : {"constant voltage", "CV", ""}) {
        mppt.set("SRC_MODE", other);
        EXPECT_EQ(image_of(mppt)[1], 3) << other;
    }
}

TEST(ControllerImage, InterruptKeysAndFlags) {
    auto base = read_yaml_file(data("cv_defaults.yaml"));
    // Each case lists changes to the base file and the three registers expected afterwards. The
    // base enables IRQ_I2CRDY, which is bit 0 of the first interrupt register, so adding
    // IRQ_CHG5VCONN there gives 128 + 1 = 129. The integer 1 given for IRQ_APMERR_ENABLE counts as
    // true.
    struct Case {
        std::vector<std::pair<std::string, Value>> changes;
        int irqen0, irqen1, tempprotect;
    } cases[] = {
        {{{"IRQ_I2CRDY_ENABLE", false}}, 0, 0, 1},
        {{{"IRQ_I2CRDY_ENABLE", false}, {"IRQ_APMDONE_ENABLE", true}}, 0, 64, 1},
        {{{"IRQ_CHG5VCONN_ENABLE", true}, {"IRQ_APMERR_ENABLE", 1}}, 129, 128, 1},
        {{{"TEMP_ENABLE", false}}, 1, 0, 0},
    };
    for (const auto& c : cases) {
        auto cfg = base;
        for (const auto& [k, v] : c.changes) cfg.set(k, v);
        auto img = image_of(cfg);
        EXPECT_EQ(img[21], c.irqen0);
        EXPECT_EQ(img[22], c.irqen1);
        EXPECT_EQ(img[17], c.tempprotect);
        EXPECT_EQ(img[23], 1);  // CTRL always loads the I2C configuration
    }
}

TEST(ControllerImage, RefusedValuesNameTheKey) {
    auto base = read_yaml_file(data("cv_defaults.yaml"));
    // The cases mix wrong types, such as an integer 3 for VOVDIS or the text "yes" for a flag,
    // with values of the right type that cannot be coded. APMACC_COUNT is tried from both ends,
    // with 0 and 257.
    struct Case {
        const char* key;
        Value value;
        const char* message_part;
    } cases[] = {
        {"VOVDIS", 3, "VOVDIS"},
        {"VOVDIS", 3.59, "VOVDIS"},
        {"BOOSTLP_TMULT", 5, "BOOSTLP_TMULT"},
        {"APMACC_COUNT", 0, "APMACC_COUNT"},
        {"APMACC_COUNT", 257, "APMACC_COUNT"},
        {"SRC_LVL", 4.5, "The SRC level specified in the Yaml file is out of range"},
        {"BUCK_VLOAD", 3, "BUCK_VLOAD"},
        {"APM_MODE", "Power", "APM_MODE"},
        {"TEMP_ENABLE", "yes", "TEMP_ENABLE"},
        {"CHG5V_THRESH", 4, "CHG5V_THRESH"},
    };
    for (const auto& c : cases) {
        auto cfg = base;
        cfg.set(c.key, c.value);
        try {
            image_of(cfg);
            // ADD_FAILURE records the problem and lets the loop go on to the remaining cases,
            // where FAIL would leave the test. The value is printed with repr, which helps to tell
            // a text from a number.
            ADD_FAILURE() << c.key << " = " << c.value.repr() << " was accepted";
        } catch (const ConfigValueError& e) {
            EXPECT_THAT(e.what(), HasSubstr(c.message_part)) << c.key;
            // The SRC_LVL message speaks of "The SRC level" without spelling the key, so the key
            // carried by the exception is checked as well.
            EXPECT_THAT(e.key(), HasSubstr(c.key));
        }
    }
}

// A threshold the thermistor cannot code came out as code 256 or 0, which the register export
// masked into 0x00: thermal protection silently off. Refused with the key, the value and the
// temperatures that can be set with the file's own thermistor.
TEST(ControllerImage, ThresholdTemperaturesTheThermistorCannotCodeAreRefused) {
    const auto base = read_yaml_file(data("cv_defaults.yaml"));
    const double inf = std::numeric_limits<double>::infinity();
    // The thermistor values of the unchanged file as the message must quote them; cases that alter
    // the thermistor skip this check.
    const char* const kit = "(BETA 3380, RTH0 10000, RDIV 22000, T0 298.15)";
    // Codes fall as the temperature rises: with the file's divider -89.0 °C gives 255 and 300.8 °C
    // gives 1, while -90 is already refused. NaN has a case of its own because comparisons with it
    // are false, so a plain test against two limits would let it pass. With RDIV 220000 the range
    // moves down to -109.5 to 139.4 °C, which is why -100 is then taken and 500 is not.
    struct Case {
        const char* key;
        Value value;
        ConfigMap thermistor;  // changes to the file's thermistor
        const char* range;     // expected in the message; nullptr when the value is taken
        int code;              // the threshold's code when it is taken
    } cases[] = {
        {"TEMP_COLD_CHARGE", -300.0, {}, "from -89.0 to 300.8 °C", 0},
        {"TEMP_COLD_CHARGE", -90, {}, "from -89.0 to 300.8 °C", 0},
        {"TEMP_HOT_DISCHARGE", inf, {}, "from -89.0 to 300.8 °C", 0},
        {"TEMP_HOT_DISCHARGE", -inf, {}, "from -89.0 to 300.8 °C", 0},
        {"TEMP_HOT_DISCHARGE", 1000.0, {}, "from -89.0 to 300.8 °C", 0},
        {"TEMP_HOT_CHARGE", std::nan(""), {}, "from -89.0 to 300.8 °C", 0},
        {"TEMP_COLD_DISCHARGE", -89.0, {}, nullptr, 255},
        {"TEMP_HOT_CHARGE", 300.8, {}, nullptr, 1},
        // Another divider moves the range: -100 °C fits with a larger resistor.
        {"TEMP_COLD_CHARGE", -100.0, {{"RDIV", 220000}}, nullptr, 254},
        {"TEMP_COLD_CHARGE", 100.0, {{"RDIV", 220000}}, nullptr, 1},
        {"TEMP_COLD_CHARGE", 500.0, {{"RDIV", 220000}}, "from -109.5 to 139.4 °C", 0},
        {"TEMP_COLD_CHARGE", 25.0, {{"RDIV", 0}}, "it codes no range of temperatures", 0},
    };
    for (const auto& c : cases) {
        auto cfg = base;
        cfg.set(c.key, c.value);
        // The thermistor changes go into the same map before it is applied, so the threshold is
        // judged with the altered divider and not the file's.
        for (const auto& [k, v] : c.thermistor) cfg.set(k, v);
        SCOPED_TRACE(std::string(c.key) + " = " + c.value.repr());
        try {
            QVR62471B_Controller ctrl;
            ctrl.apply_yaml_config(cfg);
            // Reached only when the value was taken, so a case that expects a range in the message
            // fails here.
            EXPECT_EQ(c.range, nullptr) << "taken";
            const std::map<std::string, std::size_t> address = {{"TEMP_COLD_CHARGE", 13},
                                                                {"TEMP_HOT_CHARGE", 14},
                                                                {"TEMP_COLD_DISCHARGE", 15},
                                                                {"TEMP_HOT_DISCHARGE", 16}};
            // The four thresholds sit at positions 13 to 16, below the jump in the addresses, so
            // position and address are the same number.
            EXPECT_EQ(ctrl.cfg().register_values_to_list().at(address.at(c.key)), c.code);
        } catch (const ConfigValueError& e) {
            // The assertion must come first: a null range would otherwise be handed to HasSubstr
            // below, which needs a real string.
            ASSERT_NE(c.range, nullptr) << e.what();
            EXPECT_EQ(e.key(), c.key);
            EXPECT_THAT(e.what(), HasSubstr(c.value.str() + " °C cannot be coded"));
            EXPECT_THAT(e.what(), HasSubstr(c.range));
            if (c.thermistor.empty()) {
                EXPECT_THAT(e.what(), HasSubstr(kit));
            }
        }
    }
}

TEST(ControllerImage, MissingKeyIsAKeyErrorNamingIt) {
    ConfigMap cfg;
    // Copying all keys but one leaves the map otherwise complete, so the missing key is the only
    // thing the mapping can object to.
    for (const auto& [k, v] : read_yaml_file(data("cv_defaults.yaml")))
        if (k != "VCHRDYBUCK") cfg.set(k, v);
    try {
        image_of(cfg);
        FAIL();
    } catch (const KeyError& e) {
        EXPECT_EQ(e.key(), "VCHRDYBUCK");
    }
}

TEST(ControllerBus, OneBurstEachWay) {
    RecordingDriver drv;
    QVR62471B_Controller c(&drv);
    c.apply_yaml_config(read_yaml_file(data("cv_defaults.yaml")));
    c.i2c_write_config();
    auto back = c.i2c_read_config();
    // The size is asserted, not just expected, because the next lines index the first entry.
    ASSERT_EQ(drv.writes.size(), 1u);
    EXPECT_EQ(drv.writes[0].first, 0);
    EXPECT_EQ(drv.writes[0].second, c.cfg().register_values_to_list());
    ASSERT_EQ(drv.reads.size(), 1u);
    // One read of 48 values starting at 0, although the addresses jump from 42 to 224: the count
    // is that of the registers, not of the address span.
    EXPECT_EQ(drv.reads[0], std::make_pair(0, 48));
    EXPECT_EQ(back.size(), 48u);
}

TEST(ControllerExport, PartNumberCodesReplaceTheLastFivePositions) {
    std::vector<int> img(48, 0);
    img[1] = 0x1f;
    auto text = register_image_export_text(img);
    // Two digits in upper case for each value: 0x1f is printed as 0x1F. Two values with their
    // separators take 12 characters.
    EXPECT_EQ(text.substr(0, 12), "0x00, 0x1F, ");
    EXPECT_THAT(text, ::testing::EndsWith("0x00, 0x31, 0x37, 0x34, 0x32, 0x36"));
    // 47 commas separate 48 values, so the codes replace the last five positions and are not
    // appended.
    EXPECT_EQ(std::count(text.begin(), text.end(), ','), 47);
}

// Sweep over lists: records every applied map instead of mapping it to registers.
class SweepController : public QVRxxxxx_Controller {
public:
    using QVRxxxxx_Controller::QVRxxxxx_Controller;
    // Keeps a copy of each map, in order, and leaves the registers untouched, so what the sweep
    // asked for can be inspected afterwards.
    void apply_yaml_config(const ConfigMap& m) override { applied.push_back(m); }
    std::vector<ConfigMap> applied;
};

TEST(ControllerSweep, CartesianProductLastKeyFastest) {
    RecordingDriver drv;
    SweepController c(&drv);
    ConfigMap cfg{{"A", Value::List{1, 2}}, {"FIXED", "x"}, {"B", Value::List{0.6, 0.9, "OFF"}}};
    // Two values of A times three of B make six steps, and each takes one line break.
    std::istringstream in("\n\n\n\n\n\n");
    std::ostringstream out;
    c.loop_configs(cfg, out, in);
    ASSERT_EQ(c.applied.size(), 6u);
    EXPECT_EQ(drv.writes.size(), 6u);
    // B changes fastest, so step 1 is A = 1 with B = 0.9, and A moves to 2 only at step 3, once
    // all three values of B have been used.
    EXPECT_EQ(c.applied[1].at("B"), Value(0.9));
    EXPECT_EQ(c.applied[1].at("A"), Value(1));
    EXPECT_EQ(c.applied[3].at("A"), Value(2));
    EXPECT_EQ(c.applied[5].at("FIXED"), Value("x"));
    // The caller's map is changed by the sweep: the single value of FIXED has become a list there,
    // while each applied map still holds the plain value.
    EXPECT_TRUE(cfg.at("FIXED").is_list());
    std::string text = out.str();
    EXPECT_THAT(text, ::testing::StartsWith(
                          "The following parameters are being swept:\n"
                          "\tA                             : [1, 2]\n"
                          "\tB                             : [0.6, 0.9, 'OFF']\n"
                          "\t-> 6 combinations\n\n"
                          "Currently applied setting: (press ENTER to switch to next step):\n"
                          "\tA                             : 1\n"
                          "\tB                             : 0.6\n"));
    EXPECT_THAT(text, ::testing::EndsWith("\tB                             : OFF\nDone !\n"));
}

TEST(ControllerSweep, NothingSweptAppliesOnceAndEmptyListAppliesNothing) {
    RecordingDriver drv;
    SweepController once(&drv);
    ConfigMap plain{{"A", 1}};
    std::istringstream in("\n");
    std::ostringstream out;
    once.loop_configs(plain, out, in);
    EXPECT_EQ(once.applied.size(), 1u);
    // With nothing swept the heading reports 0 combinations, yet the configuration is still
    // applied once. That number counts swept settings, not writes.
    EXPECT_EQ(out.str(),
              "The following parameters are being swept:\n\t-> 0 combinations\n\n"
              "Currently applied setting: (press ENTER to switch to next step):\nDone !\n");

    SweepController none(&drv);
    // An empty list leaves no value to choose for A, so the product has no members and nothing is
    // applied, even though B has a value.
    ConfigMap empty{{"A", Value::List{}}, {"B", 2}};
    std::ostringstream out2;
    none.loop_configs(empty, out2, in);
    EXPECT_TRUE(none.applied.empty());
    EXPECT_THAT(out2.str(), HasSubstr("-> 0 combinations"));
}
