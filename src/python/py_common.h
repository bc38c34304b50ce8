// What the parts of the Python module share: the exceptions a script catches, the conversions
// between Python objects and the core's values, and the model the file functions work on.
#pragma once

#include <pybind11/pybind11.h>

#include <functional>
#include <nlohmann/json.hpp>
#include <optional>
#include <stdexcept>
#include <string>
#include <vector>

#include "core/config_map.h"
#include "core/controller/readback_check.h"
#include "core/form/user_dialogs.h"
#include "core/value.h"

namespace qvr::python {

namespace py = pybind11;

// A file, a dict or an argument whose content the core refused: BadInput in Python, with the
// file, line and key where they are known.
class BadInputError : public std::runtime_error {
public:
    BadInputError(const std::string& message, std::optional<std::string> file = std::nullopt,
                  int line = 0, std::optional<std::string> key = std::nullopt)
        : std::runtime_error(message), file(std::move(file)), key(std::move(key)), line(line) {}
    std::optional<std::string> file, key;
    int line = 0;
};

// The kit could not be reached or failed during a run: DeviceError in Python.
class DeviceFailure : public std::runtime_error {
public:
    DeviceFailure(const std::string& message, std::string cause = {})
        : std::runtime_error(message), cause(std::move(cause)) {}
    std::string cause;
};

// Creates the exception classes on the module and translates the core's failures into them.
void register_errors(py::module_& m);

// Runs `body`, which reads or maps the configuration `file` (none for a dict): every refusal
// of its content becomes BadInputError naming the file and, where known, the line and key.
// The kit's failures pass as they are.
void about_config(const std::optional<std::string>& file, const std::function<void()>& body);

// A path given as str or os.PathLike; nothing for any other object.
std::optional<std::string> path_of(py::handle object);
// The same, or TypeError naming the argument.
std::string path_argument(py::handle object, const char* argument);

// A Python value as a configuration value: None, bool, int, float, str or a list of them.
// TypeError naming the key for anything else.
Value value_from_python(py::handle object, const std::string& key);
py::object value_to_python(const Value& value);

// A configuration given as a path (read as the programs read files) or as a dict of YAML keys
// to values. `file` receives the path, nothing for a dict.
ConfigMap config_argument(py::handle config, std::optional<std::string>& file);
py::dict config_to_python(const ConfigMap& config);

// A JSON document of the programs as Python objects (dicts keep the document's key order).
py::object json_to_python(const nlohmann::ordered_json& json);

// Registers that read back otherwise than written, each as a dict with address, name, written
// and read_back, as `write --json` lists them.
py::list readback_differences(const std::vector<ReadbackDifference>& differences);

// The form's boxes, kept for the exception a call raises afterwards; never shown. Safe to use
// while the interpreter lock is released: nothing here touches Python.
class RecordingDialogs : public NoFileDialogs {
public:
    void show_error(const std::string&, const std::string& text) override {
        errors.push_back(text);
    }
    void show_error_details(const std::string&, const std::string& text,
                            const std::string& details) override {
        errors.push_back(text + "\n" + details);
    }
    void show_info(const std::string&, const std::string& text) override {
        infos.push_back(text);
    }
    void console(const std::string&) override {}
    std::string joined_errors() const;

    std::vector<std::string> errors, infos;
};

}  // namespace qvr::python
