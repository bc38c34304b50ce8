/*
 * Turns a path relative to the program's data into an absolute one by trying up to three folders
 * in a fixed order, the first hit winning.
 */
#include "gui/resource_path.h"

#include <QCoreApplication>
#include <QDir>
#include <QFileInfo>

namespace qvr {

std::string resource_path_in(const std::string& relative_path, const std::string& executable_dir,
                             const std::string& working_dir) {
    const QString rel = QString::fromStdString(relative_path);
    const QString in_working = QDir(QString::fromStdString(working_dir)).absoluteFilePath(rel);
    QStringList candidates;
    // An empty `executable_dir`, as resource_path passes when no application object exists, must
    // be skipped: QDir("") means the current directory.
    if (!executable_dir.empty()) {
        const QDir exe(QString::fromStdString(executable_dir));
        candidates << exe.filePath(rel) << QDir(exe.filePath(INSTALLED_DATA_DIR)).filePath(rel);
    }
    candidates << in_working;
    for (const QString& c : candidates) {
        if (QFileInfo::exists(c)) return QFileInfo(c).canonicalFilePath().toStdString();
    }
    // canonicalFilePath() gives an empty string for a missing file, so this fallback is only
    // tidied as text.
    return QDir::cleanPath(in_working).toStdString();
}

std::string resource_path(const std::string& relative_path) {
    const std::string exe_dir = QCoreApplication::instance()
                                    ? QCoreApplication::applicationDirPath().toStdString()
                                    : std::string();
    return resource_path_in(relative_path, exe_dir, QDir::currentPath().toStdString());
}

}  // namespace qvr
