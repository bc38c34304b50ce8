// The boxes, file dialogs and clipboard a user of the window really sees.
#pragma once

#include <QFileDialog>
#include <QPointer>
#include <QWidget>

#include "core/form/user_dialogs.h"

namespace qvr {

class QtUserDialogs : public UserDialogs {
public:
    // Boxes and dialogs are modal to `parent` (may be null).
    explicit QtUserDialogs(QWidget* parent = nullptr) : parent_(parent) {}
    void set_parent(QWidget* parent) { parent_ = parent; }

    void show_error(const std::string& title, const std::string& text) override;
    void show_error_details(const std::string& title, const std::string& text,
                            const std::string& details) override;
    void show_info(const std::string& title, const std::string& text) override;
    bool ask_question(const std::string& title, const std::string& text, const std::string& first,
                      const std::string& second) override;
    std::optional<std::string> ask_save_file(const std::string& initial_dir,
                                             const std::string& default_extension,
                                             const std::vector<FileType>& types) override;
    std::optional<std::string> ask_open_file(const std::vector<FileType>& types) override;
    void set_clipboard(const std::string& text) override;
    void console(const std::string& line) override;

private:
    QPointer<QWidget> parent_;
};

// A save dialog in which the chosen file type decides the extension of a name typed without
// one: "SVG image" and "chart" save "chart.svg", not a PNG file under the default extension.
class SaveFileDialog : public QFileDialog {
    Q_OBJECT
public:
    SaveFileDialog(QWidget* parent, const QString& initial_dir,
                   const std::vector<qvr::FileType>& types,
                   const QString& default_extension);
    void accept() override;

private:
    void follow_file_type(const QString& name_filter);
};

// "YAML files (*.yaml);;..." as the file dialogs take it.
QString file_dialog_filter(const std::vector<FileType>& types);

}  // namespace qvr
