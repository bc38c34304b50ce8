/*
 * Builds the raw register pages on a shared base that turns the chip's register map into rows,
 * frame widgets and a button column. The base constructor has to finish first, because the derived
 * constructors add buttons to its grid and adjust its rows. After that, a click takes the rows'
 * texts to the model for writing, or brings register values back into the rows. Position is the
 * shared key: index i means the same register in registers_, controls_list_, the settings image
 * and the texts read back.
 */
#include "gui/raw_tabs.h"

#include <QGridLayout>
#include <QLabel>
#include <QStyle>
#include <QStyleOptionButton>

#include "core/form/raw_registers.h"
#include "gui/wrapped_label.h"
#include "gui/qt_text.h"

namespace qvr {

// Throws InvalidArgument before any row or child widget exists when the model has no register map.
// Every row starts empty, so a derived constructor that wants another text in a row sets it
// afterwards.
RawRegistersTab::RawRegistersTab(ConfiguratorModel& model, ParamType type, int widget_width,
                                 const Settings& settings, Hooks hooks, QWidget* parent)
    : QWidget(parent), model_(model), hooks_(std::move(hooks)), settings_(settings) {
    const RegisterSet* map = model_.constants().reg_map;
    if (!map) throw InvalidArgument("the raw register tabs need the chip's register map");
    registers_ = map->get_register_list();
    for (const FrameDesc& desc : raw_register_frames(*map, type, widget_width))
        frames_.push_back(std::make_unique<ConfigFrame>(desc));
    controls_list_ = ControlsList::from_frames(frames_);
    for (ConfigFrameParam* row : controls_list_) row->variable().set("");

    auto* page = new QGridLayout(this);
    page->setContentsMargins(0, 0, 0, 0);
    for (std::size_t i = 0; i < frames_.size(); ++i) {
        auto* w = new ConfigFrameWidget(*frames_[i], settings.frames, hooks_.help, this);
        page->addWidget(w, 0, static_cast<int>(i), Qt::AlignTop | Qt::AlignLeft);
        frame_widgets_.push_back(w);
    }
    align_frame_columns(frame_widgets_);

    auto* column = new QWidget(this);
    column->setObjectName("raw_tab_buttons");
    buttons_grid_ = new QGridLayout(column);
    buttons_grid_->setContentsMargins(10, 10, 10, 10);
    buttons_grid_->setVerticalSpacing(6);
    auto* logo = new QLabel(column);
    logo->setObjectName("logo");
    logo->setPixmap(settings.logo);
    // The logo holds row 0 of the grid, which is why next_button_row_ starts at 1.
    buttons_grid_->addWidget(logo, 0, 0, 1, 2, Qt::AlignHCenter);
    // Frame i sits in grid column i and the buttons follow the last one: three frames fill columns
    // 0 to 2 and the buttons go in column 3, which also takes the spare width.
    page->addWidget(column, 0, static_cast<int>(frames_.size()));
    page->setColumnStretch(static_cast<int>(frames_.size()), 1);
}

QPushButton* RawRegistersTab::add_button(const std::string& widget_id, const std::string& text,
                                         std::function<void()> action) {
    auto* button = new QPushButton(q(text), this);
    button->setObjectName(q(widget_id));
    // The width comes from button_width_chars zeros in the button's font plus what the style adds
    // around a label, not from the text, so the buttons of a page line up. At 8 pixels a zero, 40
    // characters make 320 pixels before the style's margins.
    QStyleOptionButton opt;
    opt.initFrom(button);
    const QSize size(
        button->fontMetrics().horizontalAdvance(QString(settings_.button_width_chars, '0')),
        button->fontMetrics().height());
    button->setFixedWidth(
        style()->sizeFromContents(QStyle::CT_PushButton, &opt, size, button).width());
    connect(button, &QPushButton::clicked, this, std::move(action));
    button->setContextMenuPolicy(Qt::CustomContextMenu);
    // The id is captured by value, since the reference parameter may be gone by the time of a
    // right click.
    connect(button, &QWidget::customContextMenuRequested, this,
            [this, widget_id] { hooks_.help(widget_id); });
    buttons_grid_->addWidget(button, next_button_row_++, 0, 1, 2, Qt::AlignHCenter);
    buttons_[widget_id] = button;
    return button;
}

bool RawRegistersTab::writable(std::size_t index) const {
    return registers_.at(index).writable();
}

QPushButton* RawRegistersTab::button(const std::string& widget_id) const {
    auto it = buttons_.find(widget_id);
    return it == buttons_.end() ? nullptr : it->second;
}

QWidget* RawRegistersTab::control(const std::string& yaml_id) const {
    for (ConfigFrameWidget* w : frame_widgets_)
        if (QWidget* c = w->control(yaml_id)) return c;
    return nullptr;
}

// Goes from address to position to row id, so addresses may have gaps and need not equal the row's
// position.
QWidget* RawRegistersTab::control_at(int address) const {
    for (std::size_t i = 0; i < registers_.size(); ++i)
        if (registers_[i].address == address) return control(controls_list_[i]->yaml_id());
    return nullptr;
}

RawWriteTab::RawWriteTab(ConfiguratorModel& model, const Settings& settings, Hooks hooks,
                         QWidget* parent)
    : RawRegistersTab(model, ParamType::EN, 12, settings, std::move(hooks), parent) {
    setObjectName("raw_write_tab");
    const std::string& chip = model_.constants().QVR_DISPLAY_NAME;
    add_button("WRITERAWTAB_WRITE", "Write registers to the " + chip,
               [this] { write_raw_registers(); });
    add_button("WRITERAWTAB_SET", "Set from \"Write Registers\" tab",
               [this] { write_raw_set_widgets_from_tab(); });
    add_button("WRITERAWTAB_CLEAR", "Clear register values", [this] { write_raw_clear_widgets(); });

    note_label_ = make_wrapped_label(this, 200);
    note_label_->setObjectName("raw_write_note");
    set_wrapped_text(note_label_, q(RAW_WRITE_NOTE));
    // Three buttons fill rows 1 to 3, so the note goes in row 4 and the empty row 5 takes the
    // spare height, which keeps the column packed at the top.
    buttons_grid_->addWidget(note_label_, next_button_row_++, 0, 1, 2, Qt::AlignLeft);
    buttons_grid_->setRowStretch(next_button_row_, 1);

    // This text and state last, because setting from the Write tab and clearing both skip rows
    // that are not writable.
    for (std::size_t i = 0; i < controls_list_.size(); ++i) {
        if (writable(i)) continue;
        controls_list_[i]->variable().set(RAW_READ_ONLY_TEXT);
        controls_list_[i]->set_state(RowState::Disabled);
    }
}

void RawWriteTab::write_raw_registers() {
    std::vector<std::pair<Register, std::string>> entries;
    for (std::size_t i = 0; i < controls_list_.size(); ++i)
        entries.emplace_back(registers_[i], controls_list_[i]->variable().get());
    const std::string port = hooks_.selected_port();
    // The qvr:: is needed: inside this method the plain name finds the member, which hides the
    // free function. All rows are handed over, read-only ones with their fixed text included, and
    // the callback sends one value to one register on the port chosen at the click.
    qvr::write_raw_registers(
        entries,
        [this, &port](int reg, int value) {
            return model_.write_registers_and_check_i2c(port, reg, {value});
        },
        model_.dialogs());
}

// Without an image from the settings, the rows keep what they hold. An image shorter than the list
// leaves the rows past its end unchanged.
void RawWriteTab::write_raw_set_widgets_from_tab() {
    const std::optional<std::vector<int>> image = model_.try_settings_to_registers();
    if (!image) return;
    for (std::size_t i = 0; i < controls_list_.size() && i < image->size(); ++i)
        if (writable(i)) controls_list_[i]->variable().set(hex_byte_text((*image)[i]));
}

void RawWriteTab::write_raw_clear_widgets() {
    for (std::size_t i = 0; i < controls_list_.size(); ++i)
        if (writable(i)) controls_list_[i]->variable().set("");
}

RawReadTab::RawReadTab(ConfiguratorModel& model, const Settings& settings, Hooks hooks,
                       QWidget* parent)
    : RawRegistersTab(model, ParamType::TX, 5, settings, std::move(hooks), parent) {
    setObjectName("raw_read_tab");
    add_button("READRAWTAB_READ", "Read registers from the " + model_.constants().QVR_DISPLAY_NAME,
               [this] { read_raw_registers(); });
    buttons_grid_->setRowStretch(next_button_row_, 1);
    // Centring comes before the writable check so that it reaches the labels of all rows; the rest
    // of the loop is for read-only rows.
    for (std::size_t i = 0; i < controls_list_.size(); ++i) {
        if (auto* label = qobject_cast<QLabel*>(control(controls_list_[i]->yaml_id())))
            label->setAlignment(Qt::AlignCenter);
        if (writable(i)) continue;
        controls_list_[i]->set_state(RowState::Disabled);
        // Read-only registers hold what users come to read (part number, measurements): the
        // grey panel tells them apart, the text stays as dark as any other.
        if (QWidget* label = control(controls_list_[i]->yaml_id())) {
            // Qt paints a disabled widget from the palette's Disabled group, so the Active text
            // colour is copied there. This edits a copy, which has no effect until setPalette.
            QPalette pal = label->palette();
            pal.setColor(QPalette::Disabled, QPalette::WindowText,
                         pal.color(QPalette::Active, QPalette::WindowText));
            label->setPalette(pal);
        }
    }
}

void RawReadTab::read_raw_registers() {
    const std::string port = hooks_.selected_port();
    // The callback reads count registers from first and passes a failed read on as nullopt. Rows
    // change only once a complete result is back, so without one the page still shows the previous
    // values.
    const std::optional<std::vector<int>> values = read_raw_register_values(
        *model_.constants().reg_map,
        [this, &port](int first, int count) -> std::optional<std::vector<int>> {
            auto bytes = model_.read_registers_and_check_i2c(port, first, count);
            if (!bytes) return std::nullopt;
            return std::vector<int>(bytes->begin(), bytes->end());
        });
    if (!values) return;
    const std::vector<std::string> texts = raw_read_texts(*values);
    for (std::size_t i = 0; i < controls_list_.size() && i < texts.size(); ++i)
        controls_list_[i]->variable().set(texts[i]);
}

}  // namespace qvr
