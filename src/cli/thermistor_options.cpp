/*
 * Declares the four thermistor options, all checked by thermistor_number_problem, and after
 * parsing hands the texts of those given to a callback, in the order RTH0, BETA, RDIV, T0.
 */
#include "cli/thermistor_options.h"

#include <CLI/CLI.hpp>
#include <cmath>

#include <tuple>
#include <utility>
#include "core/number_text.h"

namespace qvr::cli {

void ThermistorOptions::for_each_given(
    const std::function<void(const std::string&, const std::string&)>& use) const {
    // The test is for presence: an option that was not given is skipped, not passed on as an empty
    // text.
    for (const auto& [id, text] :
         {std::pair{"RTH0", &rth0}, {"BETA", &beta}, {"RDIV", &rdiv}, {"T0", &t0}})
        if (*text) use(id, **text);
}

void add_thermistor_options(CLI::App& command, ThermistorOptions& options) {
    // CLI11 takes an empty string from a validator as acceptance, so having no problem to report
    // becomes "".
    const CLI::Validator rule(
        [](std::string& text) { return thermistor_number_problem(text).value_or(""); }, "");
    const char* const group = "Thermistor";
    for (const auto& [name, value, description, unit] :
         {std::tuple{"--rth0", &options.rth0, "resistance at T0", "OHM"},
          {"--beta", &options.beta, "BETA constant", "K"},
          {"--rdiv", &options.rdiv, "divider resistance", "OHM"},
          {"--t0", &options.t0, "temperature of RTH0, in kelvins", "K"}})
        add_text_option(command, name, *value, description, unit)->check(rule)->group(group);
}

}  // namespace qvr::cli
