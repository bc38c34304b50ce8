// The Python module qvr62471: configuration files, register images, the Read tab's decoding and
// data logs, with the same rules as the window and the command line; the kit is in kit.cpp.
#include <pybind11/numpy.h>
#include <pybind11/pybind11.h>
#include <pybind11/stl.h>

#include <cmath>
#include <limits>

#include "core/chip/qvr62471b.h"
#include "core/controller/qvr62471b_controller.h"
#include "core/form/config_compare.h"
#include "core/form/qvr62471b_model.h"
#include "core/form/read_tab_model.h"
#include "core/form/thermistor_entry.h"
#include "core/json/json_writer.h"
#include "core/monitoring/data_log_reader.h"
#include "core/monitoring/energy_budget.h"
#include "core/monitoring/run_summary.h"
#include "core/monitoring/sample_processing.h"
#include "core/monitoring/span_statistics.h"
#include "core/number_text.h"
#include "core/yaml_io.h"
#include "python/py_common.h"
#include "python/py_kit.h"

namespace qvr::python {

namespace {

// The model the file functions use: the window's defaults and interlocks, no configuration
// folder (the user's "config.yaml" is neither read nor written), no pause after a load.
class FormModel : public QVR62471B_Model {
public:
    using QVR62471B_Model::QVR62471B_Model;

    // Loads settings a script hands over as the window's "Read yaml file" loads a file: checked
    // in full before any row changes (a refused check box reported in a box; false then), the
    // rows set with the interlocks held back, then every interlock run once as after a file.
    bool load_map(const ConfigMap& map, const std::string& source) {
        enable_callbacks_write = false;
        const LoadPlan plan = plan_load(map, source);
        if (plan.refused_checkbox) {
            check_checkbox_boolean_values(*plan.refused_checkbox, plan.refused_value);
            return false;
        }
        apply_plan(plan, source, /*pause=*/false);
        enable_callbacks_write = true;
        from_read_yaml = true;
        write_variable_callback_force_all();
        from_read_yaml = false;
        return true;
    }
};

struct Form {
    RecordingDialogs dialogs;
    FormModel model{dialogs, ""};
    Form() {
        model.sleep = [](Nanos) {};
        model.init();
    }
};

std::vector<int> image(py::handle config) {
    std::optional<std::string> file;
    const ConfigMap map = config_argument(config, file);
    QVR62471B_Controller controller;
    about_config(file, [&] { controller.apply_yaml_config(map); });
    return json::shown_image(controller.cfg().register_values_to_list());
}

py::dict defaults() {
    Form form;
    return config_to_python(parse_yaml_map(form.model.config_text(), "defaults"));
}

py::dict load_config(py::handle path) {
    const std::string file = path_argument(path, "path");
    ConfigMap map;
    about_config(file, [&] {
        map = QVR62471B_Controller::read_yaml(file);
        image_of(map);  // every key the chip needs, each with a value it takes
    });
    return config_to_python(map);
}

void save_config(py::handle config, py::handle path) {
    const std::string target = path_argument(path, "path");
    std::optional<std::string> file;
    const ConfigMap map = config_argument(config, file);
    Form form;
    bool loaded = false;
    try {
        loaded = form.model.load_map(map, file.value_or(""));
    } catch (const FileError& e) {
        // A dict has no file: its message is the problem alone.
        if (file) throw BadInputError(e.what(), e.file(), e.line());
        throw BadInputError(e.problem());
    }
    // The window's boxes about the settings ("value must be one of the following values")
    // refuse them as the window does, in its words.
    if (!loaded || !form.dialogs.errors.empty())
        throw BadInputError(form.dialogs.joined_errors(), file);
    // The window's choice checks put a value that is none of the chip's choices back to its
    // default; a script is told instead of finding another value in its file.
    std::string text;
    try {
        text = form.model.config_text();
    } catch (const UnwritableValueError& e) {
        throw BadInputError(e.what(), file, 0, e.yaml_id);
    }
    const ConfigMap kept = parse_yaml_map(text, target);
    std::vector<KeyDifference> differences;
    about_config(file, [&] { differences = differing_keys(map, kept, form.dialogs); });
    for (const auto& d : differences) {
        throw BadInputError(
            (file ? *file + ": " : std::string()) + d.key + ": " + d.first.value_or("(missing)") +
                (d.second ? " is not kept by the window's form, which would write " + *d.second
                          : " is no setting of the window's file"),
            file, 0, d.key);
    }
    // The window's own file, as its "Save" writes it: replaced whole or not at all.
    form.model.print_config_to_file(target, /*autosave=*/false);
}

// A thermistor number as the Read tab's entry takes it.
std::optional<std::string> thermistor_text(const std::optional<py::object>& value,
                                           const char* name) {
    if (!value || value->is_none()) return std::nullopt;
    std::string text;
    if (py::isinstance<py::str>(*value)) {
        text = value->cast<std::string>();
    } else if (py::isinstance<py::bool_>(*value) ||
               !(py::isinstance<py::float_>(*value) || py::isinstance<py::int_>(*value))) {
        throw py::type_error(std::string(name) + " must be a number, not " +
                             py::str(py::type::of(*value).attr("__name__")).cast<std::string>());
    } else if (py::isinstance<py::int_>(*value)) {
        text = py::str(*value).cast<std::string>();  // 4700 as the user wrote it, not 4700.0
    } else {
        text = shortest_float_text(value->cast<double>());
    }
    if (auto problem = thermistor_number_problem(text))
        throw BadInputError(std::string(name) + " " + *problem, std::nullopt, 0, name);
    return text;
}

std::vector<int> register_values(py::handle registers) {
    if (py::isinstance<py::str>(registers) || !py::isinstance<py::sequence>(registers))
        throw py::type_error("registers must be a sequence of 48 integers, not " +
                             py::str(py::type::of(registers).attr("__name__")).cast<std::string>());
    std::vector<int> values;
    for (py::handle item : registers) {
        if (py::isinstance<py::bool_>(item) ||
            !(py::isinstance<py::int_>(item) || py::hasattr(item, "__index__")))
            throw py::type_error(
                "registers must hold integers, not " +
                py::str(py::type::of(item).attr("__name__")).cast<std::string>());
        const long long v = py::int_(py::reinterpret_borrow<py::object>(item)).cast<long long>();
        if (v < 0 || v > 255)
            throw BadInputError("a register value is 0 to 255, not " + std::to_string(v));
        values.push_back(static_cast<int>(v));
    }
    const int count = QVR62471B::REG.get_register_count();
    if (static_cast<int>(values.size()) != count)
        throw BadInputError(std::to_string(count) + " register values are needed, " +
                            std::to_string(values.size()) + " were given");
    return values;
}

}  // namespace

Thermistor thermistor_of(const std::optional<py::object>& rth0, const std::optional<py::object>& beta,
                         const std::optional<py::object>& rdiv, const std::optional<py::object>& t0) {
    return {thermistor_text(rth0, "rth0"), thermistor_text(beta, "beta"),
            thermistor_text(rdiv, "rdiv"), thermistor_text(t0, "t0")};
}

py::dict decode_registers(const std::vector<int>& registers, const Thermistor& thermistor) {
    RecordingDialogs dialogs;
    QVR62471B_Model model(dialogs, "");
    model.sleep = [](Nanos) {};
    model.read_tab_init();
    const std::pair<const char*, const std::optional<std::string>*> entries[] = {
        {"RTH0", &thermistor.rth0},
        {"BETA", &thermistor.beta},
        {"RDIV", &thermistor.rdiv},
        {"T0", &thermistor.t0}};
    for (const auto& [id, text] : entries) {
        if (!*text) continue;
        if (auto* row = model.read_tab.controls_list_read.get_control_from_yaml_id(id))
            row->variable().set(**text);
    }
    model.read_tab.read_display_registers(registers);
    return json_to_python(json::read_rows(model.read_tab)).cast<py::dict>();
}

namespace {

// The data log's columns as arrays: TIME in seconds from the log's start (later runs in the
// same file follow on), the values as the log holds them, NaN where a row has none.
py::dict read_log(py::handle path, bool allow_truncated) {
    const std::string file = path_argument(path, "path");
    DataLogContents log;
    {
        py::gil_scoped_release unlocked;
        log = read_data_log(file, {allow_truncated});
    }
    for (const std::string& at : log.cut_rows)
        PyErr_WarnEx(PyExc_UserWarning,
                     (at + ": a row is cut short where a later run begins; its run ends there").c_str(), 1);
    if (log.truncated)
        PyErr_WarnEx(PyExc_UserWarning,
                     (log.truncated_at + ": the last row is cut short; the rows before it are used").c_str(), 1);

    const RunHistory& h = log.history;
    const auto n = static_cast<py::ssize_t>(h.size());
    py::array_t<double> time(n);
    py::array_t<std::int32_t> run(n);
    const std::pair<const char*, Series> series[] = {
        {"APM_SRCLP_W", Series::SRCLP}, {"APM_SRCHP_W", Series::SRCHP},
        {"APM_TOTAL_SRCLP_SRCHP_W", Series::SUM}, {"APM_LOAD_W", Series::LOAD},
        {"SRC_TARGET", Series::SRC}, {"STO", Series::STO}, {"TEMPERATURE", Series::TEMP}};
    std::vector<py::array_t<float>> values;
    for (std::size_t s = 0; s < std::size(series); ++s) values.emplace_back(n);
    {
        auto t = time.mutable_unchecked<1>();
        auto r = run.mutable_unchecked<1>();
        std::vector<float*> columns;
        for (auto& v : values) columns.push_back(v.mutable_data());
        const auto& starts = h.run_starts();
        std::size_t next_run = 0;
        std::int32_t current = 0;
        for (py::ssize_t i = 0; i < n; ++i) {
            const auto index = static_cast<std::size_t>(i);
            while (next_run < starts.size() && starts[next_run].index == index) {
                ++current;
                ++next_run;
            }
            t(i) = h.time_s(index);
            r(i) = current;
            const HistorySample& sample = h[index];
            for (std::size_t s = 0; s < std::size(series); ++s)
                columns[s][i] = sample.value(series[s].second);
        }
    }
    py::dict out;
    out["TIME"] = time;
    for (std::size_t s = 0; s < std::size(series); ++s) out[series[s].first] = values[s];
    out["RUN"] = run;
    return out;
}

// The samples of `history` with times in [start, end): each run keeps its time 0 where it has
// its first sample in the range, otherwise the sample before the range, so that every kept
// sample's energy counts over the same time as in the whole log.
RunHistory time_range(const RunHistory& history, double start, double end) {
    RunHistory out;
    const auto& starts = history.run_starts();
    std::size_t run = 0;
    bool first = true;
    for (std::size_t i = history.lower_bound(start); i < history.size(); ++i) {
        const double t = history.time_s(i);
        if (t >= end) break;
        while (run + 1 < starts.size() && starts[run + 1].index <= i) ++run;
        std::optional<double> origin;
        if (starts[run].index == i)
            origin = starts[run].origin_s;
        else if (first)
            origin = history.time_s(i - 1);
        first = false;
        const HistorySample& s = history[i];
        RunHistory::Values v;
        v.srclp_w = s.value(Series::SRCLP);
        v.srchp_w = s.value(Series::SRCHP);
        v.load_w = s.value(Series::LOAD);
        v.chg5v_w = s.value(Series::CHG5V);
        v.sto_v = s.value(Series::STO);
        v.src_v = s.value(Series::SRC);
        v.temp_c = s.value(Series::TEMP);
        out.append(t, v, origin);
    }
    return out;
}

py::dict summary(py::handle path, std::optional<double> start, std::optional<double> end,
                 bool allow_truncated) {
    const std::string file = path_argument(path, "path");
    if ((start && std::isnan(*start)) || (end && std::isnan(*end)))
        throw BadInputError("start and end are seconds from the log's start, not nan");
    json::Json document;
    {
        py::gil_scoped_release unlocked;
        const DataLogContents log = read_data_log(file, {allow_truncated});
        const RunHistory history =
            start || end ? time_range(log.history, start.value_or(-1.0),
                                      end.value_or(std::numeric_limits<double>::infinity()))
                         : RunHistory();
        const RunHistory& h = start || end ? history : log.history;
        // The energy budget as summary --json gives it, with the thresholds beside the log.
        std::string why;
        const SpanStatistics whole = whole_run_statistics(h);
        document = json::run_summary(
            file, summarize(h, whole),
            energy_budget(h, whole, storage_thresholds_beside_log(file, why)), std::nullopt);
    }
    return json_to_python(document).cast<py::dict>();
}

}  // namespace

}  // namespace qvr::python

PYBIND11_MODULE(qvr62471, m) {
    namespace py = pybind11;
    using namespace qvr::python;
    m.doc() =
        "The QVR62471 energy-harvesting chip from Python: configuration files, register images, "
        "the Read tab's decoding, the evaluation kit (real or simulated) and monitoring data "
        "logs.\n\nThe rules are the window's and the command line's: a file this module writes "
        "is the window's own, and results carry the keys of the command line's --json output.";
    register_errors(m);

    m.def("image", &image, py::arg("config"),
          "image(config) -> list[int]\n\n"
          "The 48 register values of a configuration, in register-list order, as "
          "``qvr62471-cli image --json`` gives them (the part-number registers hold the chip's "
          "digits). ``config`` is a path to a configuration file or a dict of YAML keys to "
          "values. Raises BadInput naming the file, line and key that are refused.");
    m.def(
        "decode",
        [](py::handle registers, std::optional<py::object> rth0, std::optional<py::object> beta,
           std::optional<py::object> rdiv, std::optional<py::object> t0) {
            return decode_registers(register_values(registers), thermistor_of(rth0, beta, rdiv, t0));
        },
        py::arg("registers"), py::kw_only(), py::arg("rth0") = py::none(),
        py::arg("beta") = py::none(), py::arg("rdiv") = py::none(), py::arg("t0") = py::none(),
        "decode(registers, *, rth0=None, beta=None, rdiv=None, t0=None) -> dict\n\n"
        "The Read tab's rows for 48 register values: YAML id to a dict with ``text`` (as the "
        "window shows it), ``value`` (what the text means: bool, int, float, str or None) and "
        "``unit`` (or None), as ``decode --json`` gives them. The thermistor numbers (ohms, "
        "kelvins) replace the window's entries for the temperature rows.");
    m.def("defaults", &defaults,
          "defaults() -> dict\n\n"
          "The window's default configuration (after its interlocks), YAML id to value.");
    m.def("load_config", &load_config, py::arg("path"),
          "load_config(path) -> dict\n\n"
          "A configuration file as a dict of YAML id to value, in the file's order, checked as "
          "the command line checks it: every key the chip needs, each with a value it takes.");
    m.def("save_config", &save_config, py::arg("config"), py::arg("path"),
          "save_config(config, path) -> None\n\n"
          "Writes the window's own configuration file, with its titles and comments: the "
          "settings (a dict, or a path to a configuration file) go through the window's form, "
          "its checks and interlocks, as when the window loads a file and saves it. The file "
          "is replaced whole or not at all.");
    m.def("read_log", &read_log, py::arg("path"), py::kw_only(),
          py::arg("allow_truncated") = false,
          "read_log(path, *, allow_truncated=False) -> dict[str, numpy.ndarray]\n\n"
          "A monitoring data log as columns, so that ``pandas.DataFrame(read_log(p))`` works: "
          "TIME (seconds from the log's start; runs appended to the file follow on), "
          "APM_SRCLP_W, APM_SRCHP_W, APM_TOTAL_SRCLP_SRCHP_W, APM_LOAD_W, SRC_TARGET, STO and "
          "TEMPERATURE (float32, NaN where a row has no value) and RUN (1 for the first run). "
          "The reader is the command line's: a bad row raises BadInput with the file and line; "
          "with allow_truncated a cut-short row is left out with a warning.");
    m.def("summary", &summary, py::arg("path"), py::arg("start") = py::none(),
          py::arg("end") = py::none(), py::kw_only(), py::arg("allow_truncated") = false,
          "summary(path, start=None, end=None, *, allow_truncated=False) -> dict\n\n"
          "What a logged run came to, as ``summary --json`` gives it. ``start`` and ``end`` "
          "limit it to the samples with TIME (as read_log gives it) in [start, end).");
    register_kit(m);
}
