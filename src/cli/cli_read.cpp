#include "cli/cli_read.h"

#include <cctype>
#include <charconv>
#include <iostream>
#include <iterator>
#include <optional>
#include <string>
#include <vector>

#include "cli/cli_device.h"
#include "cli/stderr_dialogs.h"
#include "core/chip/qvr62471b.h"
#include "core/form/qvr62471b_model.h"
#include "core/form/user_dialogs.h"
#include "core/messages.h"

namespace qvr::cli {

namespace {

// The model with its Read tab, the thermistor entries as the options give them.
void prepare(QVR62471B_Model& model, const Options& o) {
    model.sleep = [](Nanos) {};
    model.read_tab_init();
    for (const auto& [option, id] : {std::pair{"rth0", "RTH0"}, std::pair{"beta", "BETA"},
                                     std::pair{"rdiv", "RDIV"}, std::pair{"t0", "T0"}}) {
        if (auto text = o.value(option))
            if (auto* row = model.read_tab.controls_list_read.get_control_from_yaml_id(id))
                row->variable().set(*text);
    }
}

void print_rows(const QVR62471B_Model& model, std::ostream& out) {
    for (const auto& [id, text] : model.read_tab.shown_texts()) out << id << ": " << text << "\n";
}

// One byte as "0x1A" or "1a"; nothing for anything else.
std::optional<int> parse_hex_byte(std::string token) {
    if (token.size() > 2 && token[0] == '0' && (token[1] == 'x' || token[1] == 'X'))
        token = token.substr(2);
    if (token.empty() || token.size() > 2) return std::nullopt;
    int value = 0;
    const auto [end, ec] = std::from_chars(token.data(), token.data() + token.size(), value, 16);
    if (ec != std::errc() || end != token.data() + token.size()) return std::nullopt;
    return value;
}

// Splits texts at blanks and commas, so that a copied register export reads as it is.
std::vector<std::string> tokens_of(const std::vector<std::string>& texts) {
    std::vector<std::string> tokens;
    for (const auto& text : texts) {
        std::string current;
        for (char c : text) {
            if (std::isspace(static_cast<unsigned char>(c)) || c == ',') {
                if (!current.empty()) tokens.push_back(current);
                current.clear();
            } else {
                current += c;
            }
        }
        if (!current.empty()) tokens.push_back(current);
    }
    return tokens;
}

}  // namespace

int cmd_decode(const Options& o, std::istream& in, std::ostream& out, std::ostream& err) {
    std::vector<std::string> texts = o.positional;
    if (texts.empty())
        texts.emplace_back(std::istreambuf_iterator<char>(in), std::istreambuf_iterator<char>());
    const int count = QVR62471B::REG.get_register_count();
    std::vector<int> regs;
    for (const auto& token : tokens_of(texts)) {
        auto value = parse_hex_byte(token);
        if (!value) {
            err << "decode: '" << token << "' is not a register value (a hexadecimal byte such as "
                << "0x1A)\n";
            return kBadInput;
        }
        regs.push_back(*value);
    }
    if (static_cast<int>(regs.size()) != count) {
        err << "decode: " << count << " register values are needed, " << regs.size()
            << " were given\n";
        return kBadInput;
    }

    StderrDialogs dialogs(err);
    QVR62471B_Model model(dialogs, "");
    prepare(model, o);
    model.read_tab.read_display_registers(regs);
    print_rows(model, out);
    return kOk;
}

int cmd_read(const Options& o, std::ostream& out, std::ostream& err) {
    if (!o.positional.empty()) throw UsageError("read takes no arguments");
    StderrDialogs dialogs(err);
    QVR62471B_Model model(dialogs, "");
    prepare(model, o);
    // The same back-ends as every device command; the Read tab opens it as the window would.
    model.open_bridge = [&o](const std::string&) { return open_device(o); };
    model.read_tab.read_display_registers(o.value("port").value_or(SIMULATED_PORT_NAME));
    // The connection message is on standard error already; rows of "No Value." say nothing.
    if (!model.read_tab.last_read_reg_values) return kDevice;
    print_rows(model, out);
    return kOk;
}

}  // namespace qvr::cli
