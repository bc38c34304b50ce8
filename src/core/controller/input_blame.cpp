/*
 * Sorts the failures of a configuration step by exception type, so that `blame` receives just
 * those the configuration caused.
 */
#include "core/controller/input_blame.h"

#include "core/controller/controller_base.h"
#include "core/transport/connection_error.h"
#include "core/transport/serial_link.h"

namespace qvr {

std::optional<std::string> refused_key(const Error& e) {
    if (const auto* value = dynamic_cast<const ConfigValueError*>(&e)) return value->key();
    if (const auto* missing = dynamic_cast<const KeyError*>(&e)) return missing->key();
    return std::nullopt;
}

void blame_input(const std::optional<std::string>& file, const std::function<void()>& body,
                 const std::function<void(const InputProblem&)>& blame) {
    // FileError derives from Error, so its handler must come before the general one, which would
    // replace its own file and line with `file` and 0.
    try {
        body();
    } catch (const FileError& e) {
        blame({e.file(), std::nullopt, e.line(), e.what()});
    } catch (const BridgeFailure&) {
        throw;  // the kit, not the file
    } catch (const ReadbackMismatch&) {
        throw;  // the chip, not the file
    } catch (const ConnectionError&) {
        throw;
    } catch (const Error& e) {
        blame({file, refused_key(e), 0, file ? *file + ": " + e.what() : std::string(e.what())});
    }
}

}  // namespace qvr
