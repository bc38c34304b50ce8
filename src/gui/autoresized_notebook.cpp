#include "gui/autoresized_notebook.h"

#include <QEvent>
#include <QScrollBar>
#include <QStyle>
#include <QStyleOptionTabWidgetFrame>
#include <QTabBar>

namespace qvr {

AutoresizedNotebook::AutoresizedNotebook(QWidget* parent) : QTabWidget(parent) {
    // Every tab title stays readable: no scroll arrows, no eliding.
    setUsesScrollButtons(false);
    setElideMode(Qt::ElideNone);
}

int AutoresizedNotebook::add_page(QWidget* page, const QString& title) {
    auto* scroll = new QScrollArea(this);
    scroll->setObjectName(page->objectName() + "_scroll");
    scroll->setFrameShape(QFrame::NoFrame);
    scroll->setWidgetResizable(true);
    scroll->setWidget(page);
    // The page's own background, not the scroll area's base colour.
    scroll->viewport()->setAutoFillBackground(false);
    page->setAutoFillBackground(false);
    return addTab(scroll, title);
}

QScrollArea* AutoresizedNotebook::scroll_area(int index) const {
    return qobject_cast<QScrollArea*>(widget(index));
}

QWidget* AutoresizedNotebook::page(int index) const {
    QScrollArea* scroll = scroll_area(index);
    return scroll ? scroll->widget() : widget(index);
}

void AutoresizedNotebook::set_current_page(QWidget* p) {
    for (int i = 0; i < count(); ++i)
        if (page(i) == p) setCurrentIndex(i);
}

QSize AutoresizedNotebook::sizeHint() const {
    QSize contents(0, 0);
    for (int i = 0; i < count(); ++i) {
        const QWidget* p = page(i);
        contents = contents.expandedTo(p->sizeHint())
                       .expandedTo(p->minimumSizeHint())
                       .expandedTo(p->minimumSize());
    }
    const QSize tabs = tabBar()->isHidden() ? QSize(0, 0) : tabBar()->sizeHint();
    QStyleOptionTabWidgetFrame opt;
    initStyleOption(&opt);
    opt.state = QStyle::State_None;
    const QSize inner(qMax(contents.width(), tabs.width()), contents.height() + tabs.height());
    return style()->sizeFromContents(QStyle::CT_TabWidget, &opt, inner, this);
}

QSize AutoresizedNotebook::minimumSizeHint() const {
    const QSize tabs = tabBar()->isHidden() ? QSize(0, 0) : tabBar()->sizeHint();
    return QSize(qMin(tabs.width(), 400), tabs.height() + 120);
}

// A plain tab widget answers a height-for-width question with its tallest page's answer; the
// pages scroll, so the window's size is the user's to choose.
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
