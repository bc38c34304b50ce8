#include "core/transport/system_serial.h"

#include <dlfcn.h>

#include <mutex>
#include <string>
#include <vector>

#include "core/transport/connection_error.h"

namespace qvr {

namespace {

constexpr const char* kLibrary = "libqvr62471-serial.so";

std::mutex& api_mutex() {
    static std::mutex m;
    return m;
}

const QvrSerialApi*& api_in_use() {
    static const QvrSerialApi* api = nullptr;
    return api;
}

// The folder of the program or module this code was linked into.
std::string own_folder() {
    Dl_info info{};
    if (dladdr(reinterpret_cast<void*>(&system_serial_api), &info) == 0 || !info.dli_fname)
        return ".";
    std::string path = info.dli_fname;
    const auto slash = path.rfind('/');
    return slash == std::string::npos ? "." : path.substr(0, slash);
}

const QvrSerialApi* load() {
    const std::string here = own_folder();
    // A build folder holds it beside the programs (the Python module one folder down); the
    // package in /usr/lib/qvr62471/serial, which is ../lib/qvr62471/serial from /usr/bin and
    // ../../qvr62471/serial from the Python module's dist-packages.
    const std::vector<std::string> candidates = {
        here + "/" + kLibrary, here + "/../" + kLibrary,
        here + "/../lib/qvr62471/serial/" + kLibrary, here + "/../../qvr62471/serial/" + kLibrary};
    std::string why = "not found beside " + here + " nor in ../lib/qvr62471/serial";
    for (const std::string& path : candidates) {
        void* handle = dlopen(path.c_str(), RTLD_NOW | RTLD_LOCAL);
        if (!handle) {
            const char* error = dlerror();
            // A file that is there but cannot be loaded says more than one that is missing.
            if (error && std::string(error).find("No such file") == std::string::npos) {
                why = error;
            }
            continue;
        }
        using Entry = const QvrSerialApi* (*)();
        auto entry = reinterpret_cast<Entry>(dlsym(handle, QVR_SERIAL_API_SYMBOL));
        const QvrSerialApi* api = entry ? entry() : nullptr;
        if (api && api->version == QVR_SERIAL_API_VERSION) return api;  // stays loaded
        why = path + " is of another version";
        dlclose(handle);
    }
    throw ConnectionError("cannot load the serial port support (" + std::string(kLibrary) +
                          "): " + why);
}

}  // namespace

void use_linked_serial_api(const QvrSerialApi* api) {
    std::lock_guard lock(api_mutex());
    api_in_use() = api;
}

const QvrSerialApi& system_serial_api() {
    std::lock_guard lock(api_mutex());
    if (!api_in_use()) api_in_use() = load();
    return *api_in_use();
}

}  // namespace qvr
