// Typed failures of the core. Front ends decide what the user sees; the core only says what
// went wrong, and keeps the kinds apart because callers catch some of them and not others
// (a thermistor callback, for example, catches value and division errors but not a bad argument).
#pragma once

#include <stdexcept>
#include <string>

namespace qvr {

// Base of every failure the core raises on purpose.
class Error : public std::runtime_error {
public:
    using std::runtime_error::runtime_error;
};

// A codec or helper was called with an argument of the wrong kind or outside its range.
class InvalidArgument : public Error {
public:
    using Error::Error;
};

// A value that has the right kind but no meaning (a register code the chip never reports,
// a logarithm of a non-positive ratio).
class ValueError : public Error {
public:
    using Error::Error;
};

class ZeroDivisionError : public Error {
public:
    using Error::Error;
};

class OverflowError : public Error {
public:
    using Error::Error;
};

// A configuration key that a step needs is missing from the map.
class KeyError : public Error {
public:
    explicit KeyError(const std::string& key) : Error("missing key '" + key + "'"), key_(key) {}
    const std::string& key() const { return key_; }

private:
    std::string key_;
};

// A file that cannot be opened, read or parsed. Carries the file name and, where known, the
// 1-based line of the problem (0 when unknown).
class FileError : public Error {
public:
    FileError(std::string file, int line, std::string problem)
        : Error(compose(file, line, problem)),
          file_(std::move(file)),
          line_(line),
          problem_(std::move(problem)) {}
    const std::string& file() const { return file_; }
    int line() const { return line_; }
    const std::string& problem() const { return problem_; }

private:
    static std::string compose(const std::string& file, int line, const std::string& problem) {
        return file + (line > 0 ? ":" + std::to_string(line) : std::string()) + ": " + problem;
    }
    std::string file_;
    int line_;
    std::string problem_;
};

}  // namespace qvr
