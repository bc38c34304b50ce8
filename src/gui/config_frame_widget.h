// The widgets of one parameter frame, bound both ways to the model's rows: a change in a
// widget sets the row's variable, a change of the variable (by the interlocks, a reset, a file
// load) updates the widget, and the row's state enables, locks or disables it.
#pragma once

#include <QFrame>
#include <QGridLayout>
#include <QLabel>
#include <QTabWidget>
#include <functional>
#include <map>
#include <memory>
#include <string>
#include <vector>

#include "core/errors.h"
#include "core/form/frame_model.h"

namespace qvr {

struct FrameLayoutConstants {
    int default_label_width = 23;   // characters, where a frame says "default"
    int default_widget_width = 13;  // characters
    int padx = 10, pady = 10;       // around and inside each frame
};

class ConfigFrameWidget : public QFrame {
    Q_OBJECT
public:
    using HelpCallback = std::function<void(const std::string& widget_id)>;

    ConfigFrameWidget(ConfigFrame& frame, const FrameLayoutConstants& constants, HelpCallback help,
                      QWidget* parent = nullptr);

    ConfigFrame& frame() { return frame_; }
    // The control of a row (QComboBox, QCheckBox, QLineEdit or QLabel), or nullptr.
    QWidget* control(const std::string& yaml_id) const;
    QLabel* name_label(const std::string& yaml_id) const;
    QLabel* title_label() const { return title_; }
    // Name labels, and the controls that have a width in characters (choice boxes, entries,
    // value labels), in row order.
    std::vector<QLabel*> name_labels() const;
    std::vector<QWidget*> sized_controls() const;

signals:
    // The user finished typing in an entry (Enter, or the focus left it).
    void entry_committed(const std::string& yaml_id);

protected:
    // Qt gives a disabled control no right click of its own (a disabled check box swallows it,
    // the others pass it on to the frame): the frame watches its controls and shows the help
    // of a greyed row itself.
    bool eventFilter(QObject* watched, QEvent* event) override;

private:
    QWidget* make_control(ConfigFrameParam& row, int widget_width);

    ConfigFrame& frame_;
    HelpCallback help_;
    QLabel* title_ = nullptr;
    std::map<std::string, QWidget*> controls_;
    std::map<std::string, QLabel*> labels_;
    std::vector<QLabel*> label_order_;
    std::vector<QWidget*> sized_order_;
};

// Frames given together share their label and control widths, so their columns line up.
void align_frame_columns(const std::vector<ConfigFrameWidget*>& frames);

// A tab's sub-notebook of parameter frames: one page per top frame, in table order, each frame
// on the page its description names. A page's frames are made when it is first shown or asked
// for, so that a tab shows its first page without paying for the others; frames of equal widths
// line up across every page made. Page object names are the top frame's key followed by
// `page_suffix`. InvalidArgument for a frame that names no page, before any frame is made.
class FramePages {
public:
    FramePages(QTabWidget* sub_notebook, const std::vector<TopFrameDesc>& top_frames,
               const std::string& page_suffix, std::vector<std::unique_ptr<ConfigFrame>>& frames,
               const FrameLayoutConstants& constants, ConfigFrameWidget::HelpCallback help);

    // Makes the frames of the sub-notebook's page `index`, once.
    void build_page(int index);
    void build_all();
    bool all_built() const;
    // The frame widgets made so far, in table order.
    std::vector<ConfigFrameWidget*> widgets() const;
    // Told of each frame widget as it is made.
    std::function<void(ConfigFrameWidget*)> on_built;

private:
    struct Page {
        QGridLayout* grid = nullptr;
        std::vector<std::size_t> frames;  // indexes into frames_
        bool built = false;
    };
    int first_index_ = 0;  // the sub-notebook index of the first page
    std::vector<Page> pages_;
    std::vector<ConfigFrame*> frames_;
    std::vector<ConfigFrameWidget*> widgets_;  // by frame, nullptr until made
    FrameLayoutConstants constants_;
    ConfigFrameWidget::HelpCallback help_;
};

// Every page of a FramePages made at once.
std::vector<ConfigFrameWidget*> build_frame_pages(QTabWidget* sub_notebook,
                                                  const std::vector<TopFrameDesc>& top_frames,
                                                  const std::string& page_suffix,
                                                  std::vector<std::unique_ptr<ConfigFrame>>& frames,
                                                  const FrameLayoutConstants& constants,
                                                  const ConfigFrameWidget::HelpCallback& help);

// A tab's button column: a grid on `column` whose row 0 holds the logo.
QGridLayout* make_logo_column(QWidget* column, const char* object_name, const QPixmap& logo);

// Shows a row's state on its control: disabled, read-only (an entry that cannot be typed in)
// or normal. Value labels turn the window's colour when disabled and white otherwise.
void apply_row_state(QWidget* control, ParamType type, RowState state);

}  // namespace qvr
