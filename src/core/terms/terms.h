// The terms of usage the user accepts before the first start, the record of that acceptance,
// and the About text.
#pragma once

#include <ctime>
#include <string>

namespace qvr {

// The project's version (project() in CMakeLists.txt): the About box, --version and the package
// all show this one.
extern const char* const VERSION;

// The acceptance record's key: 32 bytes of URL-safe Base64. QVR62471_TOU_KEY replaces it.
inline constexpr const char* DEFAULT_TOU_KEY = "TxnaX28_xgeWWh1SEFW1f32IKRrJXzdCrSTxluUWD_8=";
inline constexpr const char* TOU_KEY_ENV = "QVR62471_TOU_KEY";
inline constexpr const char* TOU_FILE_NAME = "tou.ini";
inline constexpr const char* TOU_ACCEPTED_LINE = "The program user accepted the terms of usage.";
inline constexpr const char* MAKER_LINE = "Korvane Semiconductors - www.korvane.example";

// QVR62471_TOU_KEY when set and not empty, else DEFAULT_TOU_KEY. Never shown or logged.
std::string tou_key();

std::string terms_of_usage_text();

// "{title}\nVersion 1.1.0\n\n{maker line}".
std::string about_text(const std::string& title);

// Only the record's existence counts; its content is never read back.
bool tou_accepted(const std::string& config_folder);

// Writes "tou.ini" (replacing any earlier one) as one Fernet token, no line ending, of
// "{login}\n{local_datetime}\nThe program user accepted the terms of usage.\n".
// Throws FileError when the folder cannot be written.
void write_tou_record(const std::string& config_folder, const std::string& login,
                      const std::string& local_datetime);

// The login name of the user running the program ("" when none can be found).
std::string current_login_name();

// Local time as YYYY-MM-DD HH:MM:SS (24-hour clock).
std::string local_datetime_now();
// The same text for a given local time.
std::string local_datetime_text(const std::tm& local);

}  // namespace qvr
