#include "core/controller/qvr62471b_controller.h"

#include <cmath>
#include <functional>
#include <optional>

#include "core/number_text.h"
#include "core/transport/confirmed_read.h"

namespace qvr {

std::vector<std::uint8_t> QVR62471B_Controller::read_register_dump(I2cDriver& dev) {
    const auto& reg = QVR62471B::REG;
    const int first_pn = reg.PN0.address;
    const int before_pn = reg.get_register_count() - 5;
    return read_confirmed(dev, [&]() -> std::optional<RegisterImage> {
        auto values = dev.read_image(0, before_pn);
        const auto pn = dev.read_image(first_pn, 5);
        for (std::uint8_t c : pn)
            if (c < '0' || c > '9') return std::nullopt;
        values.insert(values.end(), pn.begin(), pn.end());
        return values;
    });
}

std::vector<std::uint8_t> QVR62471B_Controller::read_register_backup(I2cDriver& dev) {
    return read_agreeing_image(dev, 0, QVR62471B::REG.get_register_count(), [](int address) {
        const auto r = QVR62471B::REG.get_by_address(address);
        return r && r->stores_writes();
    });
}

using R = QVR62471B;

QVR62471B_Controller::RegConfig::RegConfig()
    : CHIPVER(R::REG.VERSION),
      SRCCFG0(R::REG.SRCREGU0),
      SRCCFG1(R::REG.SRCREGU1),
      RSVD_WI1(R::REG.RSVD_WI1),
      RSVD_WI2(R::REG.RSVD_WI2),
      VOVDIS(R::REG.VOVDIS),
      VCHRDY(R::REG.VCHRDY),
      VOVCH(R::REG.VOVCH),
      BSTLPCFG(R::REG.BSTLPCFG),
      BSTHPCFG(R::REG.BSTHPCFG),
      BUCKCFG(R::REG.BUCKCFG),
      VCHRDYBUCK(R::REG.VCHRDYBUCK),
      CHG5V(R::REG.CHG5V),
      TEMPCCH(R::REG.TEMPCOLDCH),
      TEMPHCH(R::REG.TEMPHOTCH),
      TEMPCDIS(R::REG.TEMPCOLDDIS),
      TEMPHDIS(R::REG.TEMPHOTDIS),
      TEMPPROTECTEN(R::REG.TEMPPROTECT),
      SRCLOWCFG(R::REG.SRCLOW),
      APMCFG(R::REG.APM),
      APMACC(R::REG.APMACC),
      IRQEN0(R::REG.IRQEN0),
      IRQEN1(R::REG.IRQEN1),
      CTRL(R::REG.CTRL),
      IRQFLG0(R::REG.IRQFLG0),
      IRQFLG1(R::REG.IRQFLG1),
      STATUS0(R::REG.STATUS0),
      STATUS1(R::REG.STATUS1),
      APM0BSTLP(R::REG.APM0BSTLP),
      APM1BSTLP(R::REG.APM1BSTLP),
      APM2BSTLP(R::REG.APM2BSTLP),
      APM0BSTHP(R::REG.APM0BSTHP),
      APM1BSTHP(R::REG.APM1BSTHP),
      APM2BSTHP(R::REG.APM2BSTHP),
      APMLOADD0(R::REG.APM0LOAD),
      APMLOADD1(R::REG.APM1LOAD),
      APMLOADD2(R::REG.APM2LOAD),
      APM0CHG5V(R::REG.APM0CHG5V),
      APM1CHG5V(R::REG.APM1CHG5V),
      APMERR(R::REG.APMERR),
      TEMPDATA(R::REG.TEMP),
      STODATA(R::REG.STO),
      SRCDATA(R::REG.SRC),
      PN0(R::REG.PN0),
      PN1(R::REG.PN1),
      PN2(R::REG.PN2),
      PN3(R::REG.PN3),
      PN4(R::REG.PN4) {
    // Registered alphabetically by member name, which only matters between equal addresses.
    for (auto& [name, entry] : std::initializer_list<std::pair<const char*, RegisterConfig*>>{
             {"APM0BSTHP", &APM0BSTHP},
             {"APM0BSTLP", &APM0BSTLP},
             {"APM0CHG5V", &APM0CHG5V},
             {"APM1BSTHP", &APM1BSTHP},
             {"APM1BSTLP", &APM1BSTLP},
             {"APM1CHG5V", &APM1CHG5V},
             {"APM2BSTHP", &APM2BSTHP},
             {"APM2BSTLP", &APM2BSTLP},
             {"APMACC", &APMACC},
             {"APMCFG", &APMCFG},
             {"APMERR", &APMERR},
             {"APMLOADD0", &APMLOADD0},
             {"APMLOADD1", &APMLOADD1},
             {"APMLOADD2", &APMLOADD2},
             {"BSTHPCFG", &BSTHPCFG},
             {"BSTLPCFG", &BSTLPCFG},
             {"BUCKCFG", &BUCKCFG},
             {"CHG5V", &CHG5V},
             {"CHIPVER", &CHIPVER},
             {"CTRL", &CTRL},
             {"IRQEN0", &IRQEN0},
             {"IRQEN1", &IRQEN1},
             {"IRQFLG0", &IRQFLG0},
             {"IRQFLG1", &IRQFLG1},
             {"PN0", &PN0},
             {"PN1", &PN1},
             {"PN2", &PN2},
             {"PN3", &PN3},
             {"PN4", &PN4},
             {"RSVD_WI1", &RSVD_WI1},
             {"RSVD_WI2", &RSVD_WI2},
             {"SRCCFG0", &SRCCFG0},
             {"SRCCFG1", &SRCCFG1},
             {"SRCDATA", &SRCDATA},
             {"SRCLOWCFG", &SRCLOWCFG},
             {"STATUS0", &STATUS0},
             {"STATUS1", &STATUS1},
             {"STODATA", &STODATA},
             {"TEMPCCH", &TEMPCCH},
             {"TEMPCDIS", &TEMPCDIS},
             {"TEMPDATA", &TEMPDATA},
             {"TEMPHCH", &TEMPHCH},
             {"TEMPHDIS", &TEMPHDIS},
             {"TEMPPROTECTEN", &TEMPPROTECTEN},
             {"VCHRDY", &VCHRDY},
             {"VCHRDYBUCK", &VCHRDYBUCK},
             {"VOVCH", &VOVCH},
             {"VOVDIS", &VOVDIS}})
        add(name, *entry);
}

const std::vector<std::string>& interrupt_enable_keys() {
    static const std::vector<std::string> keys = {
        "IRQ_I2CRDY_ENABLE",      "IRQ_VOVDIS_ENABLE",    "IRQ_VCHRDY_ENABLE",
        "IRQ_VOVCH_ENABLE",       "IRQ_SRCLOW_ENABLE",    "IRQ_TEMPCH_ENABLE",
        "IRQ_TEMPDIS_ENABLE",     "IRQ_CHG5VCONN_ENABLE", "IRQ_SRCMPPTSTART_ENABLE",
        "IRQ_SRCMPPTDONE_ENABLE", "IRQ_STODONE_ENABLE",   "IRQ_TEMPDONE_ENABLE",
        "IRQ_APMDONE_ENABLE",     "IRQ_APMERR_ENABLE"};
    return keys;
}

namespace {

// Settings that hold True or False; every other setting holds a word or a number.
bool takes_yes_no(const std::string& key) {
    const auto ends = [&](const std::string& tail) {
        return key.size() >= tail.size() && key.compare(key.size() - tail.size(), tail.size(), tail) == 0;
    };
    return ends("_ENABLE") || ends("_EN") || ends("_CVEN");
}

// Runs one mapping step; a refusal by the chip's setters becomes a ConfigValueError that names
// the step's keys and quotes the values the file holds for them.
template <class F>
void step(const ConfigMap& cfg, std::initializer_list<const char*> keys, F&& body) {
    for (const char* k : keys) cfg.at(k);  // a missing key is a KeyError naming it
    try {
        body();
    } catch (const KeyError&) {
        throw;
    } catch (const Error& e) {
        std::string names, values, hint;
        std::string what = e.what();
        for (const char* k : keys) {
            const Value& v = cfg.at(k);
            names += (names.empty() ? "" : ", ") + std::string(k);
            values += (values.empty() ? "" : ", ") + std::string(k) + " = " + v.repr();
            // Each hint only for the value the setter refused, which its message quotes.
            const bool refused = what.find("got " + v.repr() + " (" + v.kind_name() + ")") !=
                                 std::string::npos;
            if (!refused || !hint.empty()) continue;
            // The most common slip: a voltage typed without its decimal point is an integer.
            if (v.is_int() && what.find("floating") != std::string::npos)
                hint = "; write " + std::to_string(v.as_int()) +
                       ".0 for a floating value, not the integer " + std::to_string(v.as_int());
            // YAML 1.1 reads an unquoted OFF, ON, yes or no as a boolean, where this setting
            // takes a word or a number.
            if (v.is_bool() && !takes_yes_no(k))
                hint = std::string("; ") + k + " holds " + v.str() +
                       " because YAML reads an unquoted OFF, ON, yes or no as a boolean: quote "
                       "the word (" + k + ": \"" + (v.as_bool() ? "ON" : "OFF") + "\")";
        }
        if (what.empty()) what = "value refused";
        if (keys.size() > 1) what += " [file holds " + values + "]";
        throw ConfigValueError(names, what + hint);
    }
}

// A threshold temperature outside what the file's thermistor can code: names the key, the
// value and the temperatures that can be set.
ConfigValueError uncodable_temperature(const ConfigMap& c, const char* key) {
    const Value &beta = c.at("BETA"), &rth0 = c.at("RTH0"), &rdiv = c.at("RDIV"), &t0 = c.at("T0");
    const std::string thermistor = "BETA " + beta.str() + ", RTH0 " + rth0.str() + ", RDIV " +
                                   rdiv.str() + ", T0 " + t0.str();
    std::string allowed = "it codes no range of temperatures";
    std::optional<R::TemperatureRange> range;
    try {
        range = R::coded_temperature_range(beta, rth0, rdiv, t0);
    } catch (const Error&) {
        // A thermistor number that is no number: there is no range to show.
    }
    if (range) {
        // Rounded inwards, so that every temperature shown can be set.
        allowed = "thresholds can be set from " +
                  fixed_text(std::ceil(range->coldest * 10.0) / 10.0, 1) + " to " +
                  fixed_text(std::floor(range->hottest * 10.0) / 10.0, 1) + " °C";
    }
    return ConfigValueError(key, c.at(key).str() + " °C cannot be coded with the file's " +
                                     "thermistor (" + thermistor + "): " + allowed);
}

}  // namespace

void QVR62471B_Controller::apply_yaml_config(const ConfigMap& c) {
    QVRxxxxx_Controller::apply_yaml_config(c);
    auto& img = image;

    auto store_pair = [](RegisterConfig& a, RegisterConfig& b, std::array<int, 2> v) {
        a.value = v[0];
        b.value = v[1];
    };

    // 1. Source regulation: constant voltage or MPPT; the other branch's keys are not read.
    c.at("SRC_MODE");
    if (c.at("SRC_MODE") == Value("Constant Voltage")) {
        step(c, {"SRC_LVL"}, [&] {
            store_pair(img.SRCCFG0, img.SRCCFG1, R::SRCREGUx_LVL_setter(c.at("SRC_LVL")));
        });
    } else {
        step(c, {"SRC_MPPT_RATIO", "SRC_MPPT_PERIOD", "SRC_MPPT_WAIT"}, [&] {
            store_pair(img.SRCCFG0, img.SRCCFG1,
                       R::SRCREGUx_MPPT_setter(c.at("SRC_MPPT_RATIO"), c.at("SRC_MPPT_PERIOD"),
                                               c.at("SRC_MPPT_WAIT")));
        });
    }
    // 2. Storage thresholds.
    step(c, {"VOVDIS"}, [&] { img.VOVDIS.value = R::VOVDIS_setter(c.at("VOVDIS")); });
    step(c, {"VCHRDY"}, [&] { img.VCHRDY.value = R::VCHRDY_setter(c.at("VCHRDY")); });
    step(c, {"VOVCH"}, [&] { img.VOVCH.value = R::VOVCH_setter(c.at("VOVCH")); });
    // 3. Boost converters.
    step(c, {"BOOSTLP_ENABLE", "BOOSTLP_TMULT"}, [&] {
        img.BSTLPCFG.value = R::BSTLPCFG_setter(c.at("BOOSTLP_ENABLE"), c.at("BOOSTLP_TMULT"));
    });
    step(c, {"BOOSTHP_ENABLE", "BOOSTHP_TMULT"}, [&] {
        img.BSTHPCFG.value = R::BSTHPCFG_setter(c.at("BOOSTHP_ENABLE"), c.at("BOOSTHP_TMULT"));
    });
    // 4. Buck converter.
    step(c, {"BUCK_VLOAD", "BUCK_TMULT"},
         [&] { img.BUCKCFG.value = R::BUCKCFG_setter(c.at("BUCK_VLOAD"), c.at("BUCK_TMULT")); });
    // 5. Temperature thresholds through the thermistor model.
    using TempSetter =
        int (*)(const Value&, const Value&, const Value&, const Value&, const Value&);
    struct TempThreshold {
        const char* key;
        TempSetter setter;
        RegisterConfig* entry;
    };
    const TempThreshold temps[] = {
        {"TEMP_COLD_CHARGE", &R::TEMPCOLDCH_setter, &img.TEMPCCH},
        {"TEMP_HOT_CHARGE", &R::TEMPHOTCH_setter, &img.TEMPHCH},
        {"TEMP_COLD_DISCHARGE", &R::TEMPCOLDDIS_setter, &img.TEMPCDIS},
        {"TEMP_HOT_DISCHARGE", &R::TEMPHOTDIS_setter, &img.TEMPHDIS}};
    for (const TempThreshold& t : temps) {
        const Value& temp = c.at(t.key);
        if (temp.is_float() && !std::isfinite(temp.as_double()))
            throw uncodable_temperature(c, t.key);
        int code = 0;
        step(c, {t.key, "BETA", "RTH0", "RDIV", "T0"}, [&] {
            code = t.setter(temp, c.at("BETA"), c.at("RTH0"), c.at("RDIV"), c.at("T0"));
        });
        // Code 256 would wrap to 0 in the register, and code 0 lets the temperature never
        // cross the threshold: either way thermal protection is silently off.
        if (code < 1 || code > 255) throw uncodable_temperature(c, t.key);
        t.entry->value = code;
    }
    // 6. Thermal protection enable, taken as it stands.
    step(c, {"TEMP_ENABLE"}, [&] {
        const Value& en = c.at("TEMP_ENABLE");
        if (!en.is_bool() && !(en.is_int() && (en.as_int() == 0 || en.as_int() == 1)))
            throw InvalidArgument("must be True or False");
        img.TEMPPROTECTEN.value = en.truthy() ? 1 : 0;
    });
    // 7. Source-low threshold.
    step(c, {"SRC_LOW"}, [&] { img.SRCLOWCFG.value = R::SRCLOW_setter(c.at("SRC_LOW")); });
    // 8. Average power monitor.
    step(c,
         {"APM_BSTLP_ENABLE", "APM_BSTHP_ENABLE", "APM_LOAD_ENABLE", "APM_CHG5V_ENABLE", "APM_MODE",
          "APM_WINDOW"},
         [&] {
             img.APMCFG.value = R::APM_setter(c.at("APM_BSTLP_ENABLE"), c.at("APM_BSTHP_ENABLE"),
                                              c.at("APM_LOAD_ENABLE"), c.at("APM_CHG5V_ENABLE"),
                                              c.at("APM_MODE"), c.at("APM_WINDOW"));
         });
    // 9. The names of the enabled interrupts, in bit order.
    std::vector<std::string> irq_names;
    for (const auto& key : interrupt_enable_keys()) {
        if (c.at(key).truthy())
            irq_names.push_back(key.substr(4, key.size() - 4 - std::string("_ENABLE").size()));
    }
    // 10. 5 V charger.
    step(c, {"CHG5V_EN", "CHG5V_CVEN", "CHG5V_THRESH"}, [&] {
        img.CHG5V.value =
            R::CHG5V_setter(c.at("CHG5V_EN"), c.at("CHG5V_CVEN"), c.at("CHG5V_THRESH"));
    });
    // 11. APM accumulation count.
    step(c, {"APMACC_COUNT"}, [&] { img.APMACC.value = R::APMACC_setter(c.at("APMACC_COUNT")); });
    // 12. Charge-ready threshold of the buck.
    step(c, {"VCHRDYBUCK"},
         [&] { img.VCHRDYBUCK.value = R::VCHRDYBUCK_setter(c.at("VCHRDYBUCK")); });
    // 13. Interrupt enables.
    store_pair(img.IRQEN0, img.IRQEN1, R::IRQENx_setter(irq_names));
    // 14. Every image the tool writes makes the chip take over the I2C configuration.
    img.CTRL.value = 1;
}

std::string register_image_export_text(const std::vector<int>& image) {
    std::vector<int> values = image;
    const auto codes = QVR62471B::part_number_codes();
    for (std::size_t i = 0; i < codes.size() && 43 + i < values.size(); ++i)
        values[43 + i] = codes[i];
    std::string out;
    for (std::size_t i = 0; i < values.size(); ++i) {
        if (i) out += ", ";
        out += "0x" + hex_text(static_cast<std::uint64_t>(values[i]) & 0xFF, 2);
    }
    return out;
}

}  // namespace qvr
