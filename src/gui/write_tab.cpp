/*
 * Builds the Write tab: sub-tabs of configuration frames on the left, a column of action buttons
 * with the loaded file's name and a note on the right. The tab holds no configuration itself;
 * clicks and finished entries go to the model, and the model's `loaded_yaml_label` comes back
 * through an observer. Frame pages are built when first shown, but looking up a control builds
 * them all. The model is held by reference and must outlive the tab.
 */
#include "gui/write_tab.h"

#include <QGridLayout>
#include <QPointer>
#include <QStyle>
#include <QStyleOptionButton>

#include "gui/wrapped_label.h"
#include "gui/qt_text.h"

namespace qvr {

WriteTab::WriteTab(ConfiguratorModel& model, Settings settings, Hooks hooks, QWidget* parent)
    : QWidget(parent), model_(model), hooks_(std::move(hooks)) {
    setObjectName("write_tab");
    auto* page = new QGridLayout(this);
    page->setContentsMargins(settings.top_frame_pad_x, settings.top_frame_pad_y,
                             settings.top_frame_pad_x, settings.top_frame_pad_y);
    page->setHorizontalSpacing(settings.top_frame_pad_x);
    page->setColumnStretch(0, 1);

    sub_notebook_ = new QTabWidget(this);
    // Without scroll buttons or shortened titles, each sub-tab's full name stays in view.
    sub_notebook_->setUsesScrollButtons(false);
    sub_notebook_->setElideMode(Qt::ElideNone);
    // The sub-tabs reach down to the foot of the button column: no ragged empty band under
    // the frames when the note makes the column the taller of the two.
    page->addWidget(sub_notebook_, 0, 0, Qt::AlignLeft);

    // Uses `hooks_`, not the parameter `hooks`, which was moved from in the initializer list.
    pages_ = std::make_unique<FramePages>(sub_notebook_, settings.top_frames, "",
                                          model_.config_frames_write, settings.frames, hooks_.help);
    // A finished entry (the thermistor's, say) is acted on now, not key by key.
    pages_->on_built = [this](ConfigFrameWidget* w) {
        // `on_built` is set before the first build_page() call, so the first page's frames get
        // this connection too.
        connect(w, &ConfigFrameWidget::entry_committed, this,
                [this](const std::string&) { model_.commit_entries(); });
    };
    // The window shows the first sub-page at once; the others are made as they are shown, or
    // when the window has painted (build_all_pages).
    pages_->build_page(sub_notebook_->currentIndex());
    connect(sub_notebook_, &QTabWidget::currentChanged, this,
            [this](int index) { pages_->build_page(index); });

    page->addWidget(make_button_column(settings), 0, 1);
}

QWidget* WriteTab::make_button_column(const Settings& settings) {
    auto* column = new QWidget(this);
    auto* grid = make_logo_column(column, "write_tab_buttons", settings.logo);

    const std::string& chip = model_.constants().QVR_DISPLAY_NAME;
    // The actions outlive this function, so they copy pointers to the model and to the member
    // `hooks_`, never references to locals. The port is asked for at each click, so a later choice
    // counts. `selected_port` and `help` are called unchecked and must be set; `after_file_read`
    // may be empty.
    ConfiguratorModel* m = &model_;
    const Hooks* h = &hooks_;
    const struct {
        const char* id;
        std::string text;
        std::function<void()> action;
    } rows[] = {
        {"WRITAB_WRITE", "Write Configuration to the " + chip,
         [m, h] { m->write_button_callback(h->selected_port()); }},
        {"WRITAB_RESET", "Reset GUI values", [m] { m->reset_configuration(); }},
        {"WRITAB_SAVE", "Save to yaml file", [m] { m->save_to_file(); }},
        {"WRITAB_READ", "Read yaml file",
         [m, h] {
             m->read_file();
             if (h->after_file_read) h->after_file_read();
         }},
        {"WRITAB_REGCOPY", "Copy register values to clipboard",
         [m] { m->registers_to_clipboard(); }},
        {"WRITAB_REGFILE", "Export register values to file", [m] { m->registers_to_file(); }},
        {"WRITAB_READ_CHIP_VER", "Read IC silicon version",
         [m, h] { m->read_silicon_version(h->selected_port()); }},
    };
    // The seven buttons take rows 1 to 7, the file label row 8 and the note row 9.
    int r = 1;
    for (const auto& row : rows) {
        auto* button = new QPushButton(q(row.text), column);
        button->setObjectName(row.id);
        QStyleOptionButton opt;
        opt.initFrom(button);
        // The width is counted in zeros: a setting of 30 gives room for "0" thirty times, to which
        // the style adds its own margins and frame. All the buttons come out equally wide,
        // whatever their text.
        const QSize text(
            button->fontMetrics().horizontalAdvance(QString(settings.button_width_chars, '0')),
            button->fontMetrics().height());
        button->setFixedWidth(
            style()->sizeFromContents(QStyle::CT_PushButton, &opt, text, button).width());
        connect(button, &QPushButton::clicked, this, row.action);
        // With this policy Qt emits the signal on a right click, which opens the help for the
        // button's id.
        button->setContextMenuPolicy(Qt::CustomContextMenu);
        connect(button, &QWidget::customContextMenuRequested, this,
                [this, id = std::string(row.id)] { hooks_.help(id); });
        grid->addWidget(button, r++, 0, Qt::AlignHCenter);
        buttons_[row.id] = button;
    }

    loaded_yaml_label_ = make_wrapped_label(column, settings.wrap_width_px);
    loaded_yaml_label_->setObjectName("WRITAB_LOADED_YAML");
    // The shown text carries invisible break characters, so take the path from the model, not from
    // the label's text().
    auto show_loaded_file = [m](QLabel* label) {
        set_wrapped_text(label, breakable_path_text(q(m->loaded_yaml_label.get()),
                                                    label->fontMetrics(), label->width()));
    };
    show_loaded_file(loaded_yaml_label_);
    // The observer is not removed here, and the model can outlive the label. The QPointer turns
    // null when the label is deleted, and a late change is then ignored.
    model_.loaded_yaml_label.add_observer(
        [p = QPointer<QLabel>(loaded_yaml_label_), show_loaded_file](const std::string&) {
            if (p) show_loaded_file(p);
        });
    loaded_yaml_label_->setContextMenuPolicy(Qt::CustomContextMenu);
    connect(loaded_yaml_label_, &QWidget::customContextMenuRequested, this,
            [this] { hooks_.help("WRITAB_LOADED_YAML"); });
    grid->addWidget(loaded_yaml_label_, r++, 0, Qt::AlignHCenter | Qt::AlignTop);

    note_label_ = make_wrapped_label(column, settings.wrap_width_px);
    note_label_->setObjectName("warning_info");
    // Set before the text, because the height worked out there includes these margins: 20 pixels
    // more than the lines need.
    note_label_->setContentsMargins(0, 10, 0, 10);
    set_wrapped_text(note_label_, settings.note);
    grid->addWidget(note_label_, r++, 0, Qt::AlignHCenter | Qt::AlignTop);
    // The empty row 10 takes the spare height, which keeps the rows above together at the top.
    grid->setRowStretch(r, 1);
    return column;
}

// Gives nullptr for an unknown id.
QPushButton* WriteTab::button(const std::string& widget_id) const {
    auto it = buttons_.find(widget_id);
    return it == buttons_.end() ? nullptr : it->second;
}

// The first frame that knows the id wins. As frame_widgets() builds the pages first, controls on
// sub-pages not yet shown are found too.
QWidget* WriteTab::control(const std::string& yaml_id) const {
    for (ConfigFrameWidget* w : frame_widgets())
        if (QWidget* c = w->control(yaml_id)) return c;
    return nullptr;
}

std::vector<ConfigFrameWidget*> WriteTab::frame_widgets() const {
    // Builds pages although the method is const, so a call before the window has painted gives up
    // the delayed building.
    pages_->build_all();
    return pages_->widgets();
}

}  // namespace qvr
