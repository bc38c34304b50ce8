// The generic controller: turns a configuration map into a register image and moves the image
// to and from the chip through an I2C back-end.
#pragma once

#include <iostream>
#include <string>
#include <vector>

#include "core/config_map.h"
#include "core/controller/register_config.h"
#include "core/errors.h"
#include "core/transport/i2c_driver.h"

namespace qvr {

// A configuration value that the chip's mapping refuses: names the key(s) and what is allowed.
class ConfigValueError : public Error {
public:
    ConfigValueError(std::string key, const std::string& problem)
        : Error(key + ": " + problem), key_(std::move(key)), problem_(problem) {}
    const std::string& key() const { return key_; }
    const std::string& problem() const { return problem_; }

private:
    std::string key_;
    std::string problem_;
};

class QVRxxxxx_Controller {
public:
    // The generic image declares no entries.
    class RegConfig : public RegisterSetConfig {};

    // The back-end is not owned; nullptr for a controller that only computes register values.
    explicit QVRxxxxx_Controller(I2cDriver* i2c_interface = nullptr)
        : i2c_interface(i2c_interface) {}
    virtual ~QVRxxxxx_Controller() = default;
    QVRxxxxx_Controller(const QVRxxxxx_Controller&) = delete;
    QVRxxxxx_Controller& operator=(const QVRxxxxx_Controller&) = delete;

    // Parses a configuration file (YAML 1.1 scalars, the file's key order).
    static ConfigMap read_yaml(const std::string& yaml_file);

    // Fills the image from a configuration map. The base does nothing.
    virtual void apply_yaml_config(const ConfigMap& yaml_cfg) { (void)yaml_cfg; }

    // The whole image in one burst from register 0.
    void i2c_write_config();
    // As many registers as the image holds, read in one burst from register 0.
    std::vector<std::uint8_t> i2c_read_config();

    // Console sweep: every combination of the listed values is applied and written in turn,
    // waiting for Enter between steps. Turns every plain value of `yaml_cfg` into a list of one.
    void loop_configs(ConfigMap& yaml_cfg, std::ostream& out = std::cout,
                      std::istream& in = std::cin);

    virtual RegisterSetConfig& cfg() { return base_cfg_; }
    const RegisterSetConfig& cfg() const { return const_cast<QVRxxxxx_Controller*>(this)->cfg(); }

    I2cDriver* i2c_interface;

private:
    RegConfig base_cfg_;
};

}  // namespace qvr
