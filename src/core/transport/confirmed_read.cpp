#include "core/transport/confirmed_read.h"

#include <string>

#include "core/transport/serial_link.h"

namespace qvr {

RegisterImage read_confirmed(I2cDriver& dev,
                             const std::function<std::optional<RegisterImage>()>& read) {
    std::string cause = "the registers read did not pass their check";
    for (int attempt = 0; attempt < 2; ++attempt) {
        if (attempt > 0) dev.settle_line();
        try {
            if (auto image = read()) return *image;
        } catch (const BridgeFailure& e) {
            if (e.cause() != LinkFailure::StrayBytes) throw;
            cause = e.what();
        }
    }
    throw BridgeTimeout("unexpected bytes on the line: " + cause + ", also on a second try",
                        LinkFailure::StrayBytes);
}

RegisterImage read_confirmed_image(I2cDriver& dev, int reg, int n) {
    return read_confirmed(dev, [&]() -> std::optional<RegisterImage> {
        return dev.read_image(reg, n);
    });
}

namespace {

// Stray bytes come alone or a few at a time; a longer run of them is line noise, which the
// bytes' own values then betray.
constexpr int MAX_STRAY_RUN = 8;

// Whether a reply to `image` that up to MAX_STRAY_RUN stray bytes had shifted could never equal
// it at every compared index. What goes unseen is only stray bytes in the place of the last
// compared registers that carry the very values written there; the registers' own bytes then
// come late, and the next exchange drops them.
bool shift_shows(const RegisterImage& image, const std::function<bool(int index)>& compared) {
    const int n = static_cast<int>(image.size());
    for (int k = 1; k <= MAX_STRAY_RUN && k < n; ++k) {
        bool differs = false;
        for (int i = k; i < n && !differs; ++i)
            differs = compared(i) && image[static_cast<std::size_t>(i)] !=
                                         image[static_cast<std::size_t>(i - k)];
        if (!differs) return false;
    }
    return n > 0;
}

}  // namespace

RegisterImage read_back_written(I2cDriver& dev, int reg, const RegisterImage& written,
                                const std::function<bool(int index)>& compared) {
    const int n = static_cast<int>(written.size());
    if (shift_shows(written, compared)) {
        RegisterImage burst = dev.read_n_registers(reg, n);
        bool equal = burst.size() == written.size();
        for (int i = 0; i < n && equal; ++i)
            equal = !compared(i) ||
                    burst[static_cast<std::size_t>(i)] == written[static_cast<std::size_t>(i)];
        if (equal) return burst;
    }
    return read_confirmed_image(dev, reg, n);
}

RegisterImage read_agreeing_image(I2cDriver& dev, int reg, int n,
                                  const std::function<bool(int index)>& compared) {
    return read_confirmed(dev, [&]() -> std::optional<RegisterImage> {
        const RegisterImage first = dev.read_image(reg, n);
        const RegisterImage second = dev.read_image(reg, n);
        for (int i = 0; i < n; ++i) {
            const auto at = static_cast<std::size_t>(i);
            if (compared(i) && first.at(at) != second.at(at)) return std::nullopt;
        }
        return second;
    });
}

}  // namespace qvr
