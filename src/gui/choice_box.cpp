#include "gui/choice_box.h"

#include <QAbstractItemView>
#include <QEvent>
#include <QFocusEvent>
#include <QTabBar>
#include <QLineEdit>
#include <QMouseEvent>
#include <QStyle>
#include <QStyleOptionComboBox>
#include <QWheelEvent>

namespace qvr {

ChoiceBox::ChoiceBox(QWidget* parent, Qt::Alignment text_alignment) : QComboBox(parent) {
    setEditable(true);
    setInsertPolicy(QComboBox::NoInsert);
    setCompleter(nullptr);
    lineEdit()->setReadOnly(true);
    lineEdit()->setAlignment(text_alignment);
    lineEdit()->installEventFilter(this);
    lineEdit()->setContextMenuPolicy(Qt::CustomContextMenu);
    setContextMenuPolicy(Qt::CustomContextMenu);
    connect(lineEdit(), &QWidget::customContextMenuRequested, this, &ChoiceBox::help_requested);
    connect(this, &QWidget::customContextMenuRequested, this, &ChoiceBox::help_requested);
    // Focus by click or Tab, never by the wheel passing over it.
    setFocusPolicy(Qt::StrongFocus);
}

void ChoiceBox::showPopup() {
    if (!popup_frame_) {
        // The list's frame gets the mouse while the list is open.
        popup_frame_ = view()->parentWidget();
        popup_frame_->installEventFilter(this);
    }
    view()->setMinimumWidth(popup_min_width_);
    QComboBox::showPopup();
}

void ChoiceBox::show_text(const QString& text) {
    const int i = findText(text, Qt::MatchExactly | Qt::MatchCaseSensitive);
    if (i >= 0) {
        setCurrentIndex(i);
        if (currentText() != text) setEditText(text);
        return;
    }
    // No choice selected, so picking any choice afterwards counts as a change.
    setCurrentIndex(-1);
    setEditText(text);
}

void ChoiceBox::set_width_in_chars(int chars) {
    const QFontMetrics fm(font());
    int text_width = fm.horizontalAdvance(QString(chars, QLatin1Char('0')));
    for (int i = 0; i < count(); ++i)
        text_width = qMax(text_width, fm.horizontalAdvance(itemText(i)));
    QStyleOptionComboBox opt;
    initStyleOption(&opt);
    const QSize box = style()->sizeFromContents(QStyle::CT_ComboBox, &opt,
                                                QSize(text_width + 4, fm.height()), this);
    // Never narrower than before: boxes lined up with their neighbours stay lined up.
    const int width = qMax(box.width(), minimumWidth());
    setFixedWidth(width);
    popup_min_width_ = width;
}

bool ChoiceBox::eventFilter(QObject* watched, QEvent* event) {
    // The text field is read-only: a left click on it opens the list, as on the arrow.
    if (watched == lineEdit() && event->type() == QEvent::MouseButtonPress &&
        static_cast<QMouseEvent*>(event)->button() == Qt::LeftButton && isEnabled()) {
        setFocus(Qt::MouseFocusReason);
        showPopup();
        opening_click_ = true;
        return true;
    }
    // The open list holds the mouse, so the release of that same click reaches the list's
    // frame; released over the text, it would close the list at once. A release over the
    // items themselves is the list's own business (press, drag to an item, release picks it).
    if (opening_click_ && popup_frame_ && watched == popup_frame_ &&
        event->type() == QEvent::MouseButtonRelease) {
        opening_click_ = false;
        const auto* release = static_cast<QMouseEvent*>(event);
        const QPoint in_view = view()->mapFromGlobal(release->globalPosition().toPoint());
        if (!view()->rect().contains(in_view)) return true;
    }
    if (popup_frame_ && watched == popup_frame_ && event->type() == QEvent::Hide)
        opening_click_ = false;
    return QComboBox::eventFilter(watched, event);
}

void ChoiceBox::focusInEvent(QFocusEvent* event) {
    const Qt::FocusReason r = event->reason();
    // The list closing hands the focus back: the box keeps what it had.
    if (r == Qt::MouseFocusReason || r == Qt::TabFocusReason || r == Qt::BacktabFocusReason)
        wheel_allowed_ = true;
    else if (r != Qt::PopupFocusReason && r != Qt::ActiveWindowFocusReason)
        wheel_allowed_ = false;
    QComboBox::focusInEvent(event);
}

void ChoiceBox::focusOutEvent(QFocusEvent* event) {
    // The list opening or another window coming to the front leaves the box focused for the user.
    if (event->reason() != Qt::PopupFocusReason && event->reason() != Qt::ActiveWindowFocusReason)
        wheel_allowed_ = false;
    QComboBox::focusOutEvent(event);
}

void ChoiceBox::hideEvent(QHideEvent* event) {
    // Its page went to the back; focus that stays here was not given on the page then shown.
    if (!popup_frame_ || !popup_frame_->isVisible()) wheel_allowed_ = false;
    QComboBox::hideEvent(event);
}

void ChoiceBox::wheelEvent(QWheelEvent* event) {
    if (!hasFocus() || !wheel_allowed_) {
        event->ignore();  // the page under the box may use it
        return;
    }
    QComboBox::wheelEvent(event);
}

void keep_focus_on_tab_bar(QTabWidget* tabs) {
    tabs->tabBar()->setFocusPolicy(Qt::StrongFocus);
}

}  // namespace qvr
