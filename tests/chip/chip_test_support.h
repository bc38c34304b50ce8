// Small helpers for the chip tests: which failure a call ends with, and value comparisons that
// also check the kind (70 and 70.0 are equal values but different kinds for the form).
#pragma once

#include <gtest/gtest.h>

#include <functional>
#include <string>

#include "core/errors.h"
#include "core/value.h"

namespace qvr::chip_test {

enum class Failure { None, InvalidArgument, ValueError, ZeroDivision, Overflow, Other };

inline const char* failure_name(Failure f) {
    switch (f) {
        case Failure::None:
            return "no failure";
        case Failure::InvalidArgument:
            return "InvalidArgument";
        case Failure::ValueError:
            return "ValueError";
        case Failure::ZeroDivision:
            return "ZeroDivisionError";
        case Failure::Overflow:
            return "OverflowError";
        case Failure::Other:
            return "another exception";
    }
    return "";
}

inline Failure failure_of(const std::function<void()>& call) {
    try {
        call();
    } catch (const InvalidArgument&) {
        return Failure::InvalidArgument;
    } catch (const ValueError&) {
        return Failure::ValueError;
    } catch (const ZeroDivisionError&) {
        return Failure::ZeroDivision;
    } catch (const OverflowError&) {
        return Failure::Overflow;
    } catch (...) {
        return Failure::Other;
    }
    return Failure::None;
}

// The message of the failure, or "" when the call does not fail.
inline std::string message_of(const std::function<void()>& call) {
    try {
        call();
    } catch (const std::exception& e) {
        return e.what();
    }
    return "";
}

inline void expect_same(const Value& got, const Value& want) {
    EXPECT_EQ(got.kind_name(), want.kind_name())
        << "got " << got.repr() << ", want " << want.repr();
    EXPECT_TRUE(got == want) << "got " << got.repr() << ", want " << want.repr();
}

// A call and the failure it must end with, for tables of refused arguments.
struct FailCase {
    const char* what;
    std::function<void()> call;
    Failure failure;
};

inline void expect_failures(std::initializer_list<FailCase> cases) {
    for (const auto& c : cases)
        EXPECT_EQ(failure_of(c.call), c.failure)
            << c.what << ": got " << failure_name(failure_of(c.call));
}

}  // namespace qvr::chip_test
