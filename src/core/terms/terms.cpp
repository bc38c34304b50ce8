/*
 * Supplies the terms and About texts and keeps the record that the terms were accepted.
 * write_tou_record joins the login, the time and a fixed line, encrypts them under the key from
 * tou_key and writes the token to a file in the configuration folder. tou_accepted looks only for
 * that file, so it needs no key.
 */
#include "core/terms/terms.h"

#include <chrono>
#include <cstdlib>
#include <ctime>
#include <filesystem>
#include <fstream>

#include "core/errors.h"
#include "core/output_file.h"
#include "core/terms/fernet.h"

#ifndef _WIN32
#include <pwd.h>
#include <unistd.h>
#endif

namespace qvr {

// The build has to define the macro as a string literal, or this line does not compile.
const char* const VERSION = QVR_PROJECT_VERSION;

// Looks at the environment on every call. A malformed replacement key is not noticed here; it
// makes fernet_encrypt throw ValueError when the record is written.
std::string tou_key() {
    const char* env = std::getenv(TOU_KEY_ENV);
    return env != nullptr && *env != '\0' ? std::string(env) : std::string(DEFAULT_TOU_KEY);
}

// Line breaks in the result come only from the \n escapes. Adjacent literals join with nothing
// between them, so a piece that continues a sentence needs its trailing space.
std::string terms_of_usage_text() {
    return "\n"
           "Terms of Usage\n"
           "\n"
           "By installing or using this configuration tool (the \"Software\") you agree to the "
           "following terms. If you do not agree to them, do not use the Software.\n"
           "\n"
           "1. Authorized Use Only\n"
           "    The Software is provided only to evaluate, configure and test QVR62471 "
           "power-management chips of Korvane Semiconductors and their evaluation kits. Any "
           "other use, including the reverse engineering of the Software, is not permitted.\n"
           "\n"
           "2. No Warranty – Use at Your Own Risk\n"
           "    The Software is provided \"as is\", without warranty of any kind, express or "
           "implied. Register values written with it change the behaviour of the chip and of "
           "the circuit around it: you are responsible for checking every setting against the "
           "datasheet and for the safety of your set-up. Korvane Semiconductors shall not be "
           "liable for any damage, injury or loss arising from the use of the Software.\n"
           "\n"
           "3. Non-Commercial Use Only\n"
           "    The Software may be used for evaluation and development work only. It may not be "
           "sold, rented, redistributed or made part of a commercial product or service "
           "without the prior written permission of Korvane Semiconductors.\n"
           "\n"
           "4. Governing Law\n"
           "    These terms are governed by the laws of the country in which Korvane "
           "Semiconductors has its registered office. Any dispute arising from them shall be "
           "brought before the competent courts of that place.\n"
           "\n"
           "By using the Software you confirm that you have read, understood and accepted these "
           "terms.\n";
}

std::string about_text(const std::string& title) {
    return title + "\n" + "Version " + VERSION + "\n\n" + MAKER_LINE;
}

bool tou_accepted(const std::string& config_folder) {
    std::error_code ec;
    // With the error_code argument, exists reports a file system error as false instead of
    // throwing, so such an error counts as not accepted.
    return std::filesystem::exists(std::filesystem::path(config_folder) / TOU_FILE_NAME, ec);
}

void write_tou_record(const std::string& config_folder, const std::string& login,
                      const std::string& local_datetime) {
    const std::string plain = login + "\n" + local_datetime + "\n" + TOU_ACCEPTED_LINE + "\n";
    const auto now = std::chrono::system_clock::now().time_since_epoch();
    // The token is complete before the file is touched, so a bad key or a failed encryption leaves
    // an earlier record as it was.
    const std::string token = fernet_encrypt(
        tou_key(), plain, std::chrono::duration_cast<std::chrono::seconds>(now).count());
    const std::string path = (std::filesystem::path(config_folder) / TOU_FILE_NAME).string();
    write_file_atomically(path, token);
}

// Outside Windows the session's login name is asked for first, but getlogin_r can fail in a
// process without a terminal. The environment comes next, and then the password database entry of
// the effective user.
std::string current_login_name() {
#ifndef _WIN32
    char name[256] = {};
    if (getlogin_r(name, sizeof name) == 0 && name[0] != '\0') return name;
#endif
    for (const char* var : {"USER", "USERNAME"}) {
        const char* value = std::getenv(var);
        if (value != nullptr && *value != '\0') return value;
    }
#ifndef _WIN32
    if (const passwd* pw = getpwuid(geteuid()); pw != nullptr && pw->pw_name != nullptr) {
        return pw->pw_name;
    }
#endif
    return "";
}

std::string local_datetime_now() {
    const std::time_t now = std::time(nullptr);
    std::tm local{};
#ifdef _WIN32
    // The Windows function takes the result first and the time second, the reverse of localtime_r.
    localtime_s(&local, &now);
#else
    localtime_r(&now, &local);
#endif
    return local_datetime_text(local);
}

std::string local_datetime_text(const std::tm& local) {
    // A date with a four-digit year takes 10 + 1 + 8 = 19 characters, which fits with its
    // terminator.
    char text[32] = {};
    std::strftime(text, sizeof text, "%Y-%m-%d %H:%M:%S", &local);
    return text;
}

}  // namespace qvr
