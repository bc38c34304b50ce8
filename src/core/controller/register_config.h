// The register image: one value for every register of the chip, in address order, built by a
// controller from a configuration and written to the chip in one burst.
#pragma once

#include <string>
#include <utility>
#include <vector>

#include "core/chip/register.h"

namespace qvr {

// One entry of a register image. Copies address, name and access from its register and keeps
// no link to it.
struct RegisterConfig {
    RegisterConfig(const Register& reg, int initial_value = 0)
        : address(reg.address), name(reg.name), rw(reg.rw), value(initial_value) {}

    int address;
    std::string name;
    std::string rw;
    int value;
};

// A register image. Derived images declare their entries as named members and list them with
// add() in their constructor; the image is tied to its members, so it is neither copied nor moved.
class RegisterSetConfig {
public:
    RegisterSetConfig() = default;
    RegisterSetConfig(const RegisterSetConfig&) = delete;
    RegisterSetConfig& operator=(const RegisterSetConfig&) = delete;
    virtual ~RegisterSetConfig() = default;

    // Entries by ascending address; entries of equal address keep the order of their member names.
    std::vector<const RegisterConfig*> get_register_list() const;
    std::vector<int> register_values_to_list() const;
    std::vector<int> register_addresses_to_list() const;
    std::size_t size() const { return entries_.size(); }

    // The entry declared under `member_name`, or nullptr.
    RegisterConfig* find(const std::string& member_name);

protected:
    void add(std::string member_name, RegisterConfig& entry) {
        entries_.emplace_back(std::move(member_name), &entry);
    }

private:
    std::vector<std::pair<std::string, RegisterConfig*>> entries_;
};

}  // namespace qvr
