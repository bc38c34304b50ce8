// The terms of usage the user accepts before the first start, the About box, and the two
// port-row buttons that show them.
#pragma once

#include <QCheckBox>
#include <QDialog>
#include <QGridLayout>
#include <QLabel>
#include <QPixmap>
#include <QPlainTextEdit>
#include <QPushButton>
#include <QWidget>
#include <functional>
#include <string>

#include "core/form/user_dialogs.h"

namespace qvr {

// The terms in a read-only text. At start-up it also asks for acceptance: "Continue" stays
// disabled until the box is ticked, and records the acceptance in `config_folder`.
class TermsDialog : public QDialog {
    Q_OBJECT
public:
    TermsDialog(bool at_startup, const std::string& config_folder, const QPixmap& logo,
                QWidget* main_window);

    QPlainTextEdit* text_area() const { return text_; }
    QCheckBox* agree_box() const { return agree_; }             // nullptr from the button
    QPushButton* continue_button() const { return continue_; }  // nullptr from the button

private:
    void on_continue();

    std::string config_folder_;
    QPlainTextEdit* text_ = nullptr;
    QCheckBox* agree_ = nullptr;
    QPushButton* continue_ = nullptr;
};

// At start-up (`in_app` false): true at once when the record exists; otherwise the dialog,
// true once accepted, false after the "Goodbye" box when it was closed without accepting.
// From the button: the dialog for reading, always true. Returns when the dialog is closed.
bool show_terms_of_usage(QWidget* main_window, bool in_app, const std::string& config_folder,
                         const QPixmap& logo, UserDialogs& dialogs);

// The program's title, version and maker, centred over the main window.
class AboutBox : public QDialog {
    Q_OBJECT
public:
    AboutBox(const std::string& title, QWidget* main_window);
    QLabel* text_label() const { return label_; }
    QPushButton* close_button() const { return close_; }
    // Its centre over the main window's centre (halves rounded down).
    void center_over(const QWidget* main_window);

private:
    QLabel* label_ = nullptr;
    QPushButton* close_ = nullptr;
};

void show_about(QWidget* main_window, const std::string& title);

// The port row's "Terms of Usage" (column 5) and "About" (column 6) buttons, each after a
// 190 by 10 spacer in column 4.
QPushButton* tou_btn_init(QGridLayout* top_frame, std::function<void()> show_terms);
QPushButton* about_btn_init(QGridLayout* top_frame, std::function<void()> show_about_box);

}  // namespace qvr
