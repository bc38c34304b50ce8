#include "gui/resource_path.h"

#include <QCoreApplication>
#include <QDir>
#include <QFileInfo>

namespace qvr {

std::string resource_path(const std::string& relative_path) {
    const QString rel = QString::fromStdString(relative_path);
    if (QCoreApplication::instance()) {
        const QString beside = QDir(QCoreApplication::applicationDirPath()).filePath(rel);
        if (QFileInfo::exists(beside)) return QFileInfo(beside).canonicalFilePath().toStdString();
    }
    return QDir::current().absoluteFilePath(rel).toStdString();
}

}  // namespace qvr
