/*
 * Compares configurations by their effect on the chip's registers rather than by how their values
 * are typed. A controller maps a configuration to register values, and a model decodes register
 * values into display rows; both are built afresh for each use, so no state passes from one
 * comparison to the next. Settings whose registers keep what is written are compared by decoded
 * row, while register images are compared number by number.
 */
#include "core/form/config_compare.h"

#include <algorithm>
#include <map>

#include "core/chip/qvr62471b.h"
#include "core/controller/qvr62471b_controller.h"
#include "core/form/qvr62471_tables.h"
#include "core/form/qvr62471b_model.h"

namespace qvr {

namespace {

// The Read tab's rows for these register values, with the file's thermistor (when it has one).
std::map<std::string, std::string> decoded_rows(const ConfigMap& file, const std::vector<int>& regs,
                                                UserDialogs& dialogs) {
    QVR62471B_Model model(dialogs, "");
    model.sleep = [](Nanos) {};
    model.read_tab_init();
    // The codes of the temperature thresholds depend on the thermistor, so its rows are set before
    // the registers are decoded.
    for (const char* id : {"RTH0", "BETA", "RDIV", "T0"}) {
        const Value* v = file.find(id);
        auto* row = model.read_tab.controls_list_read.get_control_from_yaml_id(id);
        if (v && row) row->variable().set(v->str());
    }
    model.read_tab.read_display_registers(regs);
    auto shown = model.read_tab.shown_texts();
    return {shown.begin(), shown.end()};
}

const ParamDesc* chip_row(const std::string& key) {
    const ParamDesc* row =
        qvr62471_tables::find_param(qvr62471_tables::write_read_frame_configs(), key);
    return row && !row->register_address.empty() ? row : nullptr;
}

// True for a setting whose row decodes registers the chip keeps as written.
bool chip_stores(const std::string& key) {
    const ParamDesc* row = chip_row(key);
    if (!row) return false;
    // A setting spread over several registers counts as stored when each of them keeps writes; an
    // address unknown to the register map makes it false.
    return std::all_of(row->register_address.begin(), row->register_address.end(), [](int address) {
        const auto reg = QVR62471B::REG.get_by_address(address);
        return reg && reg->stores_writes();
    });
}

}  // namespace

std::vector<int> image_of(const ConfigMap& config) {
    QVR62471B_Controller controller;
    // A missing key or a refused value throws here, so the caller never receives a partly filled
    // image.
    controller.apply_yaml_config(config);
    return controller.cfg().register_values_to_list();
}

std::vector<KeyDifference> verify_against_chip(const ConfigMap& file, const std::vector<int>& chip,
                                               UserDialogs& dialogs) {
    // The file's thermistor decodes both images, so a differing row comes from the registers and
    // not from the conversion.
    const auto from_file = decoded_rows(file, image_of(file), dialogs);
    const auto from_chip = decoded_rows(file, chip, dialogs);

    std::vector<KeyDifference> differences;
    for (const auto& [key, value] : file) {
        if (!chip_stores(key)) continue;
        const auto f = from_file.find(key), c = from_chip.find(key);
        if (f == from_file.end() || c == from_chip.end()) continue;
        if (f->second != c->second) differences.push_back({key, f->second, c->second});
    }
    return differences;
}

std::vector<std::string> keys_not_kept_by_chip(const ConfigMap& file) {
    std::vector<std::string> keys;
    for (const auto& [key, value] : file)
        if (chip_row(key) && !chip_stores(key)) keys.push_back(key);
    return keys;
}

std::vector<KeyDifference> differing_keys(const ConfigMap& a, const ConfigMap& b,
                                          UserDialogs& dialogs) {
    // A key that the mapping reads but either map lacks throws KeyError here. One-sided
    // differences below therefore concern keys the mapping skips, such as SRC_LVL when SRC_MODE
    // selects MPPT.
    const auto rows_a = decoded_rows(a, image_of(a), dialogs);
    const auto rows_b = decoded_rows(b, image_of(b), dialogs);
    auto same = [&](const std::string& key, const Value& va, const Value& vb) {
        // Two different values that decode to the same row text count as equal.
        if (chip_stores(key)) {
            const auto ra = rows_a.find(key), rb = rows_b.find(key);
            if (ra != rows_a.end() && rb != rows_b.end()) return ra->second == rb->second;
        }
        return va == vb;
    };
    std::vector<KeyDifference> differences;
    for (const auto& [key, value] : a) {
        const Value* other = b.find(key);
        if (!other)
            differences.push_back({key, value.str(), std::nullopt});
        else if (!same(key, value, *other))
            differences.push_back({key, value.str(), other->str()});
    }
    for (const auto& [key, value] : b)
        if (!a.contains(key)) differences.push_back({key, std::nullopt, value.str()});
    return differences;
}

std::vector<RegisterDifference> differing_registers(const std::vector<int>& a,
                                                    const std::vector<int>& b) {
    std::vector<RegisterDifference> differences;
    const auto registers = QVR62471B::REG.get_register_list();
    // Both lists must be in register-map order; the shortest one ends the comparison.
    for (std::size_t i = 0; i < registers.size() && i < a.size() && i < b.size(); ++i)
        if (a[i] != b[i])
            differences.push_back({registers[i].address, registers[i].name, a[i], b[i]});
    return differences;
}

}  // namespace qvr
