/*
 * Stores registers under unique member names and hands them out in address order. Adding under a
 * known name overwrites that entry, which is how a derived map moves a register. The lookups and
 * the record export go through the list that get_member_list() sorts anew on each call, so where
 * several registers match, the first in that order wins.
 */
#include "core/chip/register_set.h"

#include <algorithm>

namespace qvr {

Register RegisterSet::add(const std::string& member_name, const Register& reg) {
    auto it = std::find_if(members_.begin(), members_.end(),
                           [&](const Member& m) { return m.member_name == member_name; });
    if (it != members_.end())
        it->reg = reg;
    else
        members_.push_back({member_name, reg});
    return reg;
}

std::vector<RegisterSet::Member> RegisterSet::get_member_list() const {
    std::vector<Member> list = members_;
    std::sort(list.begin(), list.end(),
              [](const Member& a, const Member& b) { return a.member_name < b.member_name; });
    // Has to be stable: it keeps the name order of the first sort, so B and A at one address come
    // out as A, B.
    std::stable_sort(list.begin(), list.end(), [](const Member& a, const Member& b) {
        return a.reg.address < b.reg.address;
    });
    return list;
}

std::vector<Register> RegisterSet::get_register_list() const {
    std::vector<Register> list;
    for (const Member& m : get_member_list()) list.push_back(m.reg);
    return list;
}

std::optional<Register> RegisterSet::get_by_address(int address) const {
    for (const Register& r : get_register_list())
        if (r.address == address) return r;
    return std::nullopt;
}

std::optional<Register> RegisterSet::get_by_name(const std::string& name) const {
    for (const Register& r : get_register_list())
        if (r.name == name) return r;
    return std::nullopt;
}

std::vector<RegisterRecord> RegisterSet::as_dict_list() const {
    std::vector<RegisterRecord> records;
    for (const Register& r : get_register_list()) records.push_back({r.name, r.address, r.rw});
    return records;
}

}  // namespace qvr
