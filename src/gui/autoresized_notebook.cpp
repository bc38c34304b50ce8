#include "gui/autoresized_notebook.h"

#include <QEvent>
#include <QScrollBar>
#include <QStyle>
#include <QStyleOptionTabWidgetFrame>
#include <QTabBar>
#include <QTimer>

namespace qvr {

AutoresizedNotebook::AutoresizedNotebook(QWidget* parent) : QTabWidget(parent) {
    // Every tab title stays readable: no scroll arrows, no eliding.
    setUsesScrollButtons(false);
    setElideMode(Qt::ElideNone);
    connect(this, &QTabWidget::currentChanged, this, [this](int index) {
        if (QScrollArea* scroll = scroll_area(index)) build_page(scroll);
    });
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

int AutoresizedNotebook::add_lazy_page(const QString& title, std::function<QWidget*()> make) {
    auto* placeholder = new QWidget;
    const int index = add_page(placeholder, title);
    pending_[scroll_area(index)] = std::move(make);
    return index;
}

void AutoresizedNotebook::build_page(QScrollArea* scroll) const {
    auto it = pending_.find(scroll);
    if (it == pending_.end()) return;
    const std::function<QWidget*()> make = std::move(it->second);
    pending_.erase(it);
    QWidget* page = make();
    page->setAutoFillBackground(false);
    delete scroll->takeWidget();
    scroll->setObjectName(page->objectName() + "_scroll");
    scroll->setWidget(page);
}

bool AutoresizedNotebook::page_built(int index) const {
    return !pending_.count(scroll_area(index));
}

void AutoresizedNotebook::build_pages() {
    while (!pending_.empty()) build_page(pending_.begin()->first);
}

void AutoresizedNotebook::build_pages_later() {
    QTimer::singleShot(0, this, [this] {
        for (int i = 0; i < count(); ++i) {
            if (page_built(i)) continue;
            build_page(scroll_area(i));
            build_pages_later();
            return;
        }
    });
}

QScrollArea* AutoresizedNotebook::scroll_area(int index) const {
    return qobject_cast<QScrollArea*>(widget(index));
}

QWidget* AutoresizedNotebook::page(int index) const {
    QScrollArea* scroll = scroll_area(index);
    if (scroll) build_page(scroll);
    return scroll ? scroll->widget() : widget(index);
}

void AutoresizedNotebook::set_current_page(QWidget* p) {
    for (int i = 0; i < count(); ++i) {
        const QScrollArea* scroll = scroll_area(i);
        if ((scroll ? scroll->widget() : widget(i)) == p) setCurrentIndex(i);
    }
}

// The pages made so far: the window's first size is taken once they all are (post_init).
QSize AutoresizedNotebook::sizeHint() const {
    QSize contents(0, 0);
    for (int i = 0; i < count(); ++i) {
        const QScrollArea* scroll = scroll_area(i);
        const QWidget* p = scroll ? scroll->widget() : widget(i);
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
