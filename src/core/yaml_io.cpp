#include "core/yaml_io.h"

#include <yaml-cpp/eventhandler.h>
#include <yaml-cpp/exceptions.h>
#include <yaml-cpp/mark.h>
#include <yaml-cpp/parser.h>

#include <algorithm>
#include <iostream>
#include <optional>
#include <sstream>
#include <unordered_map>
#include <vector>

#include "core/errors.h"
#include "core/input_file.h"
#include "core/number_text.h"
#include "core/yaml_scalars.h"
#include "core/yaml_shape.h"

namespace qvr {

namespace {

using Limits = YamlLimits;

int line_of(const YAML::Mark& m) {
    return m.is_null() ? 0 : m.line + 1;
}

// A text from the file as a message shows it: one line, control characters as \xNN, and of a
// long text its beginning only, so the message stays a line that a person can read.
std::string excerpt(const std::string& text, std::size_t shown = 40) {
    std::string out;
    for (std::size_t i = 0; i < text.size() && i < shown; ++i) {
        const auto c = static_cast<unsigned char>(text[i]);
        out += c < 0x20 || c == 0x7F ? "\\x" + hex_text(c, 2) : std::string(1, text[i]);
    }
    if (text.size() > shown) out += "... (" + std::to_string(text.size()) + " characters)";
    return out;
}

FileError too_large(const std::string& source, std::size_t size) {
    return FileError(source, 0,
                     "the file is larger than 1 MiB" +
                         (size > 0 ? " (" + std::to_string(size) + " bytes)" : std::string()) +
                         ": a configuration file is about 4 KB");
}

std::string too_deep() {
    return "lists are nested more than " + std::to_string(Limits::MAX_DEPTH - 1) + " deep";
}

// Builds the settings' mapping from the parser's events, one value at a time, so every limit
// is enforced before the memory or time behind it is spent: an alias is expanded only while
// the count of values stays within the limit, and no tree of the whole document is built.
class MapBuilder : public YAML::EventHandler {
public:
    MapBuilder(const std::string& source, const YamlWarnings& warnings)
        : source_(source), warnings_(warnings) {}

    bool complete() const { return complete_; }
    ConfigMap take() { return std::move(map_); }

    void OnDocumentStart(const YAML::Mark&) override {}
    void OnDocumentEnd() override {}

    void OnNull(const YAML::Mark& mark, YAML::anchor_t anchor) override {
        count(1, mark);
        add(Value(), {1, 0}, anchor, mark);
    }

    void OnScalar(const YAML::Mark& mark, const std::string& tag, YAML::anchor_t anchor,
                  const std::string& text) override {
        count(1, mark);
        Value v;
        try {
            v = yaml_scalar_value(text, tag);
        } catch (const ValueError& e) {
            fail(mark, std::string(e.what()) + ": " + excerpt(text));
        }
        add(std::move(v), {1, 0}, anchor, mark);
    }

    void OnAlias(const YAML::Mark& mark, YAML::anchor_t anchor) override {
        if (anchor >= anchors_.size() || !anchors_[anchor])
            fail(mark, "an alias refers to a mapping or to a list that holds the alias");
        const Anchored& target = *anchors_[anchor];
        count(target.size.values, mark);
        if (level() + target.size.depth > Limits::MAX_DEPTH) fail_depth(mark);
        add(target.value, target.size, 0, mark);
    }

    // A list, or a mapping inside the settings' mapping, is read to its end before it is
    // judged (a list as a name, any inner mapping), so that a syntax error within it is
    // reported as the parser finds it; the limits apply meanwhile.
    void OnSequenceStart(const YAML::Mark& mark, const std::string&, YAML::anchor_t anchor,
                         YAML::EmitterStyle::value) override {
        open(mark, anchor, false);
    }

    void OnSequenceEnd() override {
        OpenList list = std::move(lists_.back());
        lists_.pop_back();
        add(Value(std::move(list.items)), list.size, list.anchor, list.mark);
    }

    void OnMapStart(const YAML::Mark& mark, const std::string&, YAML::anchor_t anchor,
                    YAML::EmitterStyle::value) override {
        if (!started_) {
            started_ = true;
            return;
        }
        open(mark, anchor, true);
    }

    void OnMapEnd() override {
        if (lists_.empty()) {
            complete_ = true;
            return;
        }
        // Judged once the whole setting is read: the parser may still find the text broken
        // ("[1, 2" reads as a mapping "2:" until the missing bracket shows).
        OpenList map = std::move(lists_.back());
        lists_.pop_back();
        if (!refusal_)
            refusal_ = Refusal{map.mark, lists_.empty() && expecting_key_
                                             ? "a setting's name must be a plain word"
                                             : "nested mappings are not supported"};
        add(Value(), map.size, 0, map.mark);
    }

private:
    // How much a value holds: values in all (itself included) and lists nested in it.
    struct Size {
        std::size_t values;
        int depth;
    };
    struct Anchored {
        Value value;
        Size size;
    };
    struct Refusal {
        YAML::Mark mark;
        std::string problem;
    };
    struct OpenList {
        Value::List items;
        Size size;
        YAML::anchor_t anchor;
        YAML::Mark mark;
    };

    void open(const YAML::Mark& mark, YAML::anchor_t anchor, bool mapping) {
        if (!started_) fail(mark, "the file holds no mapping of settings");
        count(1, mark);
        if (level() + 1 > Limits::MAX_DEPTH) fail_depth(mark);
        lists_.push_back({{}, {1, 1}, mapping ? 0 : anchor, mark});
    }

    // The nesting level of the value being read: 1 for the settings' mapping itself.
    int level() const { return 1 + static_cast<int>(lists_.size()); }

    void count(std::size_t values, const YAML::Mark& mark) {
        values_ += values;
        if (values_ > Limits::MAX_VALUES)
            fail(mark, "the file holds more than " + std::to_string(Limits::MAX_VALUES) +
                           " values, counting every copy an alias makes");
    }

    void add(Value v, Size size, YAML::anchor_t anchor, const YAML::Mark& mark) {
        if (!started_) fail(mark, "the file holds no mapping of settings");
        if (refusal_ && lists_.empty()) fail(refusal_->mark, refusal_->problem);
        if (anchor > 0) {
            if (anchors_.size() <= anchor) anchors_.resize(anchor + 1);
            anchors_[anchor] = Anchored{v, size};
        }
        if (!lists_.empty()) {
            OpenList& list = lists_.back();
            list.items.push_back(std::move(v));
            list.size.values += size.values;
            list.size.depth = std::max(list.size.depth, size.depth + 1);
        } else if (expecting_key_) {
            if (v.is_list()) fail(mark, "a setting's name must be a plain word");
            // A key reads as its value's text, so yes: and True: name the same setting.
            key_ = v.str();
            expecting_key_ = false;
            // Older files may give a key twice and rely on the last one: read on, but say so,
            // once for each key and for a few keys at most, so a hostile file cannot flood the
            // console.
            const int line = line_of(mark);
            const auto [first, fresh] = key_lines_.try_emplace(key_, line);
            if (!fresh && first->second > 0) {
                if (++repeated_keys_ <= MAX_REPEAT_WARNINGS)
                    warn(source_ + ":" + std::to_string(line) + ": " + excerpt(key_, 60) +
                         " is given twice, on lines " + std::to_string(first->second) + " and " +
                         std::to_string(line) + "; the value of line " + std::to_string(line) +
                         " is used");
                else if (repeated_keys_ == MAX_REPEAT_WARNINGS + 1)
                    warn(source_ + ":" + std::to_string(line) +
                         ": more keys are given more than once; the last value of each is used");
                first->second = 0;  // warned
            }
        } else {
            map_.set(key_, std::move(v));
            expecting_key_ = true;
        }
    }

    void warn(const std::string& line) const {
        if (warnings_)
            warnings_(line);
        else
            std::cerr << line << std::endl;
    }

    [[noreturn]] void fail_depth(const YAML::Mark& mark) { fail(mark, too_deep()); }

    // A problem inside a setting's value names the setting.
    [[noreturn]] void fail(const YAML::Mark& mark, const std::string& problem) {
        const bool in_value = started_ && !expecting_key_;
        throw FileError(source_, line_of(mark), in_value ? excerpt(key_, 60) + ": " + problem : problem);
    }

    const std::string& source_;
    const YamlWarnings& warnings_;
    ConfigMap map_;
    static constexpr int MAX_REPEAT_WARNINGS = 10;
    // The line each key was given on, 0 once its repetition is reported.
    std::unordered_map<std::string, int> key_lines_;
    int repeated_keys_ = 0;
    std::vector<OpenList> lists_;
    std::vector<std::optional<Anchored>> anchors_;
    std::optional<Refusal> refusal_;  // of an inner mapping, once its setting is read
    std::size_t values_ = 0;
    std::string key_;
    bool started_ = false;
    bool expecting_key_ = true;
    bool complete_ = false;
};

// Stops at the first value of a second document. The parser is not asked for more: on some
// malformed texts (a lone ",") it hands out empty documents without end.
class SecondDocumentProbe : public YAML::EventHandler {
public:
    explicit SecondDocumentProbe(const std::string& source) : source_(source) {}
    void OnDocumentStart(const YAML::Mark&) override {}
    void OnDocumentEnd() override {}
    void OnNull(const YAML::Mark& mark, YAML::anchor_t) override { refuse(mark); }
    void OnAlias(const YAML::Mark& mark, YAML::anchor_t) override { refuse(mark); }
    void OnScalar(const YAML::Mark& mark, const std::string&, YAML::anchor_t,
                  const std::string&) override {
        refuse(mark);
    }
    void OnSequenceStart(const YAML::Mark& mark, const std::string&, YAML::anchor_t,
                         YAML::EmitterStyle::value) override {
        refuse(mark);
    }
    void OnSequenceEnd() override {}
    void OnMapStart(const YAML::Mark& mark, const std::string&, YAML::anchor_t,
                    YAML::EmitterStyle::value) override {
        refuse(mark);
    }
    void OnMapEnd() override {}

private:
    [[noreturn]] void refuse(const YAML::Mark& mark) {
        throw FileError(source_, line_of(mark), "the file holds more than one document");
    }
    const std::string& source_;
};

}  // namespace

ConfigMap parse_yaml_map(const std::string& text, const std::string& source_name,
                         const YamlWarnings& warnings) {
    if (text.size() > Limits::MAX_FILE_BYTES) throw too_large(source_name, text.size());
    // Judged before the library holds a token: it keeps every token of an open bracket.
    const YamlNesting nesting = yaml_nesting(text, Limits::MAX_DEPTH);
    if (nesting.depth > Limits::MAX_DEPTH)
        throw FileError(source_name, nesting.line,
                        (nesting.key.empty() ? std::string() : excerpt(nesting.key, 60) + ": ") +
                            too_deep());
    std::istringstream in(text);
    MapBuilder builder(source_name, warnings);
    try {
        YAML::Parser parser(in);
        if (!parser.HandleNextDocument(builder) || !builder.complete())
            throw FileError(source_name, 0, "the file holds no mapping of settings");
        SecondDocumentProbe probe(source_name);
        parser.HandleNextDocument(probe);
    } catch (const YAML::Exception& e) {
        // The parser's messages may quote the offending character itself.
        throw FileError(source_name, line_of(e.mark), excerpt(e.msg, 160));
    }
    return builder.take();
}

std::string read_config_file_text(const std::string& path) {
    std::string text = read_input_text(path, Limits::MAX_FILE_BYTES);
    if (text.size() > Limits::MAX_FILE_BYTES) throw too_large(input_name(path), 0);
    return text;
}

ConfigMap read_yaml_file(const std::string& path, const YamlWarnings& warnings) {
    return parse_yaml_map(read_config_file_text(path), input_name(path), warnings);
}

}  // namespace qvr
