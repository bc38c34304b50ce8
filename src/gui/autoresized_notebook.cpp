#include "gui/autoresized_notebook.h"

#include <QEvent>
#include <QStyle>
#include <QStyleOptionTabWidgetFrame>
#include <QTabBar>

namespace qvr {

AutoresizedNotebook::AutoresizedNotebook(QWidget* parent) : QTabWidget(parent) {
    // Every tab title stays readable: no scroll arrows, no eliding.
    setUsesScrollButtons(false);
    setElideMode(Qt::ElideNone);
    connect(this, &QTabWidget::currentChanged, this, [this] { updateGeometry(); });
}

QSize AutoresizedNotebook::size_for_current_page(bool minimum) const {
    const QWidget* page = currentWidget();
    if (!page) return minimum ? QTabWidget::minimumSizeHint() : QTabWidget::sizeHint();
    QSize contents = minimum ? page->minimumSizeHint() : page->sizeHint();
    contents = contents.expandedTo(page->minimumSize());
    const QSize tabs = tabBar()->isHidden() ? QSize(0, 0) : tabBar()->sizeHint();
    QStyleOptionTabWidgetFrame opt;
    initStyleOption(&opt);
    opt.state = QStyle::State_None;
    const QSize inner(qMax(contents.width(), tabs.width()), contents.height() + tabs.height());
    return style()->sizeFromContents(QStyle::CT_TabWidget, &opt, inner, this);
}

QSize AutoresizedNotebook::sizeHint() const {
    return size_for_current_page(false);
}

QSize AutoresizedNotebook::minimumSizeHint() const {
    return size_for_current_page(true);
}

// A plain tab widget answers a height-for-width question with its tallest page, which would
// stretch every main tab to the height of the tallest one. Our pages give their wrapped labels
// the height they need, so the size hint of the page on show is the whole answer.
bool AutoresizedNotebook::hasHeightForWidth() const {
    return false;
}

bool AutoresizedNotebook::event(QEvent* e) {
    const bool handled = QTabWidget::event(e);
    // A page that grew or shrank (a wrapped label, say) changes the size we ask for.
    if (e->type() == QEvent::LayoutRequest) updateGeometry();
    return handled;
}

}  // namespace qvr
