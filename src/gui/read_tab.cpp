/*
 * Lays out the page as sub-tabs of frame widgets on the left and a button column on the right,
 * both working on one ReadTab. Button clicks and committed entries go to that model, while the
 * hooks supply the port, the help and the comparison with the Write tab's thermistor numbers. The
 * button column has to exist before the thermistor note is first updated, because it creates the
 * note and its button.
 */
#include "gui/read_tab.h"

#include <QGridLayout>
#include <QLabel>
#include <QStyle>
#include <QStyleOptionButton>

#include "core/errors.h"
#include "gui/qt_text.h"
#include "gui/wrapped_label.h"

namespace qvr {

ReadTabWidget::ReadTabWidget(ReadTab& read_tab, Settings settings, Hooks hooks, QWidget* parent)
    : QWidget(parent), read_tab_(read_tab), hooks_(std::move(hooks)) {
    setObjectName("read_tab");
    auto* page = new QGridLayout(this);
    page->setContentsMargins(settings.top_frame_pad_x, settings.top_frame_pad_y,
                             settings.top_frame_pad_x, settings.top_frame_pad_y);
    page->setHorizontalSpacing(settings.top_frame_pad_x);
    page->setColumnStretch(0, 1);

    sub_notebook_ = new QTabWidget(this);
    // Without scroll arrows or shortened titles, the tab bar shows each sub-tab's title in full.
    sub_notebook_->setUsesScrollButtons(false);
    sub_notebook_->setElideMode(Qt::ElideNone);
    page->addWidget(sub_notebook_, 0, 0, Qt::AlignTop | Qt::AlignLeft);

    frame_widgets_ = build_frame_pages(sub_notebook_, settings.top_frames, "_read",
                                       read_tab_.config_frames_read, settings.frames, hooks_.help);

    page->addWidget(make_button_column(settings), 0, 1);

    // Typed thermistor numbers count once committed (Enter, Tab, leaving the entry).
    for (ConfigFrameWidget* w : frame_widgets_)
        connect(w, &ConfigFrameWidget::entry_committed, this,
                [this](const std::string&) { read_tab_.commit_entries(); });
    update_thermistor_note();
}

// A hook that is not set counts as no difference, so the note and its button stay hidden. The two
// are shown and hidden together.
void ReadTabWidget::update_thermistor_note() {
    const std::string text =
        hooks_.thermistor_difference ? hooks_.thermistor_difference() : std::string();
    if (text.empty()) {
        thermistor_note_->hide();
        use_write_thermistor_->hide();
        return;
    }
    set_wrapped_text(thermistor_note_, q(text));
    thermistor_note_->show();
    use_write_thermistor_->show();
}

QWidget* ReadTabWidget::make_button_column(const Settings& settings) {
    auto* column = new QWidget(this);
    auto* grid = make_logo_column(column, "read_tab_buttons", settings.logo);

    // The actions outlive this call, so they capture pointers to the model and to the hooks_
    // member, not to locals. The port is asked for at each click, so a later choice in the port
    // box counts.
    ReadTab* model = &read_tab_;
    const Hooks* h = &hooks_;
    const struct {
        const char* id;
        std::string text;
        std::function<void()> action;
    } rows[] = {
        {"READTAB_READ", "Read Configuration from the " + settings.chip_name,
         [model, h] { model->read_display_registers(h->selected_port()); }},
        {"READTAB_SIMULATE", "Simulate reading (settings from Write tab)",
         [model] { model->simulate_read(); }},
    };
    // r is the next free row: the two buttons take 1 and 2, the note 3, its button 4, and the
    // empty row 5 stretches to hold them at the top.
    int r = 1;
    for (const auto& row : rows) {
        auto* button = new QPushButton(q(row.text), column);
        button->setObjectName(row.id);
        QStyleOptionButton opt;
        opt.initFrom(button);
        const QSize text(
            button->fontMetrics().horizontalAdvance(QString(settings.button_width_chars, '0')),
            button->fontMetrics().height());
        button->setFixedWidth(
            style()->sizeFromContents(QStyle::CT_PushButton, &opt, text, button).width());
        // connect keeps its own copy of the action, so the local rows array may go away on return.
        connect(button, &QPushButton::clicked, this, row.action);
        button->setContextMenuPolicy(Qt::CustomContextMenu);
        connect(button, &QWidget::customContextMenuRequested, this,
                [this, id = std::string(row.id)] { hooks_.help(id); });
        grid->addWidget(button, r++, 0, Qt::AlignHCenter);
        // The note below takes its width from the first entry of this map, so at least one button
        // must be stored by then. Which one is first does not matter, as they share one fixed
        // width.
        buttons_[row.id] = button;
    }
    // Below the buttons, beside the sub-tabs that hold the thermistor entries.
    thermistor_note_ = make_wrapped_label(column, buttons_.begin()->second->width());
    thermistor_note_->setObjectName("READTAB_THERMISTOR_NOTE");
    grid->addWidget(thermistor_note_, r++, 0, Qt::AlignHCenter);
    use_write_thermistor_ = new QPushButton("Use the Write tab's values", column);
    use_write_thermistor_->setObjectName("READTAB_USE_WRITE_THERMISTOR");
    connect(use_write_thermistor_, &QPushButton::clicked, this, [this] {
        // The note is worked out afresh after the hook has run, so it goes away only if the
        // numbers now agree.
        if (hooks_.use_write_thermistor) hooks_.use_write_thermistor();
        update_thermistor_note();
    });
    grid->addWidget(use_write_thermistor_, r++, 0, Qt::AlignHCenter);
    grid->setRowStretch(r, 1);
    return column;
}

// Finds only the buttons made from the rows table; the thermistor button is not in the map and has
// its own accessor.
QPushButton* ReadTabWidget::button(const std::string& widget_id) const {
    auto it = buttons_.find(widget_id);
    return it == buttons_.end() ? nullptr : it->second;
}

// Asks the frames in page order and returns the first match.
QWidget* ReadTabWidget::control(const std::string& yaml_id) const {
    for (ConfigFrameWidget* w : frame_widgets_)
        if (QWidget* c = w->control(yaml_id)) return c;
    return nullptr;
}

}  // namespace qvr
