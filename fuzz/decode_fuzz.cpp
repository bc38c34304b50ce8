// `decode` and the Read tab: 48 register values and the four thermistor numbers to the rows'
// texts, as `qvr62471-cli decode` and the window's "Read" show them. The first 48 bytes of the
// input are the register values (a register holds any byte, also the codes the chip never
// reports); the rest, split at new lines, is what the user typed into RTH0, BETA, RDIV and T0.
#include <cstdint>
#include <iterator>
#include <string>
#include <utility>
#include <vector>

#include "core/chip/qvr62471b.h"
#include "core/form/qvr62471b_model.h"
#include "silent_dialogs.h"

namespace {

// One model for every input: building the form is far slower than decoding. Each input sets all
// four thermistor entries, so no state of an earlier input reaches the rows.
qvr::QVR62471B_Model& model() {
    static qvr::fuzz::SilentDialogs dialogs;
    static qvr::QVR62471B_Model* m = [] {
        auto* built = new qvr::QVR62471B_Model(dialogs, "");
        built->sleep = [](qvr::Nanos) {};
        built->read_tab_init();
        return built;
    }();
    return *m;
}

}  // namespace

extern "C" int LLVMFuzzerTestOneInput(const std::uint8_t* data, std::size_t size) {
    const auto count = static_cast<std::size_t>(qvr::QVR62471B::REG.get_register_count());
    if (size < count) return 0;
    const std::vector<int> regs(data, data + count);

    // Nothing after the registers: the entries keep their defaults, as `decode` without options.
    std::vector<std::string> entries(size > count ? 1 : 0);
    for (std::size_t i = count; i < size; ++i) {
        if (data[i] == '\n')
            entries.emplace_back();
        else
            entries.back() += static_cast<char>(data[i]);
    }

    auto& m = model();
    const std::pair<const char*, double> thermistor[] = {
        {"RTH0", m.RTH0}, {"BETA", m.BETA}, {"RDIV", m.RDIV}, {"T0", m.T0}};
    for (std::size_t i = 0; i < std::size(thermistor); ++i) {
        const auto& [id, default_value] = thermistor[i];
        auto* row = m.read_tab.controls_list_read.get_control_from_yaml_id(id);
        if (!row) continue;
        row->variable().set(i < entries.size() ? entries[i] : row->display_text(default_value));
    }
    m.read_tab.read_display_registers(regs);
    (void)m.read_tab.shown_texts();
    return 0;
}
