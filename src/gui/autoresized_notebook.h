// A tabbed notebook that takes the size of the page on show rather than of its largest page,
// so the window fits each main tab snugly (the window itself is not resizable).
#pragma once

#include <QTabWidget>

namespace qvr {

class AutoresizedNotebook : public QTabWidget {
    Q_OBJECT
public:
    explicit AutoresizedNotebook(QWidget* parent = nullptr);

    QSize sizeHint() const override;
    QSize minimumSizeHint() const override;
    bool hasHeightForWidth() const override;

protected:
    bool event(QEvent* e) override;

private:
    QSize size_for_current_page(bool minimum) const;
};

}  // namespace qvr
