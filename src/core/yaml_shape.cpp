#include "core/yaml_shape.h"

namespace qvr {

namespace {

bool blank(char c) {
    return c == ' ' || c == '\t' || c == '\r';
}

// One pass over the text. It knows just enough of YAML to tell a bracket that opens a list
// from one inside a text or a comment; anything it cannot follow (a quote never closed) ends the
// count there, and the YAML library then reports the fault with its own words.
class NestingScan {
public:
    NestingScan(std::string_view text, int stop_above) : t_(text), stop_above_(stop_above) {}

    YamlNesting run() {
        while (i_ < t_.size() && !stopped_) {
            if (t_[i_] == '\n') {
                new_line();
            } else if (flow_ > 0) {
                flow_char();
            } else {
                block_char();
            }
        }
        return out_;
    }

private:
    char at(std::size_t k) const { return k < t_.size() ? t_[k] : '\n'; }
    // A character that ends a word: a blank, the line's end or the file's.
    bool ends_word(std::size_t k) const { return blank(at(k)) || at(k) == '\n'; }

    void reach(int depth) {
        if (depth > out_.depth) {
            out_.depth = depth;
            out_.line = line_;
            out_.key = key_;
        }
        if (depth > stop_above_) stopped_ = true;
    }

    void new_line() {
        ++line_;
        ++i_;
        if (flow_ == 0) {
            line_start_ = true;
            indent_ = 0;
            dashes_ = 0;
            node_start_ = true;
        }
    }

    void skip_to_line_end() {
        while (i_ < t_.size() && t_[i_] != '\n') ++i_;
    }

    // An anchor, a tag or an alias: a word up to a blank (or a flow indicator in a flow).
    void skip_word() {
        ++i_;
        while (i_ < t_.size() && !ends_word(i_) &&
               !(flow_ > 0 && (t_[i_] == ',' || t_[i_] == ']' || t_[i_] == '}')))
            ++i_;
    }

    // A quoted text, which may run over lines. Its closing quote not found: stop counting.
    void skip_quoted() {
        key_begin_ = std::string_view::npos;
        const char quote = t_[i_++];
        while (i_ < t_.size()) {
            const char c = t_[i_];
            if (c == '\n') ++line_;
            if (quote == '"' && c == '\\') {
                if (at(i_ + 1) == '\n') ++line_;
                i_ += 2;
                continue;
            }
            if (c == quote) {
                if (quote == '\'' && at(i_ + 1) == '\'') {
                    i_ += 2;
                    continue;
                }
                ++i_;
                node_start_ = false;
                return;
            }
            ++i_;
        }
        stopped_ = true;
    }

    void block_char() {
        const char c = t_[i_];
        if (line_start_) {
            if (c == ' ') {
                ++indent_;
                ++i_;
                return;
            }
            if (c == '\r') {
                ++i_;
                return;
            }
            line_start_ = false;
            // The lines of a | or > text are those more indented than the line that began it.
            if (block_text_indent_ >= 0) {
                if (indent_ > block_text_indent_) {
                    skip_to_line_end();
                    return;
                }
                block_text_indent_ = -1;
            }
            line_key_open_ = indent_ == 0;
        }
        if (!node_start_) {
            // Inside a plain word, or after a quoted text: ": " starts a value, " #" a comment.
            if (c == ':' && ends_word(i_ + 1)) {
                // The first word of an unindented line that ends in ": " names a setting.
                if (line_key_open_)
                    key_ = key_begin_ == std::string_view::npos
                               ? std::string()
                               : std::string(t_.substr(key_begin_, i_ - key_begin_));
                line_key_open_ = false;
                key_begin_ = std::string_view::npos;
                node_start_ = true;
            } else if (blank(c) && at(i_ + 1) == '#') {
                skip_to_line_end();
                return;
            }
            ++i_;
            return;
        }
        switch (c) {
            case ' ':
            case '\t':
            case '\r':
                ++i_;
                return;
            case '#':
                skip_to_line_end();
                return;
            case '-':
            case '?':
                if (ends_word(i_ + 1)) {
                    if (c == '-') {
                        line_key_open_ = false;
                        reach(++dashes_);
                    }
                    ++i_;
                    return;
                }
                break;
            case '[':
            case '{':
                ++i_;
                flow_ = 1;
                reach(dashes_ + flow_);
                return;
            case '"':
            case '\'':
                skip_quoted();
                return;
            case '|':
            case '>':
                block_text_indent_ = indent_;
                skip_to_line_end();
                return;
            case '&':
            case '!':
                skip_word();
                return;
            case '*':
                skip_word();
                node_start_ = false;
                return;
            default:
                break;
        }
        // A plain word begins.
        node_start_ = false;
        key_begin_ = i_;
        ++i_;
    }

    void flow_char() {
        const char c = t_[i_];
        switch (c) {
            case '[':
            case '{':
                ++i_;
                ++flow_;
                node_start_ = true;
                reach(dashes_ + flow_);
                return;
            case ']':
            case '}':
                ++i_;
                --flow_;
                node_start_ = false;
                return;
            case ',':
                ++i_;
                node_start_ = true;
                return;
            case ':':
                ++i_;
                if (ends_word(i_) || at(i_) == ',' || at(i_) == '[' || at(i_) == '{')
                    node_start_ = true;
                return;
            case ' ':
            case '\t':
            case '\r':
                ++i_;
                if (at(i_) == '#') skip_to_line_end();
                return;
            default:
                break;
        }
        if (node_start_) {
            if (c == '"' || c == '\'') return skip_quoted();
            if (c == '#') return skip_to_line_end();
            if (c == '&' || c == '!' || (c == '?' && ends_word(i_ + 1))) return skip_word();
            if (c == '*') {
                skip_word();
                node_start_ = false;
                return;
            }
        }
        node_start_ = false;
        ++i_;
    }

    std::string_view t_;
    const int stop_above_;
    YamlNesting out_;
    std::size_t i_ = 0;
    int line_ = 1;
    int flow_ = 0;                // brackets and braces open
    int dashes_ = 0;              // block sequences opened on this line
    int indent_ = 0;              // of this line
    int block_text_indent_ = -1;  // while a | or > text runs: the indentation of its line
    bool line_start_ = true;      // only blanks so far on this line (outside a flow)
    bool node_start_ = true;      // the next character may begin a value
    bool stopped_ = false;
    bool line_key_open_ = false;  // an unindented line whose setting's name is not yet read
    std::size_t key_begin_ = std::string_view::npos;  // of the plain word being read
    std::string key_;  // the setting whose value is being read, once known
};

}  // namespace

YamlNesting yaml_nesting(std::string_view text, int stop_above) {
    return NestingScan(text, stop_above).run();
}

}  // namespace qvr
