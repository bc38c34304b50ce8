// The sample arithmetic against values worked out by hand: no bridge, explicit times.
#include "core/monitoring/sample_processing.h"

#include <gtest/gtest.h>

#include "core/chip/qvr62471b.h"

namespace qvr {
namespace {

using namespace std::chrono_literals;
using Burst = std::array<std::uint8_t, 15>;

// Low-power boost 561568 counts in power mode (mantissa 70196, exponent 3), high-power boost
// 4660 counts, load 951424 (mantissa 475712, exponent 1), charger counter 127, TEMP 25 degC,
// STO 3.6 V, SRC 0.113 V.
constexpr Burst BURST = {0x34, 0x12, 0x19, 0x34, 0x12, 0x00, 0x40, 0x42,
                         0x0F, 127,  0,    0,    80,   192,  0};

SampleSettings defaults() {
    SampleSettings s;
    s.alphas = {1.24e-08, 1.07e-05, 2.19e-09};
    s.i5v_cc_mA = 135.0;
    s.vovdis = 2.513;
    return s;
}

class SampleTest : public ::testing::Test {
protected:
    MonitoringSample process(const Burst& burst, Nanos t, std::uint8_t chg5v = 1) {
        return p.process(burst, chg5v, t, settings, d, record);
    }
    SampleProcessor p;
    SampleSettings settings = defaults();
    MonitoringDisplays d = initial_monitoring_displays();
    DataLogRecord record;
};

TEST(MonitoringTexts, FormatsOfTheTabAndTheLog) {
    struct {
        double v;
        std::string eng, sci;
    } numbers[] = {
        {0.0123, "12.30E-3 ", "1.2300e-02"},
        {6.9634432e-03, "6.96E-3 ", "6.9634e-03"},
        {13.21, "13.21E+0 ", "1.3210e+01"},
        {2.5e-13, "250.00E-15", "2.5000e-13"},
        {-4, "0", "-4.0000e+00"},
        {0, "0", "0.0000e+00"},
        {1e15, "n/a", "1.0000e+15"},
    };
    for (const auto& c : numbers) {
        EXPECT_EQ(engineering_text(c.v), c.eng) << c.v;
        EXPECT_EQ(sci4_text(c.v), c.sci) << c.v;
    }
    struct {
        double seconds;
        const char* hms;
    } times[] = {{0, "00:00:00"},       {59.999, "00:00:59"}, {3661, "01:01:01"},
                 {86399.9, "23:59:59"}, {90061, "01:01:01"},  {-0.5, "00:00:00"}};
    for (const auto& c : times) EXPECT_EQ(hms_text(c.seconds), c.hms) << c.seconds;
}

TEST_F(SampleTest, FirstSampleShowsPowersButNoEnergiesThenEverythingMoves) {
    auto s = process(BURST, 10s);
    EXPECT_TRUE(s.first);
    EXPECT_EQ(s.raw_srclp, 561568);
    EXPECT_EQ(s.raw_srchp, 4660);
    EXPECT_EQ(s.raw_load, 951424);
    EXPECT_EQ(d["APM_W_SRCLP"], "6.96E-3 ");
    EXPECT_EQ(d["APM_W_SRCHP"], "49.86E-3 ");
    EXPECT_EQ(d["APM_W_LOAD"], "2.08E-3 ");
    EXPECT_EQ(d["APM_W_AVG_SRCLP"], "6.96E-3 ");
    // Energies and elapsed times of the boosts and the load wait for the second sample.
    for (const char* id : {"APM_J_ACC_SRCLP", "APM_TIME_ELAPSED_SRCLP", "APM_J_ACC_LOAD",
                           "APM_W_SRC", "APM_W_AVG_SRC", "APM_J_ACC_SRC"})
        EXPECT_EQ(d[id], "0") << id;
    // The charger's: 135 mA x 3.6 V x 127/127.
    EXPECT_EQ(d["CHG5V_TIME"], "100");
    EXPECT_EQ(d["APM_W_CHG5V"], "486.00E-3 ");
    EXPECT_EQ(d["APM_J_ACC_CHG5V"], "113.24E-3 ");  // one 233 ms window
    EXPECT_EQ(d["APM_TIME_ELAPSED_CHG5V"], "00:00:00");
    EXPECT_EQ(d["TEMP_MEAS"], "25.00");
    EXPECT_EQ(d["STO_MEAS"], "3.600");
    EXPECT_EQ(d["SRC_MEAS"], "0.113");
    EXPECT_EQ(record.cells(),
              (std::vector<std::string>{"0", "561568", "6.9634e-03", "0", "4660", "4.9862e-02", "0",
                                        "5.6825e-02", "0", "951424", "2.0836e-03", "0", "0.113",
                                        "3.600", "25.00"}));

    record.init();
    s = process(BURST, 10s + 233ms);
    EXPECT_FALSE(s.first);
    // count x 0.233 s x alpha: 1.62248e-3, 11.6178e-3 and 485.48e-6 J.
    EXPECT_EQ(d["APM_J_ACC_SRCLP"], "1.62E-3 ");
    EXPECT_EQ(d["APM_J_ACC_SRCHP"], "11.62E-3 ");
    EXPECT_EQ(d["APM_J_ACC_LOAD"], "485.48E-6 ");
    EXPECT_EQ(d["APM_W_SRC"], "56.83E-3 ");
    EXPECT_EQ(d["APM_W_AVG_SRC"], "56.83E-3 ");
    EXPECT_EQ(d["APM_J_ACC_SRC"], "13.24E-3 ");
    EXPECT_EQ(d["APM_TIME_ELAPSED_LOAD"], "00:00:00");
    EXPECT_EQ(d["APM_J_ACC_CHG5V"], "226.48E-3 ");
    EXPECT_EQ(d["APM_W_AVG_CHG5V"], "486.00E-3 ");
    EXPECT_EQ(record.cells(), (std::vector<std::string>{
                                  "0.233", "561568", "6.9634e-03", "1.6225e-03", "4660",
                                  "4.9862e-02", "1.1618e-02", "5.6825e-02", "1.3240e-02", "951424",
                                  "2.0836e-03", "4.8548e-04", "0.113", "3.600", "25.00"}));
}

TEST_F(SampleTest, ChargerPowerFollowsTheOverdischargeRule) {
    struct {
        const char* what;
        std::uint8_t sto, chg5v_reg, counter;
        const char* duty;
        const char* watts;
    } cases[] = {
        // 6.75 mA x 1.875 V x 64/127 below Vovdis (2.513 V).
        {"below Vovdis", 100, 1, 64, "50", "6.38E-3 "},
        // 135 mA x 2.55 V x 64/127 from Vovdis on.
        {"above Vovdis", 136, 1, 64, "50", "173.48E-3 "},
        {"constant-voltage mode counts too", 192, 2, 127, "100", "486.00E-3 "},
        {"no counts", 192, 1, 0, "0", "0"},
        {"charger off keeps the last text", 192, 0, 64, "50", "prev"},
    };
    for (const auto& c : cases) {
        d["APM_W_CHG5V"] = "prev";
        Burst b = BURST;
        b[9] = c.counter;
        b[13] = c.sto;
        process(b, 1s, c.chg5v_reg);
        EXPECT_EQ(d["CHG5V_TIME"], c.duty) << c.what;
        EXPECT_EQ(d["APM_W_CHG5V"], c.watts) << c.what;
    }
}

// Every overdischarge threshold lies on a storage step: a reading exactly at it is at or above
// it, whatever rounding its two conversions carry (2.7 V: code 144 against VOVDIS 0x10).
TEST_F(SampleTest, StorageReadingExactlyAtEveryThresholdTakesTheUsersCurrent) {
    for (int code = 0; code < 64; ++code) {
        settings.vovdis = QVR62471B::VOVDIS_to_voltage(code).as_double();
        for (const int below : {0, 1}) {
            Burst b = BURST;
            b[9] = 127;
            b[13] = static_cast<std::uint8_t>(128 + code - below);
            const double v_sto = QVR62471B::STO_to_voltage(b[13]);
            const auto s = process(b, 1s);
            ASSERT_TRUE(s.w_chg5v);
            EXPECT_DOUBLE_EQ(*s.w_chg5v, (below ? 6.75 : 135.0) / 1000 * v_sto)
                << "VOVDIS code " << code << (below ? ", one step below" : ", at it");
        }
    }
}

TEST_F(SampleTest, UnknownThresholdTakesTheUsersCurrent) {
    settings.vovdis.reset();
    Burst b = BURST;
    b[13] = 10;  // 0.1875 V
    process(b, 1s);
    EXPECT_EQ(d["APM_W_CHG5V"], "25.31E-3 ");  // 135 mA x 0.1875 V
}

TEST_F(SampleTest, ReadingsWithoutMeaningShowNotAvailableAndLeaveTheFieldEmpty) {
    Burst b = BURST;
    b[14] = 60;  // a source code the chip never reports
    settings.rth0 = 0;
    process(b, 1s);
    EXPECT_EQ(d["SRC_MEAS"], "n/a");
    EXPECT_EQ(d["TEMP_MEAS"], "n/a");
    EXPECT_EQ(record["SRC_TARGET"], Value(""));
    EXPECT_EQ(record["TEMPERATURE"], Value(""));
    EXPECT_EQ(d["STO_MEAS"], "3.600");  // the rest of the sample stands
    EXPECT_EQ(d["APM_W_SRCLP"], "6.96E-3 ");
}

TEST_F(SampleTest, ZeroAlphaWritesZeroAndAddsNothingToTheTotals) {
    settings.alphas[1] = 0;
    process(BURST, 1s);
    process(BURST, 2s);
    EXPECT_EQ(d["APM_W_SRCHP"], "0");
    EXPECT_EQ(record["APM_SRCHP_W"], Value(0));
    EXPECT_EQ(record["APM_SRCHP_J"], Value(0));
    EXPECT_EQ(record["APM_TOTAL_SRCLP_SRCHP_W"], Value("6.9634e-03"));
    EXPECT_EQ(record["TOTAL_ENERGY_ACC_J"], Value("6.9634e-03"));  // 561568 x 1 s x alpha
}

TEST_F(SampleTest, ResetsRestartTheAverageAndTheEnergyClock) {
    Burst low = BURST, high = BURST;
    low[0] = 0x00, low[1] = 0x00, low[2] = 0x00;  // the low-power boost moves nothing
    process(high, 10s);
    process(low, 11s);
    EXPECT_EQ(d["APM_W_AVG_SRCLP"], "3.48E-3 ");  // (561568 + 0) / 2 x alpha

    p.reset_power_average();
    process(low, 12s);
    EXPECT_EQ(d["APM_W_AVG_SRCLP"], "0");

    p.reset_energy_accumulator(12s + 500ms);
    process(high, 13s);
    EXPECT_EQ(d["APM_J_ACC_SRCLP"], "6.96E-3 ");  // only the last second counts
    EXPECT_EQ(d["APM_TIME_ELAPSED_SRCLP"], "00:00:00");
    EXPECT_EQ(record["TIME"], Value("0.500"));
}

TEST_F(SampleTest, ElapsedTimeWrapsAtADay) {
    process(BURST, 5s);
    process(BURST, 5s + 25h + 1min + 1s + 400ms);
    EXPECT_EQ(d["APM_TIME_ELAPSED_SRCLP"], "01:01:01");
    EXPECT_EQ(d["APM_TIME_ELAPSED_CHG5V"], "01:01:01");
    EXPECT_EQ(record["TIME"], Value("90061.400"));
}

}  // namespace
}  // namespace qvr
