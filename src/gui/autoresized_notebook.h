// The main notebook. Every main tab shares one size, the size the largest page asks for, so the
// window keeps its size when the user switches tabs; each page sits in a scroll area, so a page
// taller or wider than the window (a small screen, a large scale factor) scrolls instead of
// being cut off.
#pragma once

#include <QScrollArea>
#include <QTabWidget>

namespace qvr {

class AutoresizedNotebook : public QTabWidget {
    Q_OBJECT
public:
    explicit AutoresizedNotebook(QWidget* parent = nullptr);

    // Adds `page` as a main tab, inside its scroll area.
    int add_page(QWidget* page, const QString& title);
    // The page of tab `index` without its scroll area, or nullptr.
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
};

}  // namespace qvr
