// A fixed collection of named registers: a chip's register map. A derived map holds every
// member of its base map plus its own, and replaces a base member declared under the same
// member name (the way a chip model moves family registers to new addresses).
#pragma once

#include <optional>
#include <string>
#include <vector>

#include "core/chip/register.h"

namespace qvr {

// One row of as_dict_list(): what the raw register tabs show of a register.
struct RegisterRecord {
    std::string name;
    int address = 0;
    std::string rw;
};

class RegisterSet {
public:
    struct Member {
        std::string member_name;  // unique within the set (RSVD_WI1, RSVD_WI2, ...)
        Register reg;
    };

    RegisterSet() = default;

    // Every member by ascending address; equal addresses keep the order of their member names.
    std::vector<Register> get_register_list() const;
    // The same order, with the member names.
    std::vector<Member> get_member_list() const;
    int get_register_count() const { return static_cast<int>(members_.size()); }
    // First register of get_register_list() with that address or name, or nothing.
    std::optional<Register> get_by_address(int address) const;
    std::optional<Register> get_by_name(const std::string& name) const;
    std::vector<RegisterRecord> as_dict_list() const;

protected:
    // Declares a member; a member already declared under `member_name` (by a base map) is
    // replaced. Returns the register so that maps can write `const Register X = add(...)`.
    Register add(const std::string& member_name, const Register& reg);

private:
    std::vector<Member> members_;
};

}  // namespace qvr
