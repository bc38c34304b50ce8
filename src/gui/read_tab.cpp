#include "gui/read_tab.h"

#include <QGridLayout>
#include <QLabel>
#include <QStyle>
#include <QStyleOptionButton>

#include "core/errors.h"

namespace qvr {

namespace {

QString q(const std::string& s) {
    return QString::fromStdString(s);
}

}  // namespace

ReadTabWidget::ReadTabWidget(ReadTab& read_tab, Settings settings, Hooks hooks, QWidget* parent)
    : QWidget(parent), read_tab_(read_tab), hooks_(std::move(hooks)) {
    setObjectName("read_tab");
    auto* page = new QGridLayout(this);
    page->setContentsMargins(settings.top_frame_pad_x, settings.top_frame_pad_y,
                             settings.top_frame_pad_x, settings.top_frame_pad_y);
    page->setHorizontalSpacing(settings.top_frame_pad_x);
    page->setColumnStretch(0, 1);

    sub_notebook_ = new QTabWidget(this);
    sub_notebook_->setUsesScrollButtons(false);
    sub_notebook_->setElideMode(Qt::ElideNone);
    page->addWidget(sub_notebook_, 0, 0, Qt::AlignTop | Qt::AlignLeft);

    std::map<std::string, QGridLayout*> pages;
    std::map<std::pair<int, int>, std::vector<ConfigFrameWidget*>> frames_of_widths;
    for (const TopFrameDesc& top : settings.top_frames) {
        auto* sub_page = new QWidget;
        sub_page->setObjectName(q(top.key + "_read"));
        auto* grid = new QGridLayout(sub_page);
        grid->setContentsMargins(0, 0, 0, 0);
        grid->setSpacing(0);
        if (top.title) grid->addWidget(new QLabel(q(*top.title), sub_page), 0, 0, Qt::AlignLeft);
        sub_notebook_->addTab(sub_page, q(top.tab_title));
        pages[top.key] = grid;
    }
    for (auto& frame : read_tab_.config_frames_read) {
        auto it = pages.find(frame->cfg().parent_frame);
        if (it == pages.end())
            throw InvalidArgument("frame '" + frame->cfg().frame_name + "' names no page: '" +
                                  frame->cfg().parent_frame + "'");
        auto* w = new ConfigFrameWidget(*frame, settings.frames, hooks_.help);
        it->second->addWidget(w, frame->cfg().row, frame->cfg().col, Qt::AlignTop | Qt::AlignLeft);
        frame_widgets_.push_back(w);
        const FrameDesc& cfg = frame->cfg();
        frames_of_widths[{cfg.label_width.value_or(settings.frames.default_label_width),
                          cfg.widget_width.value_or(settings.frames.default_widget_width)}]
            .push_back(w);
    }
    for (auto& [widths, frames] : frames_of_widths) align_frame_columns(frames);
    for (auto& [key, grid] : pages) {
        grid->setRowStretch(grid->rowCount(), 1);
        grid->setColumnStretch(grid->columnCount(), 1);
    }

    page->addWidget(make_button_column(settings), 0, 1);
}

QWidget* ReadTabWidget::make_button_column(const Settings& settings) {
    auto* column = new QWidget(this);
    column->setObjectName("read_tab_buttons");
    auto* grid = new QGridLayout(column);
    grid->setContentsMargins(0, 0, 0, 0);
    grid->setVerticalSpacing(6);
    auto* logo = new QLabel(column);
    logo->setObjectName("logo");
    logo->setPixmap(settings.logo);
    grid->addWidget(logo, 0, 0, Qt::AlignHCenter);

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
        connect(button, &QPushButton::clicked, this, row.action);
        button->setContextMenuPolicy(Qt::CustomContextMenu);
        connect(button, &QWidget::customContextMenuRequested, this,
                [this, id = std::string(row.id)] { hooks_.help(id); });
        grid->addWidget(button, r++, 0, Qt::AlignHCenter);
        buttons_[row.id] = button;
    }
    grid->setRowStretch(r, 1);
    return column;
}

QPushButton* ReadTabWidget::button(const std::string& widget_id) const {
    auto it = buttons_.find(widget_id);
    return it == buttons_.end() ? nullptr : it->second;
}

QWidget* ReadTabWidget::control(const std::string& yaml_id) const {
    for (ConfigFrameWidget* w : frame_widgets_)
        if (QWidget* c = w->control(yaml_id)) return c;
    return nullptr;
}

}  // namespace qvr
