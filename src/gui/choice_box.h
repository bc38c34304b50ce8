// A read-only choice box that can also show a text outside its choices (a port that has gone,
// a value read from a file before it is checked), like the choice boxes engineers know from
// the original tool. The user can only pick from the list.
#pragma once

#include <QComboBox>
#include <QTabWidget>

namespace qvr {

class ChoiceBox : public QComboBox {
    Q_OBJECT
public:
    explicit ChoiceBox(QWidget* parent = nullptr, Qt::Alignment text_alignment = Qt::AlignLeft);

    // Selects `text` when it is a choice; otherwise shows it with no choice selected.
    void show_text(const QString& text);
    // Width for `chars` digits, or for the widest choice when that is wider; never shrinks.
    void set_width_in_chars(int chars);

signals:
    // A right click anywhere on the box, the text field included.
    void help_requested();

protected:
    bool eventFilter(QObject* watched, QEvent* event) override;
    // Scrolling past a box must not change a register setting: only a box the user has
    // focused, by a click on it or by Tab on the page on show, takes the wheel. Focus that
    // moved here by itself (a page switched, a box greyed) does not count.
    void wheelEvent(QWheelEvent* event) override;
    void focusInEvent(QFocusEvent* event) override;
    void focusOutEvent(QFocusEvent* event) override;
    void hideEvent(QHideEvent* event) override;

public:
    // The list is made when it first opens, not with the box: a window of a hundred boxes
    // starts without a hundred lists nobody has opened yet.
    void showPopup() override;

private:
    // The frame of the open list, once the list has been made.
    QWidget* popup_frame_ = nullptr;
    int popup_min_width_ = 0;
    // True from a click on the text that opened the list until that click's button is
    // released: that release must not close the list again.
    bool opening_click_ = false;
    // The user gave this box the focus on the page as it is now.
    bool wheel_allowed_ = false;
};

// A click on a tab keeps the keyboard focus on the tab bar. Otherwise the focus left in a box
// of the page going away jumps to the next box of the new page, where the next wheel notch
// would change a setting the user never touched.
void keep_focus_on_tab_bar(QTabWidget* tabs);

}  // namespace qvr
