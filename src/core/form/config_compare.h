// Comparing configurations with each other and with a chip, by meaning rather than by text:
// what a lab asks before trusting a board ("is this chip configured as this file says?").
#pragma once

#include <string>
#include <vector>

#include "core/config_map.h"
#include "core/form/user_dialogs.h"

namespace qvr {

// A setting whose two sides mean different things, each as the Read tab shows it.
struct KeyDifference {
    std::string key;
    std::string first;   // the file's side (verify), or file A's (diff)
    std::string second;  // the chip's side (verify), or file B's (diff)
};

// A register whose value differs between two images.
struct RegisterDifference {
    int address = 0;
    std::string name;
    int first = 0, second = 0;
};

// The register image a configuration gives, by address (48 values). Refused values throw as
// the controller throws them (ConfigValueError naming the key, KeyError for a missing one).
std::vector<int> image_of(const ConfigMap& config);

// Every key of `file` that the chip stores, decoded from the file's image and from the
// register values `chip` read back, exactly as the Read tab decodes them (the file's
// thermistor numbers, where it has them, for the temperatures). A value that the chip rounds
// to the same code is equal to it. Keys in file order.
std::vector<KeyDifference> verify_against_chip(const ConfigMap& file, const std::vector<int>& chip,
                                               UserDialogs& dialogs);

// The keys whose values differ (a key missing on one side shows "(missing)"), in A's order and
// then B's own keys.
std::vector<KeyDifference> differing_keys(const ConfigMap& a, const ConfigMap& b);

// The registers whose values differ between two images.
std::vector<RegisterDifference> differing_registers(const std::vector<int>& a,
                                                    const std::vector<int>& b);

}  // namespace qvr
