// A configuration file's text to the register image, as `qvr62471-cli image FILE` and the
// window's write do it. A refused file is fine (a typed error); a crash, a hang, runaway memory
// or an image value that is no byte is a fault.
#include <cstdint>
#include <cstdio>
#include <cstdlib>
#include <string>

#include "core/controller/qvr62471b_controller.h"
#include "core/errors.h"
#include "core/yaml_io.h"

extern "C" int LLVMFuzzerTestOneInput(const std::uint8_t* data, std::size_t size) {
    const std::string text(reinterpret_cast<const char*>(data), size);
    try {
        qvr::QVR62471B_Controller ctrl;
        ctrl.apply_yaml_config(qvr::parse_yaml_map(text, "fuzz.yaml"));
        for (int value : ctrl.cfg().register_values_to_list()) {
            if (value < 0 || value > 255) {
                std::fprintf(stderr, "register image holds %d, which is no byte\n", value);
                std::abort();
            }
        }
        (void)qvr::register_image_export_text(ctrl.cfg().register_values_to_list());
    } catch (const qvr::Error&) {
        // Refused with a message: what a bad file should get.
    }
    return 0;
}
