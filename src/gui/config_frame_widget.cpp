/*
 * Builds the Qt controls for the rows of parameter frames and keeps each control and its model
 * variable in step. For an editable row a Qt signal writes to the model, and an observer on the
 * variable writes the control back with its signals blocked, so a model change does not echo back.
 * A TX row has only the observer. The observers and row callbacks hold the control in a QPointer
 * and do nothing once it is deleted. FramePages makes empty tab pages, sorts the frames onto them,
 * then builds page by page and realigns what is built.
 */
#include "gui/config_frame_widget.h"

#include <QCheckBox>
#include <QEvent>
#include <QGridLayout>
#include <QLineEdit>
#include <QPointer>
#include <QSignalBlocker>
#include <algorithm>

#include "gui/choice_box.h"
#include "gui/qt_text.h"

namespace qvr {

namespace {

// The width in pixels of that many zeros in the widget's current font; a font changed later does
// not change a width already taken from here.
int chars_width(const QWidget* w, int chars) {
    return w->fontMetrics().horizontalAdvance(QString(chars, QLatin1Char('0')));
}

// The custom policy makes Qt emit a signal for a right click instead of offering a menu. The
// lambda owns copies of the callback and the id, and goes away with the widget.
void make_help_target(QWidget* w, const std::string& id,
                      const ConfigFrameWidget::HelpCallback& help) {
    w->setContextMenuPolicy(Qt::CustomContextMenu);
    QObject::connect(w, &QWidget::customContextMenuRequested, w, [help, id] { help(id); });
}

// The row's choices, right-aligned like the numbers they mostly are, and its current text.
void fill_choices(ChoiceBox* box, const ConfigFrameParam& row, int widget_width) {
    // Qt selects the first item added to an empty box. Unblocked, refilling the list would write
    // that first choice into the row's variable.
    const QSignalBlocker block(box);
    box->clear();
    for (const std::string& choice : row.values()) box->addItem(q(choice));
    for (int i = 0; i < box->count(); ++i)
        box->setItemData(i, int(Qt::AlignRight | Qt::AlignVCenter), Qt::TextAlignmentRole);
    // Comes after the items, because the width also has to cover the widest choice.
    box->set_width_in_chars(widget_width);
    // A value missing from the new choices stays in the variable and is shown with nothing
    // selected.
    box->show_text(q(row.variable().get()));
}

}  // namespace

// The type must be the one the control was made for, since EN is cast to QLineEdit unchecked.
// ReadOnly changes entries only, and such an entry stays enabled, so its text can still be
// selected and copied.
void apply_row_state(QWidget* control, ParamType type, RowState state) {
    control->setEnabled(state != RowState::Disabled);
    if (type == ParamType::EN) {
        auto* entry = static_cast<QLineEdit*>(control);
        entry->setReadOnly(state == RowState::ReadOnly);
        QPalette pal = entry->palette();
        // The normal colour comes from the application's default palette, because the entry's own
        // Base may still be the window colour set by an earlier read-only state.
        pal.setColor(QPalette::Base, state == RowState::ReadOnly
                                         ? entry->palette().color(QPalette::Window)
                                         : QPalette().color(QPalette::Base));
        entry->setPalette(pal);
    } else if (type == ParamType::TX) {
        QPalette pal = control->palette();
        pal.setColor(QPalette::Window, state == RowState::Disabled
                                           ? QPalette().color(QPalette::Window)
                                           : QColor(Qt::white));
        control->setPalette(pal);
    }
}

// Rows bring their own grid position from the model. The frame is kept by reference and must
// outlive this widget. Labels and controls are created in row order, which by Qt's default is also
// the Tab order.
ConfigFrameWidget::ConfigFrameWidget(ConfigFrame& frame, const FrameLayoutConstants& constants,
                                     HelpCallback help, QWidget* parent)
    : QFrame(parent), frame_(frame), help_(std::move(help)) {
    const FrameDesc& cfg = frame.cfg();
    setObjectName(q(cfg.frame_name));
    setFrameShape(QFrame::NoFrame);
    auto* grid = new QGridLayout(this);
    grid->setContentsMargins(constants.padx, constants.pady, constants.padx, constants.pady);
    grid->setHorizontalSpacing(8);
    grid->setVerticalSpacing(4);

    // Both widths count characters, not pixels; a frame that gives none takes the shared defaults.
    const int label_width = cfg.label_width.value_or(constants.default_label_width);
    const int widget_width = cfg.widget_width.value_or(constants.default_widget_width);

    if (!cfg.title.empty()) {
        title_ = new QLabel(q(cfg.title), this);
        QFont bold = title_->font();
        bold.setBold(true);
        title_->setFont(bold);
        // Each model column takes two grid columns, label and control, so a frame with nb_col 2
        // has its title centred over 4.
        grid->addWidget(title_, 0, 0, 1, 2 * cfg.nb_col.value_or(1), Qt::AlignHCenter);
    }
    for (auto& row_ptr : frame.params()) {
        ConfigFrameParam& row = *row_ptr;
        auto* label = new QLabel(q(row.desc().name), this);
        label->setObjectName(q(row.yaml_id() + "_label"));
        // At least the width the frame asks for; a longer name widens the column, never cut.
        label->setMinimumWidth(chars_width(label, label_width));
        // A second pair of columns keeps clear of the first one's controls.
        if (row.grid_col > 0) label->setContentsMargins(16, 0, 0, 0);
        make_help_target(label, row.yaml_id(), help_);
        QWidget* control = make_control(row, widget_width);
        // grid_col is the label's column and the control goes right of it: grid_col 2 puts them in
        // columns 2 and 3.
        grid->addWidget(label, row.grid_row, row.grid_col, Qt::AlignLeft | Qt::AlignVCenter);
        grid->addWidget(control, row.grid_row, row.grid_col + 1, Qt::AlignLeft | Qt::AlignVCenter);
        labels_[row.yaml_id()] = label;
        controls_[row.yaml_id()] = control;
        label_order_.push_back(label);
        // Check boxes stay out, because align_frame_columns gives a fixed common width to
        // everything in this list.
        if (row.type() != ParamType::CK) sized_order_.push_back(control);
    }
}

// Makes the control for the row's type, wires it to the variable, then does what all types share:
// object name, event filter and row state. The lambdas keep a plain pointer to the row, so the row
// must stay at its address for as long as the control or the variable can call them.
QWidget* ConfigFrameWidget::make_control(ConfigFrameParam& row, int widget_width) {
    Variable& var = row.variable();
    ConfigFrameParam* r = &row;
    QWidget* control = nullptr;
    switch (row.type()) {
        case ParamType::DD: {
            auto* box = new ChoiceBox(this, Qt::AlignRight | Qt::AlignVCenter);
            fill_choices(box, row, widget_width);
            // The thermistor entries recompute the temperature choices.
            row.on_choices_changed = [r, p = QPointer<ChoiceBox>(box), widget_width] {
                if (p) fill_choices(p, *r, widget_width);
            };
            // The index is -1 when the box shows a text outside its choices. itemText(-1) is
            // empty, so without the test it would wipe the variable.
            connect(box, &QComboBox::currentIndexChanged, this, [r, box](int i) {
                if (i >= 0) r->variable().set(box->itemText(i).toStdString());
            });
            // The other types use make_help_target; a choice box has its own signal because its
            // text field must answer right clicks too.
            connect(box, &ChoiceBox::help_requested, this,
                    [this, id = row.yaml_id()] { help_(id); });
            var.add_observer([r, p = QPointer<ChoiceBox>(box)](const std::string&) {
                if (!p) return;
                // Without the block, selecting the matching choice would set the variable again
                // from inside its own notification.
                const QSignalBlocker block(p.data());
                p->show_text(q(r->variable().get()));
            });
            control = box;
            break;
        }
        case ParamType::CK: {
            auto* check = new QCheckBox(this);
            check->setChecked(var.get_bool());
            // A locked check box keeps a black mark: the setting still counts.
            QPalette pal = check->palette();
            for (auto role : {QPalette::Text, QPalette::WindowText})
                pal.setColor(QPalette::Disabled, role, pal.color(QPalette::Active, role));
            check->setPalette(pal);
            connect(check, &QCheckBox::toggled, this, [r](bool on) { r->variable().set_bool(on); });
            var.add_observer([r, p = QPointer<QCheckBox>(check)](const std::string&) {
                if (!p) return;
                const QSignalBlocker block(p.data());
                p->setChecked(r->variable().get_bool());
            });
            make_help_target(check, row.yaml_id(), help_);
            control = check;
            break;
        }
        case ParamType::EN: {
            auto* entry = new QLineEdit(q(var.get()), this);
            entry->setAlignment(Qt::AlignRight | Qt::AlignVCenter);
            // With the default of 13 characters this is 13 zeros plus 12 pixels. The width is
            // fixed, so a longer text scrolls inside the entry.
            entry->setFixedWidth(chars_width(entry, widget_width) + 12);
            // Every key reaches the row, which waits for the commit before its interlocks
            // act on the text.
            connect(entry, &QLineEdit::textChanged, this,
                    [r](const QString& text) { r->type_text(text.toStdString()); });
            connect(entry, &QLineEdit::editingFinished, this,
                    [this, id = row.yaml_id()] { emit entry_committed(id); });
            var.add_observer([r, p = QPointer<QLineEdit>(entry)](const std::string&) {
                if (!p) return;
                const QString text = q(r->variable().get());
                // When the text already matches, for instance because the change began with typing
                // here, it is left alone: setText would move the cursor to the end in the middle
                // of the user's input.
                if (p->text() == text) return;
                const QSignalBlocker block(p.data());
                p->setText(text);
            });
            make_help_target(entry, row.yaml_id(), help_);
            control = entry;
            break;
        }
        case ParamType::TX: {
            auto* value = new QLabel(q(var.get()), this);
            value->setAlignment(Qt::AlignRight | Qt::AlignVCenter);
            // A label paints no background by default; without this the white or window colour
            // chosen by apply_row_state would not show.
            value->setAutoFillBackground(true);
            value->setFrameShape(QFrame::StyledPanel);
            value->setMinimumWidth(chars_width(value, widget_width) + 8);
            // Must precede the sizeHint() calls below, which include the margin.
            value->setMargin(2);
            // A fixed size, so that a new text lays nothing out again: the monitoring displays
            // change four times a second, and each new layout repainted the whole window. A
            // text wider than the box widens it, once.
            value->setFixedSize(std::max(value->minimumWidth(), value->sizeHint().width()),
                                value->sizeHint().height());
            var.add_observer([r, p = QPointer<QLabel>(value)](const std::string&) {
                if (!p) return;
                p->setText(q(r->variable().get()));
                // Grows only: a box 100 pixels wide goes to 120 for a text that needs 120, and
                // stays there when the next one needs 90.
                if (const int need = p->sizeHint().width(); need > p->width()) p->setFixedWidth(need);
            });
            make_help_target(value, row.yaml_id(), help_);
            control = value;
            break;
        }
    }
    control->setObjectName(q(row.yaml_id()));
    control->installEventFilter(this);
    const ParamType type = row.type();
    // The callback below reports later changes only, so the state the row already has is applied
    // here first.
    apply_row_state(control, type, row.state());
    row.on_state_changed = [p = QPointer<QWidget>(control), type](RowState s) {
        if (p) apply_row_state(p, type, s);
    };
    return control;
}

// A filter sees the event before the control does, which is why a disabled control can still be
// served. The id is found by comparing pointers in controls_; returning true ends the event here,
// so it does not travel on to the frame.
bool ConfigFrameWidget::eventFilter(QObject* watched, QEvent* event) {
    if (event->type() != QEvent::ContextMenu) return false;
    auto* control = qobject_cast<QWidget*>(watched);
    if (!control || control->isEnabled()) return false;  // an enabled control asks itself
    for (const auto& [id, c] : controls_) {
        if (c == control) {
            if (help_) help_(id);
            return true;
        }
    }
    return false;
}

std::vector<QLabel*> ConfigFrameWidget::name_labels() const {
    return label_order_;
}

std::vector<QWidget*> ConfigFrameWidget::sized_controls() const {
    return sized_order_;
}

// Measures every frame first and only then sets widths, so the widest label and control decide for
// all: labels needing 120 and 150 pixels both get 150. Widths set by an earlier run count as
// minimums, so calling this again as more frames appear does not narrow the columns.
void align_frame_columns(const std::vector<ConfigFrameWidget*>& frames) {
    int label_width = 0, control_width = 0;
    for (const ConfigFrameWidget* f : frames) {
        for (const QLabel* l : f->name_labels())
            label_width = qMax(label_width, qMax(l->minimumWidth(), l->sizeHint().width()));
        for (const QWidget* c : f->sized_controls())
            control_width = qMax(control_width, qMax(c->minimumWidth(), c->sizeHint().width()));
    }
    for (ConfigFrameWidget* f : frames) {
        for (QLabel* l : f->name_labels()) l->setMinimumWidth(label_width);
        for (QWidget* c : f->sized_controls()) c->setFixedWidth(control_width);
    }
}

QWidget* ConfigFrameWidget::control(const std::string& yaml_id) const {
    auto it = controls_.find(yaml_id);
    return it == controls_.end() ? nullptr : it->second;
}

QLabel* ConfigFrameWidget::name_label(const std::string& yaml_id) const {
    auto it = labels_.find(yaml_id);
    return it == labels_.end() ? nullptr : it->second;
}

// Makes the tab pages and assigns the frames, but builds no frame widget. The notebook's tab count
// is taken before the pages are added: with 2 tabs already there, the first page here has notebook
// index 2.
FramePages::FramePages(QTabWidget* sub_notebook, const std::vector<TopFrameDesc>& top_frames,
                       const std::string& page_suffix,
                       std::vector<std::unique_ptr<ConfigFrame>>& frames,
                       const FrameLayoutConstants& constants, ConfigFrameWidget::HelpCallback help)
    : first_index_(sub_notebook->count()), constants_(constants), help_(std::move(help)) {
    keep_focus_on_tab_bar(sub_notebook);
    std::map<std::string, std::size_t> page_of_key;
    for (const TopFrameDesc& top : top_frames) {
        auto* sub_page = new QWidget;
        sub_page->setObjectName(q(top.key + page_suffix));
        auto* grid = new QGridLayout(sub_page);
        grid->setContentsMargins(0, 0, 0, 0);
        grid->setSpacing(0);
        if (top.title) grid->addWidget(new QLabel(q(*top.title), sub_page), 0, 0, Qt::AlignLeft);
        sub_notebook->addTab(sub_page, q(top.tab_title));
        // The size before push_back is the index the new page is about to get; frames_ is indexed
        // the same way below.
        page_of_key[top.key] = pages_.size();
        pages_.push_back(Page{grid, {}, false});
    }
    // Only plain pointers are kept, so the caller's frames must live as long as pages may still be
    // built and shown.
    for (auto& frame : frames) {
        auto it = page_of_key.find(frame->cfg().parent_frame);
        if (it == page_of_key.end())
            throw InvalidArgument("frame '" + frame->cfg().frame_name + "' names no page: '" +
                                  frame->cfg().parent_frame + "'");
        pages_[it->second].frames.push_back(frames_.size());
        frames_.push_back(frame.get());
    }
    // One slot for each frame, so widgets_ and frames_ share their indexes even while some pages
    // are not built.
    widgets_.assign(frames_.size(), nullptr);
}

void FramePages::build_page(int index) {
    // With first_index_ 2, notebook index 3 is page 1. Tabs that are not ours fall outside the
    // range and are ignored.
    const int i = index - first_index_;
    if (i < 0 || i >= static_cast<int>(pages_.size())) return;
    Page& page = pages_[static_cast<std::size_t>(i)];
    if (page.built) return;
    // Set before the loop, so that a call for the same page from on_built returns at once instead
    // of building it twice.
    page.built = true;
    for (std::size_t f : page.frames) {
        const FrameDesc& cfg = frames_[f]->cfg();
        auto* w = new ConfigFrameWidget(*frames_[f], constants_, help_);
        // The widget is made without a parent; adding it to the page's grid makes the page its
        // owner.
        page.grid->addWidget(w, cfg.row, cfg.col, Qt::AlignTop | Qt::AlignLeft);
        widgets_[f] = w;
        // By now the frame is on its page and in widgets_, but its columns are not aligned yet.
        if (on_built) on_built(w);
    }
    // Frames stay packed in the top-left corner of their page.
    page.grid->setRowStretch(page.grid->rowCount(), 1);
    // columnCount() is one past the last column: with frames in columns 0 and 1, the empty column
    // 2 takes the spare width.
    page.grid->setColumnStretch(page.grid->columnCount(), 1);
    // Frames with the same widths line up across pages, so switching sub-tabs moves nothing.
    std::map<std::pair<int, int>, std::vector<ConfigFrameWidget*>> frames_of_widths;
    // Covers the frames of all built pages, since a long name on the new page may widen older
    // ones. A frame that states the default widths itself falls into the same group as one that
    // leaves them out.
    for (std::size_t f = 0; f < frames_.size(); ++f) {
        if (!widgets_[f]) continue;
        const FrameDesc& cfg = frames_[f]->cfg();
        frames_of_widths[{cfg.label_width.value_or(constants_.default_label_width),
                          cfg.widget_width.value_or(constants_.default_widget_width)}]
            .push_back(widgets_[f]);
    }
    for (auto& [widths, group] : frames_of_widths) align_frame_columns(group);
}

void FramePages::build_all() {
    for (std::size_t i = 0; i < pages_.size(); ++i) build_page(first_index_ + static_cast<int>(i));
}

// Also true when there are no pages at all.
bool FramePages::all_built() const {
    return std::all_of(pages_.begin(), pages_.end(), [](const Page& p) { return p.built; });
}

std::vector<ConfigFrameWidget*> FramePages::widgets() const {
    std::vector<ConfigFrameWidget*> made;
    for (ConfigFrameWidget* w : widgets_)
        if (w) made.push_back(w);
    return made;
}

// The FramePages object is gone on return; the widgets stay, owned by their notebook pages.
std::vector<ConfigFrameWidget*> build_frame_pages(QTabWidget* sub_notebook,
                                                  const std::vector<TopFrameDesc>& top_frames,
                                                  const std::string& page_suffix,
                                                  std::vector<std::unique_ptr<ConfigFrame>>& frames,
                                                  const FrameLayoutConstants& constants,
                                                  const ConfigFrameWidget::HelpCallback& help) {
    FramePages pages(sub_notebook, top_frames, page_suffix, frames, constants, help);
    pages.build_all();
    return pages.widgets();
}

// The column owns the returned grid; the caller adds its own widgets from row 1 down.
QGridLayout* make_logo_column(QWidget* column, const char* object_name, const QPixmap& logo) {
    column->setObjectName(object_name);
    auto* grid = new QGridLayout(column);
    grid->setContentsMargins(0, 0, 0, 0);
    grid->setVerticalSpacing(6);
    auto* label = new QLabel(column);
    label->setObjectName("logo");
    label->setPixmap(logo);
    grid->addWidget(label, 0, 0, Qt::AlignHCenter);
    return grid;
}

}  // namespace qvr
