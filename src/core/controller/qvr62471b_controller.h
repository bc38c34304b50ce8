// The chip's controller: its 48-entry register image and the mapping of the 49 configuration
// keys onto it through the chip's setters.
#pragma once

#include "core/chip/qvr62471b.h"
#include "core/controller/controller_base.h"

namespace qvr {

class QVR62471B_Controller : public QVRxxxxx_Controller {
public:
    using qvr_cls = QVR62471B;

    // Every entry starts at 0; several differ from the chip's reset values on purpose: the
    // image is what the tool writes, not what the chip holds after reset.
    class RegConfig : public QVRxxxxx_Controller::RegConfig {
    public:
        RegConfig();
        RegisterConfig CHIPVER, SRCCFG0, SRCCFG1, RSVD_WI1, RSVD_WI2, VOVDIS, VCHRDY, VOVCH,
            BSTLPCFG, BSTHPCFG, BUCKCFG, VCHRDYBUCK, CHG5V, TEMPCCH, TEMPHCH, TEMPCDIS, TEMPHDIS,
            TEMPPROTECTEN, SRCLOWCFG, APMCFG, APMACC, IRQEN0, IRQEN1, CTRL, IRQFLG0, IRQFLG1,
            STATUS0, STATUS1, APM0BSTLP, APM1BSTLP, APM2BSTLP, APM0BSTHP, APM1BSTHP, APM2BSTHP,
            APMLOADD0, APMLOADD1, APMLOADD2, APM0CHG5V, APM1CHG5V, APMERR, TEMPDATA, STODATA,
            SRCDATA, PN0, PN1, PN2, PN3, PN4;
    };

    explicit QVR62471B_Controller(I2cDriver* i2c_interface = nullptr)
        : QVRxxxxx_Controller(i2c_interface) {}

    // Fills the image from the map. A missing key throws KeyError; a value the chip's setters
    // refuse throws ConfigValueError naming the key. The map is not changed.
    void apply_yaml_config(const ConfigMap& yaml_cfg) override;

    // The 48 registers of the map in its order (0 to 42 in one burst, then the part number),
    // confirmed: each burst left the line quiet and the part-number registers hold ASCII
    // digits. A shifted dump would show the chip in a state it is not in.
    static std::vector<std::uint8_t> read_register_dump(I2cDriver& dev);
    // The 48 registers from 0 that a monitoring run saves and later writes back, read twice:
    // the two reads must agree on every register the chip keeps, so a stray byte can never
    // have a shifted image written into the chip.
    static std::vector<std::uint8_t> read_register_backup(I2cDriver& dev);

    RegisterSetConfig& cfg() override { return image; }
    using QVRxxxxx_Controller::cfg;

    RegConfig image;
};

// The fourteen interrupt keys in bit order (IRQ_I2CRDY_ENABLE first, IRQ_APMERR_ENABLE last).
const std::vector<std::string>& interrupt_enable_keys();

// The register image as the export shows it: the part-number positions (43 to 47) carry the
// chip's part-number digit codes, every value as "0x" and two upper-case hex digits, joined by ",
// ".
std::string register_image_export_text(const std::vector<int>& image);

}  // namespace qvr
