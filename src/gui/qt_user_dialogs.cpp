/*
 * Shows the message boxes, file dialogs and clipboard text that callers ask for in std::string,
 * using Qt widgets. Text passes through q() on its way in, and a cancelled file dialog comes back
 * as an empty optional. Boxes and dialogs hold the caller in an event loop of their own until the
 * user answers. The file types become one filter string, from which SaveFileDialog later reads the
 * extension back.
 */
#include "gui/qt_user_dialogs.h"
#include "gui/qt_text.h"

#include <QApplication>
#include <QClipboard>
#include <QFileDialog>
#include <QMessageBox>
#include <QPushButton>
#include <QRegularExpression>
#include <iostream>

namespace qvr {

// Two types give "SVG image (*.svg);;PNG image (*.png)"; no types give an empty string.
// follow_file_type() depends on the pattern standing in this text.
QString file_dialog_filter(const std::vector<FileType>& types) {
    QStringList parts;
    for (const FileType& t : types) parts << q(t.label) + " (" + q(t.pattern) + ")";
    return parts.join(";;");
}

void QtUserDialogs::show_error(const std::string& title, const std::string& text) {
    QMessageBox::critical(parent_, q(title), q(text));
}

void QtUserDialogs::show_error_details(const std::string& title, const std::string& text,
                                      const std::string& details) {
    // parent_ turns null when its window is destroyed; the box then opens without a parent.
    QMessageBox box(QMessageBox::Critical, q(title), q(text), QMessageBox::Ok, parent_);
    box.setDetailedText(q(details));
    box.exec();
}

void QtUserDialogs::show_info(const std::string& title, const std::string& text) {
    QMessageBox::information(parent_, q(title), q(text));
}

bool QtUserDialogs::ask_question(const std::string& title, const std::string& text,
                                 const std::string& first, const std::string& second) {
    QMessageBox box(QMessageBox::Warning, q(title), q(text), QMessageBox::NoButton, parent_);
    QPushButton* first_button = box.addButton(q(first), QMessageBox::RejectRole);
    box.addButton(q(second), QMessageBox::DestructiveRole);
    // Enter and Escape both take the answer that loses nothing.
    box.setDefaultButton(first_button);
    box.setEscapeButton(first_button);
    box.exec();
    // Escape counts as a click on first_button, so a dismissed box gives true as well.
    return box.clickedButton() == first_button;
}

SaveFileDialog::SaveFileDialog(QWidget* parent, const QString& initial_dir,
                               const std::vector<qvr::FileType>& types,
                               const QString& default_extension)
    : QFileDialog(parent, QString(), initial_dir, file_dialog_filter(types)) {
    setAcceptMode(QFileDialog::AcceptSave);
    setFileMode(QFileDialog::AnyFile);
    QString suffix = default_extension;
    if (suffix.startsWith('.')) suffix.remove(0, 1);
    setDefaultSuffix(suffix);
    // default_extension lasts until a filter is picked or accept() runs, and beyond that only if
    // the filter has no "*.ext" pattern, as in "All files (*)".
    connect(this, &QFileDialog::filterSelected, this, &SaveFileDialog::follow_file_type);
}

void SaveFileDialog::follow_file_type(const QString& name_filter) {
    // "SVG image (*.svg)": the first pattern's extension.
    static const QRegularExpression pattern(QStringLiteral("\\*\\.([A-Za-z0-9]+)"));
    // "*.jpg *.jpeg" gives "jpg"; "*.*" does not match and leaves the suffix as it was.
    const QRegularExpressionMatch m = pattern.match(name_filter);
    if (m.hasMatch()) setDefaultSuffix(m.captured(1));
}

void SaveFileDialog::accept() {
    // A type picked without the dialog saying so (some platforms) still counts.
    follow_file_type(selectedNameFilter());
    // The base class completes the typed name with the default suffix, so the suffix has to be set
    // before this call.
    QFileDialog::accept();
}

std::optional<std::string> QtUserDialogs::ask_save_file(const std::string& initial_dir,
                                                        const std::string& default_extension,
                                                        const std::vector<FileType>& types) {
    SaveFileDialog dialog(parent_, q(initial_dir), types, q(default_extension));
    if (dialog.exec() != QDialog::Accepted || dialog.selectedFiles().isEmpty()) return {};
    return dialog.selectedFiles().first().toStdString();
}

std::optional<std::string> QtUserDialogs::ask_open_file(const std::vector<FileType>& types) {
    const QString name =
        QFileDialog::getOpenFileName(parent_, QString(), QString(), file_dialog_filter(types));
    // Cancel gives an empty name.
    if (name.isEmpty()) return {};
    return name.toStdString();
}

void QtUserDialogs::set_clipboard(const std::string& text) {
    QClipboard* clipboard = QApplication::clipboard();
    clipboard->clear();
    clipboard->setText(q(text));
}

void QtUserDialogs::console(const std::string& line) {
    std::cout << line << std::endl;
}

}  // namespace qvr
