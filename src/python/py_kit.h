// The evaluation kit from Python, real or simulated, and what its results share with the file
// functions.
#pragma once

#include <pybind11/pybind11.h>

#include <optional>
#include <string>
#include <vector>

namespace qvr::python {

namespace py = pybind11;

// The Read tab's thermistor entries a call gives; the window's where none is given.
struct Thermistor {
    std::optional<std::string> rth0, beta, rdiv, t0;
};

// TypeError for a non-number, BadInput for a number no thermistor has.
Thermistor thermistor_of(const std::optional<py::object>& rth0, const std::optional<py::object>& beta,
                         const std::optional<py::object>& rdiv, const std::optional<py::object>& t0);

// The Read tab's rows for 48 register values, as decode --json gives them.
py::dict decode_registers(const std::vector<int>& registers, const Thermistor& thermistor);

// Declares Kit, Monitor and Sample on the module.
void register_kit(py::module_& m);

}  // namespace qvr::python
