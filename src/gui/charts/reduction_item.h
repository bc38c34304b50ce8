// The data of one chart, drawn straight from the run's min/max reduction: one pixel column per
// reduced column, its extremes joined by a vertical stroke and neighbouring columns joined where
// their ranges do not touch. Qt Charts keeps the frame (title, axes, grid, legend, zoom band);
// its line series are left empty, since a series recomputes the stroked outline of its whole
// line on every change, which would cost more than the 233 ms between two samples on a long run.
// Drawing only what a repaint exposes lets a new sample repaint a few pixel columns.
#pragma once

#include <QColor>
#include <QGraphicsItem>
#include <array>
#include <vector>

#include "core/monitoring/run_history.h"

namespace qvr {

// A column of the shown stretch and every series' extremes in it (empty where it holds no
// sample).
using ColumnExtremes = std::array<MinMax, SERIES_COUNT>;

class ReductionItem : public QGraphicsItem {
public:
    // Draws `series` of `columns` (which the owner keeps and changes) in the chart `chart`.
    ReductionItem(QGraphicsItem* chart, const std::vector<ColumnExtremes>& columns,
                  std::vector<int> series);

    void set_colour(int series, QColor colour);
    void set_visible_series(int series, bool visible);
    // The plot area in the chart's coordinates; the columns share its width.
    void set_plot_area(const QRectF& area);
    // The value axis' range; `log`: a base-10 logarithmic axis, where values of 0 or less
    // cannot be drawn.
    void set_value_range(double lo, double hi, bool log);

    // Whether column `c` of `series` has something to draw on the present axis.
    bool drawable(int series, int c) const;
    // The x of a column's centre.
    double x_of(int c) const;
    // Asks for a repaint of the columns [first, last] and what joins them to their neighbours.
    void update_columns(int first, int last);

    QRectF boundingRect() const override { return area_; }
    void paint(QPainter* painter, const QStyleOptionGraphicsItem* option, QWidget*) override;

private:
    double y_of(double v) const;

    const std::vector<ColumnExtremes>& columns_;
    std::vector<int> series_;
    std::array<QColor, SERIES_COUNT> colours_{};
    std::array<bool, SERIES_COUNT> visible_{};
    QRectF area_;
    double lo_ = 0, hi_ = 1;
    bool log_ = false;
};

}  // namespace qvr
