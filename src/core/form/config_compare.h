// Comparing configurations with each other and with a chip, by meaning rather than by text:
// what a lab asks before trusting a board ("is this chip configured as this file says?").
#pragma once

#include <optional>
#include <string>
#include <vector>

#include "core/config_map.h"
#include "core/form/user_dialogs.h"

namespace qvr {

// A setting whose two sides mean different things: as the Read tab shows them (verify), or as
// the files hold them (diff). Nothing on the side that lacks the key.
struct KeyDifference {
    std::string key;
    std::optional<std::string> first;   // the file's side (verify), or file A's (diff)
    std::optional<std::string> second;  // the chip's side (verify), or file B's (diff)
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

// The keys of `file` whose rows decode registers the chip does not keep as written (its
// measurements, status and reserved registers), in file order. What the chip reads there says
// nothing about the file: verify neither compares them nor counts them as confirmed.
std::vector<std::string> keys_not_kept_by_chip(const ConfigMap& file);

// The keys whose values mean different things, in A's order and then B's own keys (a key missing
// on one side differs). A key the chip stores is compared as verify compares it: both files'
// images decoded as the Read tab decodes them, each with its own thermistor, so 2.513 and 2.52
// that code the same register value are equal. Any other key is compared by value (1 equals
// 1.0). Both files must map to an image (image_of).
std::vector<KeyDifference> differing_keys(const ConfigMap& a, const ConfigMap& b,
                                          UserDialogs& dialogs);

// The registers whose values differ between two images.
std::vector<RegisterDifference> differing_registers(const std::vector<int>& a,
                                                    const std::vector<int>& b);

}  // namespace qvr
