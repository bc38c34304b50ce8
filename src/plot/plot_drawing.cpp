#include "plot/plot_drawing.h"

#include <fcntl.h>
#include <unistd.h>

#include <QApplication>
#include <QDir>
#include <QFileInfo>
#include <QTemporaryDir>
#include <algorithm>
#include <cstdio>
#include <filesystem>
#include <fstream>
#include <new>
#include <sstream>

#include "cli/cli_options.h"
#include "cli/cli_summary.h"
#include "core/errors.h"
#include "core/monitoring/energy_budget.h"
#include "core/output_file.h"
#include "gui/charts/run_chart_view.h"

namespace qvr::cli {

std::unique_ptr<QCoreApplication> make_drawing_application(int& argc, char** argv) {
    if (qEnvironmentVariableIsEmpty("QT_QPA_PLATFORM")) qputenv("QT_QPA_PLATFORM", "offscreen");
    // Scripts read one line per problem on standard error: Qt's own notes about the offscreen
    // platform (no runtime folder, no font configuration) are not the user's problem.
    qInstallMessageHandler([](QtMsgType type, const QMessageLogContext&, const QString& text) {
        if (type == QtCriticalMsg || type == QtFatalMsg)
            std::fprintf(stderr, "%s\n", text.toLocal8Bit().constData());
    });
    return std::make_unique<QApplication>(argc, argv);
}

int cmd_plot(const std::string& log, const std::string& output, int width, int height,
             bool allow_truncated, std::ostream& err) {
    const auto contents = read_log_for_command(log, allow_truncated, err);
    if (!contents) return kBadInput;
    RunChartView view(contents->history);
    // The chip's storage thresholds, as the run wrote them into the configuration text beside
    // the log, on the storage chart as the window draws them; a log without one has none.
    std::string no_thresholds;
    view.set_thresholds(storage_thresholds_beside_log(log, no_thresholds));
    view.setAttribute(Qt::WA_DontShowOnScreen);
    view.resize(width, height);
    view.show();  // lays the charts out; nothing reaches a screen
    QCoreApplication::processEvents();
    // The whole run, end to end: a log is complete, so no room is kept for samples to come.
    const RunHistory& h = contents->history;
    view.show_range(h.first_time_s(), std::max(h.last_time_s() + 0.001, h.first_time_s() + 1.0));
    // Qt writes the picture into a scratch folder, in memory where the system has one, and does
    // not report a disk that fills up under it; the checked writer then puts it in place whole,
    // so a full disk is reported and an earlier picture of that name is never half-replaced.
    const QString base = QFileInfo("/dev/shm").isWritable() ? "/dev/shm" : QDir::tempPath();
    QTemporaryDir scratch(base + "/qvr-plot-XXXXXX");
    const std::string extension = std::filesystem::path(output).extension().string();
    const std::string drawn = scratch.path().toStdString() + "/plot" + extension;
    try {
        if (!scratch.isValid()) throw FileError(output, 0, "no scratch folder to draw in");
        // The image library prints its own line on a failed write; the user gets ours alone.
        const int saved_err = ::dup(STDERR_FILENO);
        if (const int null = ::open("/dev/null", O_WRONLY | O_CLOEXEC); null >= 0) {
            ::dup2(null, STDERR_FILENO);
            ::close(null);
        }
        auto restore_err = [saved_err] {
            if (saved_err < 0) return;
            ::dup2(saved_err, STDERR_FILENO);
            ::close(saved_err);
        };
        try {
            view.save(drawn);
            restore_err();
        } catch (const FileError& e) {
            restore_err();
            throw FileError(output, 0, e.problem());
        }
        std::ifstream in(drawn, std::ios::binary);
        std::ostringstream picture;
        if (!in || !(picture << in.rdbuf()) || picture.str().empty())
            throw FileError(output, 0, "cannot be drawn");
        write_file_atomically(output, picture.str());
    } catch (const FileError& e) {
        err << e.what() << "\n";
        return kBadInput;
    } catch (const std::bad_alloc&) {
        err << output << ": out of memory while drawing a " << width << " x " << height
            << " image\n";
        return kBadInput;
    }
    return kOk;
}

}  // namespace qvr::cli
