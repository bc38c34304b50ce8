/*
 * Turns parameter descriptions into live rows and gives each its first text, its choice texts and
 * its grid place. ConfigFrame owns the rows, while ControlsList only points at them, so a list
 * must not outlive its frames. A row tells typed text from other changes with two flags: type_text
 * raises both, and the row's own observer clears uncommitted_ on a set made outside typing.
 */
#include "core/form/frame_model.h"

#include "core/number_text.h"

namespace qvr {

namespace {
// The initial text of a row: the first choice, the formatted default, or the label's filler.
std::string initial_text(const ConfigFrameParam& row) {
    switch (row.type()) {
        case ParamType::DD:
            return row.values().empty() ? std::string() : row.values().front();
        case ParamType::EN:
            return row.display_text(row.desc().values);
        case ParamType::TX:
            return "No Value.";
        case ParamType::CK:
            break;
    }
    return {};
}
}  // namespace

ConfigFrameParam::ConfigFrameParam(ParamDesc desc)
    : desc_(std::move(desc)), var_(desc_.yaml_id, desc_.type == ParamType::CK) {
    // The choices must exist before initial_text runs, because a choice box starts on
    // values().front().
    if (desc_.type == ParamType::DD || desc_.type == ParamType::CK) {
        if (desc_.values.is_list())
            for (const auto& e : desc_.values.as_list()) choices_.push_back(display_text(e));
    }
    if (desc_.type == ParamType::CK)
        var_.set_bool(false);
    else
        var_.set(initial_text(*this));
    // A set that does not come from typing replaces the typed text: nothing left to commit.
    var_.add_observer([this](const std::string&) {
        if (!typing_) uncommitted_ = false;
    });
}

void ConfigFrameParam::type_text(const std::string& text) {
    typing_ = true;
    // The guard lowers typing_ even when an observer throws; left raised, later resets and loads
    // would no longer count as commits.
    struct Guard {
        bool& flag;
        ~Guard() { flag = false; }
    } guard{typing_};
    // Raised before the set, so observers that run during it already find the row uncommitted.
    uncommitted_ = true;
    var_.set(text);
}

bool ConfigFrameParam::commit() {
    const bool had = uncommitted_;
    uncommitted_ = false;
    return had;
}

std::string ConfigFrameParam::display_text(const Value& element) const {
    if (desc_.type == ParamType::EN && !desc_.nb_format.empty()) {
        // An entry's value is a fraction first, whatever the table or the file gave.
        std::optional<double> d;
        if (element.is_number())
            d = element.as_double();
        else if (element.is_text())
            d = parse_number_text(element.as_text());
        // Text that does not parse, or a number that cannot be formatted, falls through and is
        // shown as it is.
        if (d)
            if (auto text = format_number(Value(*d), desc_.nb_format)) return *text;
        return element.str();
    }
    return format_number(element, desc_.nb_format).value_or(element.str());
}

void ConfigFrameParam::set_choices(const Value::List& elements) {
    choices_.clear();
    for (const auto& e : elements) choices_.push_back(display_text(e));
    if (on_choices_changed) on_choices_changed();
}

void ConfigFrameParam::set_state(RowState s) {
    state_ = s;
    if (on_state_changed) on_state_changed(s);
}

ConfigFrame::ConfigFrame(const FrameDesc& desc) : desc_(desc) {
    int running_row = desc_.title.empty() ? 0 : 1;
    for (const auto& p : desc_.params) {
        auto row = std::make_unique<ConfigFrameParam>(p);
        // Both must be given; a row with only one of them is laid out as unplaced.
        if (p.row && p.col) {
            row->grid_row = *p.row + 1;
            row->grid_col = 2 * *p.col;
        } else {
            row->grid_row = running_row;
            row->grid_col = 0;
        }
        // Counts placed rows too: after two placed rows in a titled frame, an unplaced one lands
        // in grid row 3.
        ++running_row;
        rows_.push_back(std::move(row));
    }
}

void ConfigFrame::set_callbacks(const Variable::Observer& callback) {
    if (!callback) return;
    for (auto& row : rows_)
        if (row->type() == ParamType::DD || row->type() == ParamType::EN)
            row->variable().add_observer(callback);
}

ConfigFrameParam* ControlsList::get_control_from_yaml_id(const std::string& y_id) const {
    for (auto* row : *this)
        if (row->yaml_id() == y_id) return row;
    return nullptr;
}

ControlsList ControlsList::from_frames(std::vector<std::unique_ptr<ConfigFrame>>& frames) {
    ControlsList list;
    for (auto& frame : frames)
        for (auto& row : frame->params()) list.push_back(row.get());
    return list;
}

}  // namespace qvr
