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

// Fills a tab's sub-notebook with one page per top frame, in table order, and places each
// frame on the page its description names; frames of equal widths line up across pages.
// Page object names are the top frame's key followed by `page_suffix`.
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
