// The data from which every tab is built: top frames (sub-tabs), frames (titled groups of
// parameters) and parameter rows. The same descriptions drive the Write tab, the Read tab, the
// YAML file and the Monitoring tab, so a row's YAML id names it everywhere.
#pragma once

#include <functional>
#include <optional>
#include <string>
#include <vector>

#include "core/value.h"

namespace qvr {

enum class ParamType { DD, CK, EN, TX };  // choice box, check box, entry, value label

// Turns register values (one per address, in order) followed by the values of the
// 'register_decoder_entries' into the displayed value.
using Decoder = std::function<Value(const std::vector<Value>& args)>;

struct ParamDesc {
    std::string yaml_id;
    std::string name;
    ParamType type = ParamType::TX;
    // DD: the choices (texts or numbers); CK: the accepted YAML values true, false;
    // EN: the default value; TX: unused.
    Value values;
    std::string nb_format;  // "", ".0f", ".1f", ".2f", ".3f" or "06X"
    std::optional<int> row, col;
    std::vector<int> register_address;  // empty when the row decodes no register
    Decoder register_decoder;
    std::vector<std::string> register_decoder_entries;
    std::string read_write = "rw";
    std::string info = "No info.";
    // Written around the row's YAML line; both present on every row of the Write tab.
    std::optional<std::string> yaml_inline_comment, yaml_pre_comment;
};

struct FrameDesc {
    std::string title;
    std::string yaml_frame_title;
    std::string parent_frame;
    std::string frame_name;
    int row = 0, col = 0;
    // nullopt stands for "default", resolved from the window's constants.
    std::optional<int> label_width, widget_width, borderwidth;
    std::string relief = "default";
    std::optional<int> nb_col;
    std::vector<ParamDesc> params;
};

struct TopFrameDesc {
    std::string key;  // e.g. "src_frame"; frames name it as their parent_frame
    int row = 0, col = 0;
    std::optional<std::string> title;
    std::string tab_title;
};

}  // namespace qvr
