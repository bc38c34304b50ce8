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
