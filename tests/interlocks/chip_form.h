// The chip's form on a throw-away configuration folder, with recorded boxes, and the few
// moves a user makes: pick a value, read a file, restart the program.
#pragma once

#include <gtest/gtest.h>

#include <map>
#include <memory>
#include <sstream>
#include <string>

#include "core/form/qvr62471b_model.h"
#include "form/form_test_support.h"

namespace qvr {

inline void PrintTo(const Value& v, std::ostream* os) {
    *os << v.repr();
}
inline void PrintTo(RowState s, std::ostream* os) {
    *os << (s == RowState::Normal ? "Normal" : s == RowState::ReadOnly ? "ReadOnly" : "Disabled");
}

namespace testing {

class ChipForm {
public:
    ChipForm() { start(); }

    // A new program on the same folder: it loads the "config.yaml" the last one saved.
    void start() {
        model = std::make_unique<QVR62471B_Model>(dialogs, folder.str());
        model->sleep = [](Nanos) {};
        model->init();
        model->read_tab_init();
        model->after_tabs_init();
    }
    // Closing the window autosaves; then the program starts again.
    void restart() {
        model->on_closing();
        start();
    }

    ConfigFrameParam& row(const std::string& id) {
        ConfigFrameParam* r = model->controls_list_write.get_control_from_yaml_id(id);
        if (!r) throw KeyError(id);
        return *r;
    }
    // What a user picking or typing a value does: the variable changes and notifies.
    void set(const std::string& id, const std::string& text) { row(id).variable().set(text); }
    std::string text(const std::string& id) { return row(id).variable().get(); }
    RowState state(const std::string& id) { return row(id).state(); }

    // A file as the form writes it, with some settings replaced ("SRC_LOW" -> "0.36").
    std::string file_with(const std::map<std::string, std::string>& values) {
        std::istringstream lines(model->config_text());
        std::string out, line;
        while (std::getline(lines, line)) {
            for (const auto& [id, value] : values)
                if (line.rfind(id + ":", 0) == 0) line = id + ": " + value;
            out += line + "\n";
        }
        return out;
    }
    // "Read yaml file" with a file of these settings.
    void read_file_with(const std::map<std::string, std::string>& values) {
        const std::string path = folder.file("chosen.yaml");
        write_file_text(path, file_with(values));
        dialogs.open_answers.push_back(path);
        model->read_file();
    }

    RecordingDialogs dialogs;
    TempFolder folder;
    std::unique_ptr<QVR62471B_Model> model;
};

}  // namespace testing
}  // namespace qvr
