// The chip's Read tab: built from the same tables as the Write tab, with its thermistor entries
// recomputing the temperature thresholds read last.
#include <optional>

#include "core/chip/qvr62471b.h"
#include "core/form/qvr62471_tables.h"
#include "core/form/qvr62471b_model.h"
#include "core/number_text.h"

namespace qvr {

// Entries call this lambda through their observers, and it forwards to the model's own
// recomputation, so an edited thermistor value refreshes the temperature rows without a new chip
// read.
void QVR62471B_Model::read_tab_init() {
    std::vector<FrameDesc> frames = qvr62471_tables::write_read_frame_configs();
    read_tab.temperature_read_callback = [this](const std::string& name) {
        temperature_read_callback(name);
    };
    read_tab.init(cfg_dict_handle_default_values(frames));
}

// The name is ignored because each threshold depends on all four thermistor values, so a change to
// one recomputes every threshold. Texts are collected first and shown last, so a failed
// computation never leaves old and new rows mixed.
void QVR62471B_Model::temperature_read_callback(const std::string& variable_name) {
    (void)variable_name;
    // Setting an entry below notifies its observer, which lands here again; the flag makes those
    // nested calls return. Without register values from a read there is nothing to decode.
    if (resetting_read_entries_ || !read_tab.last_read_reg_values) return;
    ControlsList& rows = read_tab.controls_list_read;
    auto row = [&rows](const std::string& id) -> ConfigFrameParam& {
        ConfigFrameParam* r = rows.get_control_from_yaml_id(id);
        if (!r) throw KeyError(id);
        return *r;
    };

    std::optional<double> rth0 = parse_number_text(row("RTH0").variable().get()),
                          beta = parse_number_text(row("BETA").variable().get()),
                          rdiv = parse_number_text(row("RDIV").variable().get()),
                          t0 = parse_number_text(row("T0").variable().get());
    if (!rth0 || !beta || !rdiv || !t0) return;  // not a number yet: the user is typing

    // The order matters only in that texts[i] must belong to thresholds[i] when the rows are
    // filled at the end.
    const char* const thresholds[] = {"TEMP_COLD_CHARGE", "TEMP_HOT_CHARGE", "TEMP_COLD_DISCHARGE",
                                      "TEMP_HOT_DISCHARGE"};
    std::vector<std::string> texts;
    try {
        for (const char* id : thresholds) {
            ConfigFrameParam& r = row(id);
            const int reg = read_tab.last_read_reg_values->at(
                static_cast<std::size_t>(r.desc().register_address.at(0)));
            texts.push_back(
                r.display_text(QVR62471B::TEMP_to_temperature(reg, *beta, *rth0, *rdiv, *t0)));
        }
    } catch (const Error&) {
        // An RTH0 or T0 of 0, a negative resistance: no temperature can be computed. One box,
        // then the defaults, with which the readings are computed once.
        dialogs().show_error("Value Error", "Wrong value, resetting the entry fields.");
        resetting_read_entries_ = true;
        row("RTH0").variable().set(row("RTH0").display_text(RTH0));
        row("BETA").variable().set(row("BETA").display_text(BETA));
        row("RDIV").variable().set(row("RDIV").display_text(RDIV));
        row("T0").variable().set(row("T0").display_text(T0));
        // Cleared before the recursive call, which would otherwise return at its first line and
        // leave the thresholds stale.
        resetting_read_entries_ = false;
        temperature_read_callback(variable_name);
        return;
    }
    for (std::size_t i = 0; i < texts.size(); ++i) row(thresholds[i]).variable().set(texts[i]);
}

namespace {
const char* const THERMISTOR_IDS[] = {"RTH0", "BETA", "RDIV", "T0"};
}  // namespace

// Both halves of the sentence grow together, one item per differing entry. With RTH0 at 10000 here
// and 4700 in the Write tab: "Decoded with RTH0 10000; the Write tab has RTH0 4700." An empty
// result means no difference.
std::string QVR62471B_Model::read_thermistor_difference() {
    std::string write_side, read_side;
    for (const char* id : THERMISTOR_IDS) {
        ConfigFrameParam* w = controls_list_write.get_control_from_yaml_id(id);
        ConfigFrameParam* r = read_tab.controls_list_read.get_control_from_yaml_id(id);
        if (!w || !r) continue;
        const std::string& wt = w->variable().get();
        const std::string& rt = r->variable().get();
        const auto wn = parse_number_text(wt), rn = parse_number_text(rt);
        // Two numbers compare by value, so "4700" and "4700.0" agree; if either text is no number,
        // the texts themselves must match.
        if (wn && rn ? *wn == *rn : wt == rt) continue;
        const std::string sep = write_side.empty() ? "" : ", ";
        write_side += sep + id + " " + wt;
        read_side += sep + id + " " + rt;
    }
    if (write_side.empty()) return {};
    return "Decoded with " + read_side + "; the Write tab has " + write_side + ".";
}

void QVR62471B_Model::use_write_thermistor_values() {
    resetting_read_entries_ = true;
    for (const char* id : THERMISTOR_IDS) {
        ConfigFrameParam* w = controls_list_write.get_control_from_yaml_id(id);
        ConfigFrameParam* r = read_tab.controls_list_read.get_control_from_yaml_id(id);
        // Copies the text, not the parsed number, so the user's notation survives; a text that is
        // no number makes the recomputation below return early.
        if (w && r) r->variable().set(w->variable().get());
    }
    resetting_read_entries_ = false;
    // The four together, once: one at a time could pass through a pair no reading computes with.
    temperature_read_callback("RTH0");
}

}  // namespace qvr
