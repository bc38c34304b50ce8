/*
 * Moves a configuration between YAML, the register image and the chip over I2C. Writes send the
 * whole image from address 0, and reads go through a confirmed read. loop_configs builds one full
 * configuration per combination of swept values, applies it, writes it, checks the read-back and
 * then waits for a line of input.
 */
#include "core/controller/controller_base.h"

#include <cstdio>

#include "core/chip/register.h"
#include "core/transport/confirmed_read.h"
#include "core/yaml_io.h"

namespace qvr {

ConfigMap QVRxxxxx_Controller::read_yaml(const std::string& yaml_file) {
    return read_yaml_file(yaml_file);
}

void QVRxxxxx_Controller::i2c_write_config() {
    i2c_interface->write_n_registers(0, cfg().register_values_to_list());
}

std::vector<std::uint8_t> QVRxxxxx_Controller::i2c_read_config() {
    return read_confirmed_image(*i2c_interface, 0, static_cast<int>(cfg().size()));
}

std::vector<ReadbackDifference> QVRxxxxx_Controller::i2c_write_and_check() {
    const auto written = cfg().register_values_to_list();
    i2c_interface->write_n_registers(0, written);
    const auto entries = cfg().get_register_list();
    // Position i in the image is also used as the place in the register list, so both must keep
    // the same order. Registers that ignore writes are left out, since they may hold something
    // else.
    const auto compared = [&](int i) {
        const RegisterConfig& entry = *entries.at(static_cast<std::size_t>(i));
        return register_stores_writes(entry.name, entry.rw);
    };
    const RegisterImage image(written.begin(), written.end());
    return readback_differences(cfg(), written, read_back_written(*i2c_interface, 0, image, compared));
}

namespace {
std::string pad30(const std::string& key) {
    return key.size() >= 30 ? key : key + std::string(30 - key.size(), ' ');
}
}  // namespace

void QVRxxxxx_Controller::loop_configs(ConfigMap& yaml_cfg, std::ostream& out, std::istream& in) {
    std::vector<std::string> swept;
    // Wrapping single values as one-entry lists lets the walk below treat all keys alike. This
    // changes the caller's map.
    for (auto& [key, value] : yaml_cfg) {
        if (value.is_list())
            swept.push_back(key);
        else
            value = Value(Value::List{value});
    }

    out << "The following parameters are being swept:\n";
    std::size_t combinations = swept.empty() ? 0 : 1;
    for (const auto& key : swept) {
        const Value& list = yaml_cfg.at(key);
        out << "\t" << pad30(key) << ": " << list.str() << "\n";
        combinations *= list.as_list().size();
    }
    out << "\t-> " << combinations << " combinations\n\n";

    // Walk the Cartesian product in key order, the last key varying fastest.
    std::vector<std::size_t> index(yaml_cfg.size(), 0);
    bool empty = false;
    // One empty list leaves no combination, and reading its first entry would be out of range.
    for (const auto& [key, value] : yaml_cfg) empty = empty || value.as_list().empty();
    while (!empty) {
        ConfigMap step;
        std::size_t k = 0;
        for (const auto& [key, value] : yaml_cfg) step.set(key, value.as_list()[index[k++]]);
        // Must come before the write, which sends what cfg() holds.
        apply_yaml_config(step);
        // A bridge write is never confirmed: only the read-back says the step is on the chip.
        if (auto differences = i2c_write_and_check(); !differences.empty())
            throw ReadbackMismatch(std::move(differences));
        out << "Currently applied setting: (press ENTER to switch to next step):\n";
        for (const auto& key : swept)
            out << "\t" << pad30(key) << ": " << step.at(key).str() << "\n";
        out.flush();
        std::string line;
        // At the end of the input this returns at once, so the remaining steps run without a
        // pause.
        std::getline(in, line);

        // Next combination: odometer over the lists.
        std::size_t pos = index.size();
        auto it = yaml_cfg.end();
        while (pos > 0) {
            --pos;
            --it;
            // With lists of 2 and 3 values, {0, 2} overflows in the last place and carries to {1,
            // 0}; after {1, 2} the first place overflows too and the walk ends.
            if (++index[pos] < it->second.as_list().size()) break;
            index[pos] = 0;
            if (pos == 0) empty = true;
        }
        // Without keys the odometer has nothing to advance, so this ends the loop after one step.
        if (index.empty()) break;
    }
    out << "Done !\n";
}

}  // namespace qvr
