// The chip's parameter tables: the rows of the Write, Read and Monitoring tabs with their
// choices, decoders, YAML comments and help texts, and the help of the buttons. Data in one
// place; the tabs, the files and the command line are built from it.
#pragma once

#include <string>
#include <utility>
#include <vector>

#include "core/form/descriptions.h"
#include "core/value.h"

namespace qvr::qvr62471_tables {

// The choices of APMACC_COUNT are 1 up to this limit, excluded.
inline constexpr int APMACC_COUNT_EXCLUDED_UPPER_LIMIT = 257;
// Default thermistor: nominal resistance (ohm), BETA (K), divider resistor (ohm), T0 (K).
inline constexpr double RTH0 = 10000;
inline constexpr double BETA = 3380;
inline constexpr double RDIV = 22000;
inline constexpr double T0 = 298.15;
// The maker's web address named at the end of every help text.
extern const char* const WEBSITE_URL;

// The temperature choices of the four thermal thresholds: the codes 255 down to 1 decoded
// with this thermistor, rising from about -81.83 to 240.23 degC with the defaults. Decoder
// failures (value, division) propagate.
Value::List temperatures_from_config(const Value& rdiv, const Value& rth0, const Value& beta,
                                     const Value& t0);

const std::vector<TopFrameDesc>& write_read_top_frames();
const std::vector<FrameDesc>& write_read_frame_configs();
const std::vector<FrameDesc>& monitoring_frame_configs();
// Help texts of buttons and selectors, by widget id.
const std::vector<std::pair<std::string, std::string>>& various_info();
// The help text of a button or selector, or "No info." for a widget without one.
std::string various_info_text(const std::string& widget_id);

// The first row with this YAML id in the frames, or nullptr.
const ParamDesc* find_param(const std::vector<FrameDesc>& frames, const std::string& yaml_id);

}  // namespace qvr::qvr62471_tables
