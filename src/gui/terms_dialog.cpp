/*
 * Shows the terms and the About text in modal dialogs and makes the two buttons that open them.
 * show_terms_of_usage decides whether a dialog is needed, runs it and turns its result into the
 * go-ahead for the caller. At start-up the tick box enables "Continue", whose click writes the
 * acceptance record and accepts the dialog; a later start finds that record and skips the dialog.
 * The button makers only place a button and run the action they are given.
 */
#include "gui/terms_dialog.h"

#include <QApplication>
#include <QSpacerItem>
#include <QVBoxLayout>

#include "core/terms/terms.h"
#include "gui/qt_text.h"

namespace qvr {

TermsDialog::TermsDialog(bool at_startup, const std::string& config_folder, const QPixmap& logo,
                         QWidget* main_window)
    : QDialog(main_window), config_folder_(config_folder) {
    setObjectName("terms_dialog");
    setWindowTitle("Terms of Usage");
    setModal(true);
    setWindowModality(Qt::ApplicationModal);
    if (main_window) {
        setWindowIcon(main_window->windowIcon());
        move(main_window->pos());
    }
    resize(640, 480);

    auto* layout = new QVBoxLayout(this);
    layout->setContentsMargins(10, 10, 10, 10);
    layout->setSpacing(10);
    auto* logo_label = new QLabel(this);
    logo_label->setPixmap(logo);
    layout->addWidget(logo_label, 0, Qt::AlignHCenter);

    text_ = new QPlainTextEdit(q(terms_of_usage_text()), this);
    text_->setReadOnly(true);
    text_->setLineWrapMode(QPlainTextEdit::WidgetWidth);
    text_->setWordWrapMode(QTextOption::WordWrap);
    text_->setMinimumHeight(text_->fontMetrics().lineSpacing() * 10);
    layout->addWidget(text_, 1);

    // Opened from the button, the dialog ends here: `agree_` and `continue_` stay nullptr, so code
    // that uses them must check first.
    if (!at_startup) return;
    agree_ = new QCheckBox("By checking this box, you are agreeing to our terms of service.", this);
    layout->addWidget(agree_, 0, Qt::AlignLeft);
    continue_ = new QPushButton("Continue", this);
    continue_->setEnabled(false);
    // Without this, Enter in the dialog could press the button, as QDialog makes its push buttons
    // auto-default.
    continue_->setAutoDefault(false);
    layout->addSpacing(5);
    layout->addWidget(continue_, 0, Qt::AlignHCenter);
    connect(agree_, &QCheckBox::toggled, continue_, &QPushButton::setEnabled);
    connect(continue_, &QPushButton::clicked, this, &TermsDialog::on_continue);
}

void TermsDialog::on_continue() {
    if (!agree_ || !agree_->isChecked()) return;
    // The record is written before accept() ends exec(), so show_terms_of_usage reports acceptance
    // only after this call has returned.
    write_tou_record(config_folder_, current_login_name(), local_datetime_now());
    accept();
}

bool show_terms_of_usage(QWidget* main_window, bool in_app, const std::string& config_folder,
                         const QPixmap& logo, UserDialogs& dialogs) {
    // `in_app` is tested first, so a reader who has already accepted still gets the dialog from
    // the button.
    if (!in_app && tou_accepted(config_folder)) return true;
    TermsDialog dialog(!in_app, config_folder, logo, main_window);
    const bool accepted = dialog.exec() == QDialog::Accepted;
    // Closing the reading dialog counts as a rejection in Qt, so its result must not reach the
    // caller as a refusal.
    if (in_app) return true;
    if (!accepted) dialogs.show_info("Goodbye", "You must agree to the terms to use this app.");
    return accepted;
}

AboutBox::AboutBox(const std::string& title, QWidget* main_window) : QDialog(main_window) {
    setObjectName("about_box");
    setWindowTitle("About");
    setModal(true);
    setFixedSize(300, 150);
    auto* layout = new QVBoxLayout(this);
    layout->setContentsMargins(20, 20, 20, 10);
    label_ = new QLabel(q(about_text(title)), this);
    label_->setAlignment(Qt::AlignCenter);
    // The box keeps its size: a line wider than the box wraps instead of losing both ends.
    label_->setWordWrap(true);
    layout->addWidget(label_, 1);
    close_ = new QPushButton("Close", this);
    close_->setAutoDefault(false);
    connect(close_, &QPushButton::clicked, this, &QDialog::accept);
    layout->addWidget(close_, 0, Qt::AlignHCenter);
    if (main_window) center_over(main_window);
}

void AboutBox::center_over(const QWidget* main_window) {
    // Integer halves: a main window at x 100, 801 wide, puts the 300 wide box at 100 + 400 - 150 =
    // 350. The fixed size set in the constructor makes width() and height() right before the box
    // is shown.
    move(main_window->x() + main_window->width() / 2 - width() / 2,
         main_window->y() + main_window->height() / 2 - height() / 2);
}

void show_about(QWidget* main_window, const std::string& title) {
    AboutBox box(title, main_window);
    box.exec();
}

namespace {

QPushButton* port_row_button(QGridLayout* top_frame, const char* text, const char* name, int col,
                             std::function<void()> action) {
    // Both buttons add this spacer to the same cell. A grid column is as wide as its widest item,
    // so column 4 stays 190 wide, not 380.
    top_frame->addItem(new QSpacerItem(190, 10, QSizePolicy::Fixed, QSizePolicy::Fixed), 0, 4);
    auto* button = new QPushButton(text, top_frame->parentWidget());
    button->setObjectName(name);
    // The button is the connection's context, so the stored action goes away with it.
    QObject::connect(button, &QPushButton::clicked, button, std::move(action));
    top_frame->addWidget(button, 0, col);
    return button;
}

}  // namespace

QPushButton* tou_btn_init(QGridLayout* top_frame, std::function<void()> show_terms) {
    return port_row_button(top_frame, "Terms of Usage", "TOU_BUTTON", 5, std::move(show_terms));
}

QPushButton* about_btn_init(QGridLayout* top_frame, std::function<void()> show_about_box) {
    return port_row_button(top_frame, "About", "ABOUT_BUTTON", 6, std::move(show_about_box));
}

}  // namespace qvr
