// Register images the program acts on (a backup it writes back, a dump, a read-back it
// compares) are confirmed before use, so that a stray byte on the serial line can never shift
// one unnoticed: each burst must leave the line quiet (I2cDriver::read_image), the image must
// pass its check, and an image that fails is read once more on a settled line. After that it is
// a device problem.
#pragma once

#include <cstdint>
#include <functional>
#include <optional>
#include <vector>

#include "core/transport/i2c_driver.h"

namespace qvr {

using RegisterImage = std::vector<std::uint8_t>;

// Runs `read` (which reads its bursts with read_image) and accepts what it returns; nothing
// means the image did not pass its check. Tries twice, settling the line before the second
// try, then throws BridgeTimeout with cause StrayBytes. Other bridge failures pass at once.
RegisterImage read_confirmed(I2cDriver& dev,
                             const std::function<std::optional<RegisterImage>()>& read);

// n registers from `reg` in one burst that left the line quiet.
RegisterImage read_confirmed_image(I2cDriver& dev, int reg, int n);

// What was just written from `reg`, read back. One burst is enough when it equals `written`
// at every index `compared` accepts and no shifted copy of `written` also equals it there: a
// stray byte before or inside the reply would then have shown as a difference, so the line
// need not be listened to. Otherwise the burst proves nothing either way, and the registers
// are read again as read_confirmed_image does. What is returned may still differ from
// `written`: the caller compares.
RegisterImage read_back_written(I2cDriver& dev, int reg, const RegisterImage& written,
                                const std::function<bool(int index)>& compared);

// n registers from `reg`, read twice; confirmed when the two reads agree at every index
// `compared` accepts (registers that change on their own, such as measurements, are skipped).
RegisterImage read_agreeing_image(I2cDriver& dev, int reg, int n,
                                  const std::function<bool(int index)>& compared);

}  // namespace qvr
