// The main notebook. Every main tab shares one size, the size the largest page asks for, so the
// window keeps its size when the user switches tabs; each page sits in a scroll area, so a page
// taller or wider than the window (a small screen, a large scale factor) scrolls instead of
// being cut off.
#pragma once

#include <QScrollArea>
#include <QTabWidget>
#include <functional>
#include <map>

namespace qvr {

class AutoresizedNotebook : public QTabWidget {
    Q_OBJECT
public:
    explicit AutoresizedNotebook(QWidget* parent = nullptr);

    // Adds `page` as a main tab, inside its scroll area.
    int add_page(QWidget* page, const QString& title);
    // Adds a main tab whose page is made when the tab is first shown or its page is asked for
    // (page(), build_pages()): a page the user has not opened yet costs the start nothing.
    int add_lazy_page(const QString& title, std::function<QWidget*()> make);
    // Makes every page not made yet; later: one per turn of the event loop, after the events
    // already waiting (the window's first paint).
    void build_pages();
    void build_pages_later();
    bool page_built(int index) const;
    // The page of tab `index` without its scroll area (made now if it was not), or nullptr.
    QWidget* page(int index) const;
    QScrollArea* scroll_area(int index) const;
    // Brings the tab of `page` to the front.
    void set_current_page(QWidget* page);

    // The size that shows the largest page whole.
    QSize sizeHint() const override;
    // Room for the tab titles and a few rows: the rest scrolls.
    QSize minimumSizeHint() const override;
    bool hasHeightForWidth() const override;

protected:
    bool event(QEvent* e) override;

private:
    void build_page(QScrollArea* scroll) const;
    // The makers of the pages not made yet, by their scroll area.
    mutable std::map<QScrollArea*, std::function<QWidget*()>> pending_;
};

}  // namespace qvr
