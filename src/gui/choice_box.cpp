#include "gui/choice_box.h"

#include <QAbstractItemView>
#include <QEvent>
#include <QLineEdit>
#include <QMouseEvent>
#include <QStyle>
#include <QStyleOptionComboBox>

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
    view()->setMinimumWidth(width);
}

bool ChoiceBox::eventFilter(QObject* watched, QEvent* event) {
    // The text field is read-only: a left click on it opens the list, as on the arrow.
    if (watched == lineEdit() && event->type() == QEvent::MouseButtonPress &&
        static_cast<QMouseEvent*>(event)->button() == Qt::LeftButton && isEnabled()) {
        showPopup();
        return true;
    }
    return QComboBox::eventFilter(watched, event);
}

}  // namespace qvr
