// The widget-free side of a tab: frames of parameter rows built from descriptions. A row holds
// its description, the choices as shown, its variable and its state; widgets bind to rows both
// ways, and everything else (reset, load, save, interlocks) works on rows alone.
#pragma once

#include <functional>
#include <memory>
#include <string>
#include <vector>

#include "core/form/descriptions.h"
#include "core/form/variable.h"

namespace qvr {

enum class RowState { Normal, ReadOnly, Disabled };

// One parameter row (a ConfigFrameParam): the description, the variable and the state.
class ConfigFrameParam {
public:
    explicit ConfigFrameParam(ParamDesc desc);

    const ParamDesc& desc() const { return desc_; }
    const std::string& yaml_id() const { return desc_.yaml_id; }
    ParamType type() const { return desc_.type; }
    // DD: the choices as shown (numbers formatted with the row's format); the texts every later
    // comparison uses. CK: "True", "False". Others: empty.
    const std::vector<std::string>& values() const { return choices_; }
    // Replaces a DD row's choices (formatted with the row's number format) without touching
    // its value; the thermistor interlock recomputes the temperature choices this way.
    void set_choices(const Value::List& elements);
    std::function<void()> on_choices_changed;
    // The text a DD row shows for a choice element, or an EN row for a value: the number format
    // where it applies, else the element's own text.
    std::string display_text(const Value& element) const;
    // Grid place of the row's name label inside its frame; the control sits in grid_col + 1.
    int grid_row = 0, grid_col = 0;
    Variable& variable() { return var_; }
    const Variable& variable() const { return var_; }
    // An entry's text as the user types it, key by key. The variable follows every key, but
    // the row counts as uncommitted until commit(): a half-typed number ("4", "47", "470" on
    // the way to "4700") is no value to act on. Any other set of the variable (a reset, a
    // file, an interlock) replaces the typed text and so commits it.
    void type_text(const std::string& text);
    bool typing() const { return typing_; }
    bool uncommitted() const { return uncommitted_; }
    // Marks the typed text as final; true when there was typed text to commit.
    bool commit();
    RowState state() const { return state_; }
    void set_state(RowState s);
    // Called after every state change (the widget follows it).
    std::function<void(RowState)> on_state_changed;

private:
    ParamDesc desc_;
    std::vector<std::string> choices_;
    Variable var_;
    RowState state_ = RowState::Normal;
    bool typing_ = false, uncommitted_ = false;
};

// A frame of rows made from one frame description (a ConfigFrame without its widgets).
class ConfigFrame {
public:
    // Rows are named after their YAML ids (the variables too) and placed as the frame lays them
    // out: explicitly placed rows at ('row' + 1, 2 * 'col'), the others one per grid row below
    // the title.
    explicit ConfigFrame(const FrameDesc& desc);
    const FrameDesc& cfg() const { return desc_; }
    std::vector<std::unique_ptr<ConfigFrameParam>>& params() { return rows_; }
    const std::vector<std::unique_ptr<ConfigFrameParam>>& params() const { return rows_; }
    // Attaches `callback` to the variable of every DD and EN row; CK and TX rows get none.
    void set_callbacks(const Variable::Observer& callback);

private:
    FrameDesc desc_;
    std::vector<std::unique_ptr<ConfigFrameParam>> rows_;
};

// The rows of a tab, for lookup by YAML id. Refers to rows owned by frames.
class ControlsList : public std::vector<ConfigFrameParam*> {
public:
    // The first row with this YAML id, or nullptr.
    ConfigFrameParam* get_control_from_yaml_id(const std::string& y_id) const;
    static ControlsList from_frames(std::vector<std::unique_ptr<ConfigFrame>>& frames);
};

}  // namespace qvr
