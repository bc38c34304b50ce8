// The tests' handle on the fake instrument runtime: loaded by path, like the back-end loads it,
// so both see the same recorded calls.
#pragma once

#include <dlfcn.h>

#include <algorithm>
#include <chrono>
#include <sstream>
#include <stdexcept>
#include <string>
#include <vector>

#include "core/clock.h"
#include "build_paths.h"

namespace qvr::test {

class FakeDwf {
public:
    FakeDwf() : handle_(dlopen(QVR_FAKE_DWF_PATH, RTLD_NOW)) {
        if (!handle_) throw std::runtime_error(dlerror());
        reset_ = reinterpret_cast<void (*)()>(dlsym(handle_, "fake_dwf_reset"));
        set_ = reinterpret_cast<void (*)(const char*, int)>(dlsym(handle_, "fake_dwf_set"));
        note_ = reinterpret_cast<void (*)(const char*)>(dlsym(handle_, "fake_dwf_note"));
        log_ = reinterpret_cast<const char* (*)()>(dlsym(handle_, "fake_dwf_log"));
        reset_();
    }
    ~FakeDwf() { dlclose(handle_); }
    FakeDwf(const FakeDwf&) = delete;
    FakeDwf& operator=(const FakeDwf&) = delete;

    // A healthy instrument with handle 7 and an empty log.
    void reset() { reset_(); }
    // "device" (the handle it hands out, 0 for none), "bus" (0: stuck) or "nak".
    void set(const char* what, int value) { set_(what, value); }
    void note(const std::string& line) { note_(line.c_str()); }
    std::vector<std::string> calls() const {
        std::vector<std::string> lines;
        std::istringstream in(log_());
        for (std::string line; std::getline(in, line);) lines.push_back(line);
        return lines;
    }
    // The calls recorded after the first `skip` ones.
    std::vector<std::string> calls_after(std::size_t skip) const {
        auto all = calls();
        return {all.begin() + std::min(skip, all.size()), all.end()};
    }

private:
    void* handle_;
    void (*reset_)();
    void (*set_)(const char*, int);
    void (*note_)(const char*);
    const char* (*log_)();
};

// A clock whose waits land in the fake's log, so calls and waits are checked as one sequence.
class LoggingClock final : public Clock {
public:
    explicit LoggingClock(FakeDwf& fake) : fake_(fake) {}
    Nanos now() const override { return now_; }
    void sleep(Nanos d) override {
        fake_.note(
            "wait " +
            std::to_string(std::chrono::duration_cast<std::chrono::milliseconds>(d).count()) +
            " ms");
        now_ += d;
    }

private:
    FakeDwf& fake_;
    Nanos now_{0};
};

}  // namespace qvr::test
