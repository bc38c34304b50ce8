/*
 * Turns an exception that escapes a Qt event handler into a log entry, a message box and the end
 * of the process. QvrApplication::notify wraps event delivery and, on a throw, passes the
 * exception and a description of the event to its handler. UnhandledFailureHandler::handle makes
 * the text, writes the log and stderr, shows the box and exits, in that order, so the record
 * exists before anything waits for the user.
 */
#include "gui/exception_handler.h"

#include <cxxabi.h>

#include <QAbstractButton>
#include <QDir>
#include <QMetaEnum>
#include <QPointer>
#include <cstdio>
#include <cstdlib>
#include <ctime>
#include <fstream>
#include <iomanip>
#include <iostream>
#include <memory>
#include <sstream>
#include <typeinfo>

namespace qvr {

namespace {

// Turns St13runtime_error into std::runtime_error; a name that cannot be demangled comes back as
// it is. The ABI call allocates with malloc, hence std::free as the deleter.
std::string demangle(const char* name) {
    int status = 0;
    std::unique_ptr<char, void (*)(void*)> out(abi::__cxa_demangle(name, nullptr, nullptr, &status),
                                               std::free);
    return status == 0 && out ? std::string(out.get()) : std::string(name);
}

// The type of the exception being handled, also for ones that are no std::exception.
std::string current_exception_type() {
    // Gives a type only while an exception is being handled, so this must be called from inside a
    // catch block.
    const std::type_info* t = abi::__cxa_current_exception_type();
    return t ? demangle(t->name()) : std::string("unknown exception");
}

void end_process(int status) {
    // The log is on disk already; leave without running the widgets' teardown, which may trip
    // over the state the failure left behind.
    std::cout.flush();
    std::cerr.flush();
    // _Exit need not flush stdio buffers and runs no destructors or atexit handlers, so pending
    // output has to go out here.
    std::fflush(nullptr);
    std::_Exit(status);
}

// Gives, for example, a Timer event of QLabel "logo". An event number without a name, such as
// 1001, is printed as the number, and a null receiver leaves only the event part.
std::string event_context(QObject* receiver, QEvent::Type type) {
    const char* key = QMetaEnum::fromType<QEvent::Type>().valueToKey(type);
    std::string text = "a " + (key ? std::string(key) : std::to_string(int(type))) + " event";
    if (!receiver) return text;
    text += std::string(" of ") + receiver->metaObject()->className();
    QString name = receiver->objectName();
    // A button's caption replaces its object name, as that is what the user saw.
    if (auto* button = qobject_cast<QAbstractButton*>(receiver);
        button && !button->text().isEmpty())
        name = button->text();
    if (!name.isEmpty()) text += " \"" + name.toStdString() + "\"";
    return text;
}

}  // namespace

UnhandledFailureHandler::UnhandledFailureHandler(UserDialogs& dialogs, Settings settings)
    : dialogs_(dialogs), settings_(std::move(settings)) {}

// Rethrows the exception to learn its type and message, so the pointer must not be null. A
// runtime_error saying "port gone" gives the line std::runtime_error: port gone.
std::string UnhandledFailureHandler::describe(std::exception_ptr failure,
                                              const std::string& context) {
    std::string out;
    if (!context.empty()) out += "In the handler of " + context + ":\n";
    try {
        std::rethrow_exception(failure);
    } catch (const std::exception& e) {
        out += current_exception_type() + ": " + e.what();
    } catch (...) {
        out += current_exception_type();
    }
    return out + "\n";
}

std::string UnhandledFailureHandler::log_timestamp(std::chrono::system_clock::time_point t) {
    using namespace std::chrono;
    const std::time_t secs = system_clock::to_time_t(t);
    long long micros = duration_cast<microseconds>(t.time_since_epoch()).count() % 1'000'000;
    if (micros < 0) micros += 1'000'000;
    std::tm local{};
    localtime_r(&secs, &local);
    std::ostringstream out;
    out << std::put_time(&local, "%Y-%m-%d %H:%M:%S");
    // Padded to six digits: 1500 microseconds print as .001500, and a whole second gets no
    // fraction.
    if (micros != 0) out << '.' << std::setw(6) << std::setfill('0') << micros;
    return out.str();
}

std::string UnhandledFailureHandler::log_file_path() const {
    const QString folder = settings_.log_folder.empty()
                               ? QDir::currentPath()
                               : QString::fromStdString(settings_.log_folder);
    return QDir(folder).filePath(LOG_FILE).toStdString();
}

void UnhandledFailureHandler::handle(std::exception_ptr failure, const std::string& context) {
    const bool nested = handling_;  // a second failure while our own box is up
    handling_ = true;
    const std::string text = describe(failure, context);
    const auto now = settings_.now ? settings_.now() : std::chrono::system_clock::now();
    {
        // Written before the box goes up, so the file is there when the user looks for it.
        std::ofstream log(log_file_path(), std::ios::app | std::ios::binary);
        // The enclosing block closes the file, and so writes it out, before the box opens.
        log << log_timestamp(now) << " - Unhandled exception\n" << text << "\n\n\n";
    }
    std::cerr << text << std::flush;
    // A nested failure is logged too, then goes straight to the exit without a second box.
    if (!nested) dialogs_.show_error(BOX_TITLE, BOX_TEXT);
    handling_ = false;
    (settings_.exit ? settings_.exit : end_process)(-1);
}

QvrApplication::QvrApplication(int& argc, char** argv) : QApplication(argc, argv) {}

bool QvrApplication::notify(QObject* receiver, QEvent* event) {
    if (!handler_) return QApplication::notify(receiver, event);
    // A handler may delete its own receiver; the guard is then null and the description names only
    // the event.
    QPointer<QObject> guard(receiver);
    const QEvent::Type type = event->type();
    try {
        return QApplication::notify(receiver, event);
    } catch (...) {
        handler_(std::current_exception(), event_context(guard.data(), type));
        return false;
    }
}

}  // namespace qvr
