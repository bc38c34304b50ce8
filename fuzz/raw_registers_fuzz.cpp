// The raw register tabs: what the user typed into the entries, one line of the input per
// register of the chip's map in address order, through the tab's write loop with a kit that
// accepts every write. Whatever the loop writes must be a byte that the entry's text says.
#include <cstdint>
#include <cstdio>
#include <cstdlib>
#include <string>
#include <utility>
#include <vector>

#include "core/chip/qvr62471b.h"
#include "core/form/raw_registers.h"
#include "silent_dialogs.h"

namespace {

[[noreturn]] void fault(const char* what, const std::string& text, int value) {
    std::fprintf(stderr, "%s: entry '%s', value %d\n", what, text.c_str(), value);
    std::abort();
}

}  // namespace

extern "C" int LLVMFuzzerTestOneInput(const std::uint8_t* data, std::size_t size) {
    std::vector<std::string> lines(1);
    for (std::size_t i = 0; i < size; ++i) {
        if (data[i] == '\n')
            lines.emplace_back();
        else
            lines.back() += static_cast<char>(data[i]);
    }

    const auto registers = qvr::QVR62471B::REG.get_register_list();
    std::vector<std::pair<qvr::Register, std::string>> entries;
    for (std::size_t i = 0; i < registers.size() && i < lines.size(); ++i)
        entries.emplace_back(registers[i], lines[i]);

    for (const auto& [reg, text] : entries) {
        const auto value = qvr::parse_raw_register_text(text);
        (void)qvr::raw_wrong_value_text(text, reg.address);
        // A byte shows as "0xNN" in the read tab, and that text must read back as the byte.
        if (value && qvr::is_register_byte(*value) &&
            qvr::parse_raw_register_text(qvr::hex_byte_text(*value)) != value)
            fault("hex text does not read back", text, *value);
    }

    qvr::fuzz::SilentDialogs dialogs;
    const auto outcome = qvr::write_raw_registers(
        entries,
        [&](int reg, int value) {
            if (!qvr::is_register_byte(value)) fault("wrote a value that is no byte", "", value);
            for (const auto& [r, text] : entries)
                if (r.address == reg && r.writable() && qvr::parse_raw_register_text(text) == value)
                    return true;
            fault("wrote a value no entry holds", "", value);
        },
        dialogs);
    (void)outcome;
    (void)qvr::raw_read_texts(std::vector<int>(data, data + size));
    return 0;
}
