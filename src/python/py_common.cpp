/*
 * Carries settings, results and failures between Python and the C++ core for the module's
 * functions. register_errors has to run while the module loads: it creates the exception classes
 * held in the static pointers and installs translate, which turns a C++ exception leaving a bound
 * function into one of them. Settings come in through config_argument, from a file or a dict, and
 * go out through config_to_python; results built as JSON go out through json_to_python. The
 * conversions create Python objects, so they must run with the GIL held.
 */
#include "python/py_common.h"

#include <pybind11/stl.h>

#include "core/controller/controller_base.h"
#include "core/controller/input_blame.h"
#include "core/controller/qvr62471b_controller.h"
#include "core/errors.h"
#include "core/json/json_writer.h"
#include "core/transport/connection_error.h"
#include "core/transport/connection_failure.h"
#include "core/transport/serial_link.h"

namespace qvr::python {

namespace {

// The exception classes, created once with the module; they live as long as the interpreter.
PyObject* bad_input_type = nullptr;
// Also the base class of the mismatch exception, so a script that catches DeviceError catches
// both.
PyObject* device_error_type = nullptr;
PyObject* readback_mismatch_type = nullptr;

// Raises an instance of `type` carrying the message and the attributes.
void raise(PyObject* type, const std::string& message, const py::dict& attributes) {
    // Borrowing adds a reference of its own, so the static pointer keeps the one that holds the
    // class alive.
    py::object error = py::reinterpret_borrow<py::object>(type)(message);
    for (const auto& [name, value] : attributes) py::setattr(error, name, value);
    // Only sets Python's error indicator and takes its own reference to the instance; pybind11
    // then returns to the interpreter, which raises it. The attributes have to be on the instance
    // by then.
    PyErr_SetObject(type, error.ptr());
}

void raise_bad_input(const std::string& message, const std::optional<std::string>& file, int line,
                     const std::optional<std::string>& key) {
    // The command line's error object says which keys a refusal names: `key` alone for one,
    // each in `keys` for several refused together.
    const auto error = json_to_python(json::error(message, file, key, 2, line));
    py::dict attributes;
    // Replaces the class defaults on this instance. All four names must be present in the object
    // json::error builds, since a missing one would raise a KeyError in place of the refusal.
    for (const char* name : {"file", "line", "key", "keys"}) attributes[name] = error[name];
    raise(bad_input_type, message, attributes);
}

void raise_device_error(const std::string& message, const std::string& cause) {
    py::dict attributes;
    // An empty cause becomes None, so a script can test it with "is None". Both branches are
    // py::object because the conditional needs one common type.
    attributes["cause"] = cause.empty() ? py::object(py::none()) : py::object(py::str(cause));
    raise(device_error_type, message, attributes);
}

// Handlers are tried from top to bottom and the first match wins, so the general Error stays last;
// placed higher it could take failures that carry a file, line, key or cause. An exception that
// matches none of them leaves through the rethrow, and pybind11 offers it to its next translator.
void translate(std::exception_ptr failure) {
    try {
        // Rethrowing a null exception_ptr is undefined, hence the test.
        if (failure) std::rethrow_exception(failure);
    } catch (const BadInputError& e) {
        raise_bad_input(e.what(), e.file, e.line, e.key);
    } catch (const DeviceFailure& e) {
        raise_device_error(e.what(), e.cause);
    } catch (const BridgeFailure& e) {
        raise_device_error(connection_failure_text(e), connection_failure_detail(e));
    } catch (const ConnectionError& e) {
        raise_device_error(e.what(), e.what());
    } catch (const ReadbackMismatch& e) {
        py::dict attributes;
        attributes["differences"] = readback_differences(e.differences());
        attributes["cause"] = py::none();
        raise(readback_mismatch_type, e.what(), attributes);
    } catch (const FileError& e) {
        raise_bad_input(e.what(), e.file(), e.line(), std::nullopt);
    } catch (const ConfigValueError& e) {
        raise_bad_input(e.what(), std::nullopt, 0, e.key());
    } catch (const KeyError& e) {
        raise_bad_input(e.what(), std::nullopt, 0, e.key());
    } catch (const Error& e) {
        raise_bad_input(e.what(), std::nullopt, 0, std::nullopt);
    }
}

// The defaults are set on the class, so an instance a script creates itself has the attributes
// too. The reference from PyErr_NewExceptionWithDoc is never released: the returned pointer owns
// it, while the module holds another, so deleting the name from the module leaves the pointer
// valid.
PyObject* new_exception(py::module_& m, const char* name, const char* doc, PyObject* base,
                        const py::dict& defaults) {
    const std::string qualified = std::string("qvr62471.") + name;
    PyObject* type = PyErr_NewExceptionWithDoc(qualified.c_str(), doc, base, nullptr);
    if (!type) throw py::error_already_set();
    py::object handle = py::reinterpret_borrow<py::object>(type);
    for (const auto& [attribute, value] : defaults) py::setattr(handle, attribute, value);
    m.add_object(name, handle);
    return type;
}

}  // namespace

void register_errors(py::module_& m) {
    py::dict input;
    input["file"] = py::none();
    input["line"] = py::none();
    input["key"] = py::none();
    input["keys"] = py::list();
    // ValueError as the base lets a plain "except ValueError" catch a refusal.
    bad_input_type = new_exception(
        m, "BadInput",
        "A configuration, register list, data log or argument the chip's rules refuse.\n\n"
        "The message is the command line's. ``file``, ``line`` and ``key`` name where the "
        "problem is, each None when unknown; ``keys`` lists every key a refusal names (two "
        "keys mapped together leave ``key`` None).",
        PyExc_ValueError, input);
    py::dict device;
    device["cause"] = py::none();
    device_error_type = new_exception(
        m, "DeviceError",
        "The kit could not be reached, or failed while it was used.\n\n"
        "The message is the command line's; ``cause`` is the line naming the connection "
        "problem, when there is one.",
        PyExc_OSError, device);
    py::dict mismatch;
    mismatch["differences"] = py::list();
    // Has to follow the creation of DeviceError, whose pointer is still null before that. It
    // inherits the `cause` default from there.
    readback_mismatch_type = new_exception(
        m, "ReadBackMismatch",
        "A written configuration read back otherwise: the write did not take.\n\n"
        "``differences`` lists each register as a dict with address, name, written and "
        "read_back.",
        device_error_type, mismatch);
    // Comes last, when all three pointers are set. pybind11 tries the latest translator first, so
    // this one runs ahead of its built-in handling of standard exceptions.
    py::register_exception_translator(translate);
}

// The body returns nothing, so callers hand results out through captured references. A problem
// blame_input reports becomes a BadInputError with its file, line and key, which translate turns
// into BadInput.
void about_config(const std::optional<std::string>& file, const std::function<void()>& body) {
    blame_input(file, body, [](const InputProblem& p) {
        throw BadInputError(p.message, p.file, p.line, p.key);
    });
}

// Gives nullopt instead of raising when the object is no path, so that config_argument can go on
// to try a dict and path_argument can name the argument in its own message.
std::optional<std::string> path_of(py::handle object) {
    if (py::isinstance<py::str>(object)) return object.cast<std::string>();
    if (!py::hasattr(object, "__fspath__")) return std::nullopt;
    py::object path = py::module_::import("os").attr("fspath")(object);
    if (!py::isinstance<py::str>(path)) return std::nullopt;  // bytes paths are not taken
    return path.cast<std::string>();
}

std::string path_argument(py::handle object, const char* argument) {
    if (auto path = path_of(object)) return *path;
    throw py::type_error(std::string(argument) + " must be a path (str or os.PathLike), not " +
                         py::str(py::type::of(object).attr("__name__")).cast<std::string>());
}

Value value_from_python(py::handle object, const std::string& key) {
    if (object.is_none()) return Value();
    // Must precede the integer test: Python's bool is a subclass of int, and True would otherwise
    // be stored as 1.
    if (py::isinstance<py::bool_>(object)) return Value(object.cast<bool>());
    // NumPy's integers are no int, but know their index.
    if (py::isinstance<py::int_>(object) || py::hasattr(object, "__index__")) {
        try {
            // A number outside the range of long long fails the cast: 2**63, one above the
            // largest, ends in the refusal below and is not wrapped.
            return Value(static_cast<long long>(py::int_(py::reinterpret_borrow<py::object>(object)).cast<long long>()));
        } catch (const py::cast_error&) {
            throw BadInputError(key + ": the number is too large", std::nullopt, 0, key);
        }
    }
    if (py::isinstance<py::float_>(object)) return Value(object.cast<double>());
    if (py::isinstance<py::str>(object)) return Value(object.cast<std::string>());
    if (py::isinstance<py::list>(object) || py::isinstance<py::tuple>(object)) {
        Value::List list;
        // Items are converted by the same rules, nested lists included, and keep the outer key, so
        // a refusal names the setting the list belongs to.
        for (py::handle item : object) list.push_back(value_from_python(item, key));
        return Value(std::move(list));
    }
    throw py::type_error(key + ": a setting is None, bool, int, float, str or a list of them, not " +
                         py::str(py::type::of(object).attr("__name__")).cast<std::string>());
}

// The reverse of value_from_python, except that a tuple comes back as a list.
py::object value_to_python(const Value& value) {
    switch (value.kind()) {
        case Value::Kind::Null:
            return py::none();
        case Value::Kind::Bool:
            return py::bool_(value.as_bool());
        case Value::Kind::Int:
            return py::int_(value.as_int());
        case Value::Kind::Float:
            return py::float_(value.as_double());
        case Value::Kind::Text:
            return py::str(value.as_text());
        case Value::Kind::List: {
            py::list list;
            for (const Value& item : value.as_list()) list.append(value_to_python(item));
            return list;
        }
    }
    return py::none();
}

// `file` is an output: the path when the settings come from a file, empty for a dict. Callers use
// it to name the file in later refusals, and save_config also to choose the form of its message.
ConfigMap config_argument(py::handle config, std::optional<std::string>& file) {
    if (auto path = path_of(config)) {
        file = *path;
        ConfigMap map;
        about_config(file, [&] { map = QVR62471B_Controller::read_yaml(*path); });
        return map;
    }
    if (!py::isinstance<py::dict>(config))
        throw py::type_error(
            "config must be a path or a dict of YAML keys to values, not " +
            py::str(py::type::of(config).attr("__name__")).cast<std::string>());
    // Clears whatever the caller's variable held, so a dict's problems are not blamed on a file.
    file.reset();
    ConfigMap map;
    for (const auto& [key, value] : config.cast<py::dict>()) {
        if (!py::isinstance<py::str>(key))
            throw py::type_error("config's keys are YAML ids (str), not " +
                                 py::str(py::type::of(key).attr("__name__")).cast<std::string>());
        const std::string id = key.cast<std::string>();
        map.set(id, value_from_python(value, id));
    }
    return map;
}

py::dict config_to_python(const ConfigMap& config) {
    py::dict dict;
    for (const auto& [key, value] : config) dict[py::str(key)] = value_to_python(value);
    return dict;
}

py::object json_to_python(const nlohmann::ordered_json& json) {
    using T = nlohmann::ordered_json::value_t;
    switch (json.type()) {
        case T::null:
        case T::discarded:
            return py::none();
        case T::boolean:
            return py::bool_(json.get<bool>());
        case T::number_integer:
            return py::int_(json.get<std::int64_t>());
        case T::number_unsigned:
            // Read as unsigned because a value above the signed 64-bit maximum, such as 2**63,
            // would turn negative as int64_t.
            return py::int_(json.get<std::uint64_t>());
        case T::number_float:
            return py::float_(json.get<double>());
        case T::string:
            return py::str(json.get_ref<const std::string&>());
        case T::array: {
            py::list list;
            for (const auto& item : json) list.append(json_to_python(item));
            return list;
        }
        case T::object: {
            py::dict dict;
            // Members are inserted in document order, which ordered_json keeps and a Python dict
            // preserves.
            for (const auto& [key, item] : json.items()) dict[py::str(key)] = json_to_python(item);
            return dict;
        }
        case T::binary:
            break;
    }
    return py::none();
}

// The keys are the ones ReadBackMismatch's documentation promises to scripts, so the two change
// together. No differences give an empty list.
py::list readback_differences(const std::vector<ReadbackDifference>& differences) {
    py::list list;
    for (const auto& d : differences) {
        py::dict row;
        row["address"] = d.address;
        row["name"] = d.name;
        row["written"] = d.written;
        row["read_back"] = d.read_back;
        list.append(row);
    }
    return list;
}

std::string RecordingDialogs::joined_errors() const {
    std::string text;
    // The line break goes only between messages: "a" and "b" give "a", a newline, "b", and an
    // empty list gives an empty string.
    for (const auto& e : errors) text += (text.empty() ? "" : "\n") + e;
    return text;
}

}  // namespace qvr::python
