#include "gui/qvr_i2c_gui.h"

#include <QApplication>
#include <QDir>
#include <QFileInfo>
#include <QIcon>
#include <QImageReader>
#include <QScreen>
#include <QTimer>
#include <fstream>
#include <sstream>

#include "core/errors.h"
#include "core/form/text_file.h"
#include "core/transport/system_serial.h"
#include "gui/enter_presses_buttons.h"
#include "gui/qt_text.h"
#include "gui/qt_user_dialogs.h"
#include "gui/resource_path.h"

namespace qvr {

bool is_debug_switch(const QStringList& args) {
    static const QStringList switches = {"-d", "-D", "--d", "--D", "-debug", "-Debug"};
    return !args.isEmpty() && switches.contains(args.first());
}

namespace {

#if defined(Q_OS_WIN) || defined(Q_OS_MACOS)
const char* const ICON_FILE = "korvane.ico";
#else
const char* const ICON_FILE = "korvane_short.png";
#endif
const char* const LOGO_FILE = "logo_col_resize.png";

// Decoded off the window's thread: QImage, unlike QPixmap, may be. The format is the file's
// suffix: left to guess, Qt loads every image plug-in (SVG, JPEG, ...) to ask each one.
QImage load_image(const QString& dir, const char* file_name) {
    const QString path = QDir(dir).filePath(QString::fromUtf8(file_name));
    QImageReader reader(path, QFileInfo(path).suffix().toLatin1());
    reader.setAutoDetectImageFormat(false);
    const QImage image = reader.read();
    if (image.isNull()) throw FileError(path.toStdString(), 0, "image cannot be loaded");
    return image;
}

struct WindowImages {
    QImage icon, logo;
};

}  // namespace

QvrI2cGui::QvrI2cGui(GuiOptions options, Constants constants, ModelLoader load_model,
                     QWidget* parent)
    : QWidget(parent), options_(std::move(options)), constants_(std::move(constants)) {
    // The window has Qt loaded anyway: it reaches the serial ports through its own copy of the
    // serial side rather than loading the library the command line uses.
    use_linked_serial_api(qvr62471_serial_api());

    // Reading the settings and decoding the images take about as long as the frame's first
    // text, for which the fonts are loaded: they run on helper threads meanwhile.
    loading_dialogs_ = std::make_unique<DeferredDialogs>();
    model_loading_ = std::async(
        std::launch::async, [load = std::move(load_model), folder = options_.config_folder,
                             dialogs = loading_dialogs_.get()] { return load(folder, *dialogs); });
    auto images = std::async(std::launch::async, [dir = q(images_dir())] {
        return WindowImages{load_image(dir, ICON_FILE), load_image(dir, LOGO_FILE)};
    });

    if (options_.dialogs) {
        dialogs_ = options_.dialogs;
    } else {
        own_dialogs_ = std::make_unique<QtUserDialogs>(this);
        dialogs_ = own_dialogs_.get();
    }
    setWindowTitle(q(constants_.MAIN_TITLE));
    new EnterPressesButtons(this);

    auto* root = new QGridLayout(this);
    root->setContentsMargins(8, 8, 8, 6);
    root->setVerticalSpacing(6);

    main_frame_ = new QWidget(this);
    auto* main_grid = new QGridLayout(main_frame_);
    main_grid->setContentsMargins(0, 0, 0, 0);
    main_grid->setVerticalSpacing(8);
    root->addWidget(main_frame_, 0, 0);
    root->setRowStretch(0, 1);

    auto* top_frame = new QWidget(main_frame_);
    top_frame_layout_ = new QGridLayout(top_frame);
    top_frame_layout_->setContentsMargins(10, 0, 10, 0);
    top_frame_layout_->setHorizontalSpacing(10);
    top_frame_layout_->addWidget(new QLabel("COM Port", top_frame), 0, 0);
    port_box_ = new ChoiceBox(top_frame);
    port_box_->setObjectName("COM_PORT_CB");
    port_box_->setMinimumContentsLength(constants_.PORT_BOX_WIDTH);
    port_box_->setSizeAdjustPolicy(QComboBox::AdjustToMinimumContentsLengthWithIcon);
    top_frame_layout_->addWidget(port_box_, 0, 1, Qt::AlignLeft);
    connect(port_box_, &ChoiceBox::help_requested, this,
            [this] { right_clic_callback("COM_PORT_CB"); });
    rescan_button_ = new QPushButton("Rescan", top_frame);
    rescan_button_->setObjectName("COM_PORT_RESCAN");
    connect(rescan_button_, &QPushButton::clicked, this, [this] { get_com_ports(); });
    bind_right_clic_event(rescan_button_, "COM_PORT_RESCAN");
    top_frame_layout_->addWidget(rescan_button_, 0, 3);
    main_grid->addWidget(top_frame, 0, 0, Qt::AlignLeft);

    notebook_ = new AutoresizedNotebook(main_frame_);
    notebook_->setObjectName("notebook");
    keep_focus_on_tab_bar(notebook_);
    // The notebook takes whatever room the user gives the window; its pages scroll.
    main_grid->addWidget(notebook_, 1, 0);
    main_grid->setRowStretch(1, 1);

    help_line_ = new QLabel("Right click on any GUI parameter or button for more info.", this);
    root->addWidget(help_line_, 2, 0, Qt::AlignLeft);

    WindowImages loaded;
    try {
        loaded = images.get();
    } catch (...) {
        // The window cannot start; the settings were read meanwhile, and what that reading has
        // to tell (a file moved aside) is told all the same.
        take_loaded_model();
        throw;
    }
    // Every later top-level window (boxes, dialogs) takes the same icon.
    const QIcon icon(QPixmap::fromImage(loaded.icon));
    QApplication::setWindowIcon(icon);
    setWindowIcon(icon);
    logo_image_ = QPixmap::fromImage(loaded.logo);
}

void QvrI2cGui::take_loaded_model() {
    std::unique_ptr<ConfiguratorModel> model = model_loading_.get();
    loading_dialogs_->release_to(*dialogs_);
    set_model(std::move(model));
}

QvrI2cGui::~QvrI2cGui() {
    if (auto* app = qobject_cast<QvrApplication*>(QCoreApplication::instance());
        app && failure_handler_)
        app->set_failure_handler(nullptr);
    // The widgets go first: they refer to the model's rows.
    delete main_frame_;
    main_frame_ = nullptr;
    model_.reset();
}

void QvrI2cGui::set_model(std::unique_ptr<ConfiguratorModel> model) {
    model_ = std::move(model);
    if (options_.sleep) model_->sleep = options_.sleep;
}

namespace {
// What the window manager adds around the window: a title bar above, a thin frame around.
constexpr int TITLE_BAR_ROOM = 40, FRAME_ROOM = 8;
}  // namespace

QSize fitted_window_size(QSize wanted, QSize screen_room) {
    return QSize(qMin(wanted.width(), screen_room.width() - 2 * FRAME_ROOM),
                 qMin(wanted.height(), screen_room.height() - TITLE_BAR_ROOM - FRAME_ROOM));
}

std::optional<QRect> restored_geometry(const std::string& text, const QRect& screen_area) {
    std::istringstream in(text);
    in.imbue(std::locale::classic());
    int x = 0, y = 0, w = 0, h = 0;
    if (!(in >> x >> y >> w >> h) || w <= 0 || h <= 0) return std::nullopt;
    const QSize size = QSize(w, h).boundedTo(fitted_window_size(QSize(w, h), screen_area.size()));
    QRect r(QPoint(x, y), size);
    // The title bar must be on the screen for the user to move the window.
    const QRect title(r.left(), r.top(), r.width(), TITLE_BAR_ROOM);
    if (!screen_area.intersects(title) || (screen_area & title).width() < 100) return std::nullopt;
    if (!screen_area.contains(r)) {
        r.moveRight(qMin(r.right(), screen_area.right() - FRAME_ROOM));
        r.moveBottom(qMin(r.bottom(), screen_area.bottom() - FRAME_ROOM));
        r.moveLeft(qMax(r.left(), screen_area.left()));
        r.moveTop(qMax(r.top(), screen_area.top()));
    }
    return r;
}

std::string geometry_text(const QRect& g) {
    std::ostringstream out;
    out.imbue(std::locale::classic());
    out << g.x() << ' ' << g.y() << ' ' << g.width() << ' ' << g.height() << '\n';
    return out.str();
}

std::string QvrI2cGui::images_dir() const {
    return options_.images_dir.empty() ? resource_path("images") : options_.images_dir;
}

std::string QvrI2cGui::port_selection(const std::vector<std::string>& choices,
                                      const std::string& current) {
    if (choices.empty()) return "";
    return current.empty() ? choices.front() : current;
}

void QvrI2cGui::list_ports_once() const {
    if (!ports_listed_) const_cast<QvrI2cGui*>(this)->get_com_ports();
}

void QvrI2cGui::paintEvent(QPaintEvent* event) {
    QWidget::paintEvent(event);
    if (first_paint_done_) return;
    first_paint_done_ = true;
    // Once the window is on the screen: the ports, then the tabs not on show, one at a time,
    // so that the window answers the user in between.
    QTimer::singleShot(0, this, [this] {
        list_ports_once();
        build_pages_later();
    });
}

void QvrI2cGui::build_all_pages() {
    notebook_->build_pages();
}

void QvrI2cGui::build_pages_later() {
    notebook_->build_pages_later();
}

void QvrI2cGui::get_com_ports() {
    ports_listed_ = true;
    const auto ports = options_.list_ports ? options_.list_ports() : list_serial_ports();
    const std::vector<std::string> choices = adapter_port_names(ports, options_.debug);
    const std::string current = selected_port();
    port_box_->clear();
    for (const std::string& name : choices) port_box_->addItem(q(name));
    port_box_->show_text(q(port_selection(choices, current)));
}

std::string QvrI2cGui::selected_port() const {
    list_ports_once();
    return port_box_->currentText().toStdString();
}

void QvrI2cGui::bind_right_clic_event(QWidget* widget, const std::string& widget_id) {
    widget->setContextMenuPolicy(Qt::CustomContextMenu);
    connect(widget, &QWidget::customContextMenuRequested, this,
            [this, widget_id] { right_clic_callback(widget_id); });
}

void QvrI2cGui::right_clic_callback(const std::string& widget_id) {
    for (const ControlsList* list : {&model_->controls_list_write, &controls_list_read,
                                     &controls_list_raw_write, &controls_list_raw_read}) {
        if (ConfigFrameParam* row = list->get_control_from_yaml_id(widget_id)) {
            dialogs_->show_info("Info", row->desc().info);
            return;
        }
    }
}

QRect QvrI2cGui::screen_area() const {
    if (!options_.screen_area.isEmpty()) return options_.screen_area;
    const QScreen* s = screen() ? screen() : QGuiApplication::primaryScreen();
    return s ? s->availableGeometry() : QRect(0, 0, 1366, 768);
}

void QvrI2cGui::set_top_row_tab_order() {
    std::vector<QWidget*> chain;
    for (int col = 0; col < top_frame_layout_->columnCount(); ++col) {
        QLayoutItem* item = top_frame_layout_->itemAtPosition(0, col);
        if (item && item->widget() && item->widget()->focusPolicy() & Qt::TabFocus)
            chain.push_back(item->widget());
    }
    chain.push_back(notebook_);
    for (std::size_t i = 1; i < chain.size(); ++i) setTabOrder(chain[i - 1], chain[i]);
}

void QvrI2cGui::post_init() {
    set_top_row_tab_order();
    const QRect area = screen_area();
    std::optional<QRect> kept;
    if (model_) {
        std::ifstream in(model_->config_file_path(WINDOW_GEOMETRY_FILE));
        std::ostringstream text;
        text << in.rdbuf();
        if (in.is_open()) kept = restored_geometry(text.str(), area);
    }
    if (kept) {
        resize(kept->size());
        move(kept->topLeft());
    } else {
        // A first start sizes the window for its largest tab, so every tab is made now.
        build_all_pages();
        notebook_->updateGeometry();
        layout()->activate();
        resize(fitted_window_size(sizeHint(), area.size()));
    }
    failure_handler_ = std::make_unique<UnhandledFailureHandler>(*dialogs_, options_.failure);
    if (auto* app = qobject_cast<QvrApplication*>(QCoreApplication::instance())) {
        app->set_failure_handler(
            [h = failure_handler_.get()](std::exception_ptr e, const std::string& context) {
                h->handle(e, context);
            });
    }
    show();
}

bool QvrI2cGui::on_closing() {
    return model_->on_closing();
}

void QvrI2cGui::closeEvent(QCloseEvent* event) {
    if (on_closing()) {
        save_window_geometry();
        event->accept();
    } else {
        event->ignore();
    }
}

void QvrI2cGui::save_window_geometry() {
    if (!model_ || !isVisible()) return;
    const std::string path = model_->config_file_path(WINDOW_GEOMETRY_FILE);
    try {
        write_text_file(path, geometry_text(QRect(pos(), size())));
    } catch (const std::exception& e) {
        dialogs_->console(e.what());
    }
}

void QvrI2cGui::update_notebook_dimensions() {
    notebook_->updateGeometry();
    if (layout()) layout()->activate();
}

}  // namespace qvr
