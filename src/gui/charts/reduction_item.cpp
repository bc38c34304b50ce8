/*
 * Draws one chart's series from reduced columns that the item reads but never changes. The setters
 * store plot area, value range, colour and visibility, and x_of() and y_of() turn a column index
 * and a value into chart coordinates from them. paint() goes through the visible series and
 * strokes only the exposed columns plus the joins that cross them. After the owner changes some
 * columns it calls update_columns(), which marks just their strip for repainting.
 */
#include "gui/charts/reduction_item.h"

#include <QPainter>
#include <QStyleOptionGraphicsItem>
#include <algorithm>
#include <cmath>

namespace qvr {

namespace {

// Above the chart's grid and axes, below its legend.
constexpr qreal DATA_Z = 6;

}  // namespace

// The columns are held by reference, so they must outlive the item; their number is read afresh on
// each use and may change between paints.
ReductionItem::ReductionItem(QGraphicsItem* chart, const std::vector<ColumnExtremes>& columns,
                             std::vector<int> series)
    : QGraphicsItem(chart), columns_(columns), series_(std::move(series)) {
    visible_.fill(true);
    setZValue(DATA_Z);
    // Without this flag Qt passes the whole bounding rectangle as exposedRect, and each repaint
    // would draw every column.
    setFlag(QGraphicsItem::ItemUsesExtendedStyleOption);
}

void ReductionItem::set_colour(int series, QColor colour) {
    colours_[series] = colour;
}

void ReductionItem::set_visible_series(int series, bool visible) {
    visible_[series] = visible;
    update();
}

void ReductionItem::set_plot_area(const QRectF& area) {
    if (area == area_) return;
    prepareGeometryChange();
    area_ = area;
}

// On a logarithmic axis the limits are kept as exponents, so `lo` must be above 0: 1e-6 to 1e-1 is
// stored as -6 to -1, and y_of() puts 1e-3 at 0.6 of the height.
void ReductionItem::set_value_range(double lo, double hi, bool log) {
    lo_ = log ? std::log10(lo) : lo;
    hi_ = log ? std::log10(hi) : hi;
    log_ = log;
    update();
}

bool ReductionItem::drawable(int series, int c) const {
    const MinMax& mm = columns_[static_cast<std::size_t>(c)][series];
    return !mm.empty() && (!log_ || mm.max > 0);
}

double ReductionItem::x_of(int c) const {
    const double n = std::max<double>(1, static_cast<double>(columns_.size()));
    return area_.left() + (c + 0.5) * area_.width() / n;
}

// A value outside the range lands on the plot's edge, and a range of no height puts everything in
// the middle.
double ReductionItem::y_of(double v) const {
    const double u = log_ ? std::log10(v) : v;
    const double f = hi_ > lo_ ? (u - lo_) / (hi_ - lo_) : 0.5;
    return std::clamp(area_.bottom() - f * area_.height(), area_.top(), area_.bottom());
}

void ReductionItem::update_columns(int first, int last) {
    if (columns_.empty()) return;
    // The stroke joining the first column to the one before it starts at that column.
    const int n = static_cast<int>(columns_.size());
    first = std::clamp(first, 0, n - 1);
    int before = first - 1;
    auto any_drawable = [this](int c) {
        return std::any_of(series_.begin(), series_.end(),
                           [this, c](int s) { return visible_[s] && drawable(s, c); });
    };
    while (before >= 0 && !any_drawable(before)) --before;
    // The 2 units on either side leave room for the pen's width.
    const double left = x_of(std::max(0, before)) - 2;
    const double right = x_of(std::clamp(last, first, n - 1)) + 2;
    update(QRectF(left, area_.top() - 1, right - left, area_.height() + 2));
}

void ReductionItem::paint(QPainter* painter, const QStyleOptionGraphicsItem* option, QWidget*) {
    const int n = static_cast<int>(columns_.size());
    if (n == 0 || area_.isEmpty()) return;
    QRectF exposed = option ? option->exposedRect & area_ : area_;
    if (exposed.isEmpty()) exposed = area_;
    const double column_width = area_.width() / n;
    // One column more on each side, as a stroke can reach over its column's edge: with columns 2
    // wide, an exposed stretch from 100 to 110 gives columns 49 to 56.
    const int first = std::max(0, static_cast<int>((exposed.left() - area_.left()) / column_width) - 1);
    const int last = std::min(n - 1, static_cast<int>((exposed.right() - area_.left()) / column_width) + 1);

    painter->save();
    painter->setRenderHint(QPainter::Antialiasing, false);
    painter->setClipRect(area_, Qt::IntersectClip);
    std::vector<QLineF> lines;
    std::vector<QPointF> points;
    for (int s : series_) {
        if (!visible_[s]) continue;
        lines.clear();
        points.clear();
        // A column from -1 to 5 has no logarithm for its lower end, so on that axis it shrinks to
        // a point at 5.
        auto low = [this, s](int c) {
            const MinMax& mm = columns_[static_cast<std::size_t>(c)][s];
            return log_ && mm.min <= 0 ? mm.max : mm.min;
        };
        // The strokes that cross the exposed columns from drawn columns outside them count too.
        int prev = first - 1;
        while (prev >= 0 && !drawable(s, prev)) --prev;
        int stop = last + 1;
        while (stop < n && !drawable(s, stop)) ++stop;
        stop = std::min(stop, n - 1);
        for (int c = first; c <= stop; ++c) {
            if (!drawable(s, c)) continue;
            const double x = x_of(c), lo = low(c), hi = columns_[static_cast<std::size_t>(c)][s].max;
            if (lo == hi)
                points.emplace_back(x, y_of(lo));
            else
                lines.emplace_back(x, y_of(lo), x, y_of(hi));
            if (prev >= 0) {
                // Joined where the ranges part; across their overlap when they touch.
                const double plo = low(prev), phi = columns_[static_cast<std::size_t>(prev)][s].max;
                double from = 0, to = 0;
                // After a column of 2 to 3, one of 5 to 7 is joined from 3 to 5; after 4 to 6 the
                // join runs level at 5.5, the middle of the overlap.
                if (lo > phi) {
                    from = phi, to = lo;
                } else if (hi < plo) {
                    from = plo, to = hi;
                } else {
                    from = to = (std::max(lo, plo) + std::min(hi, phi)) / 2;
                }
                lines.emplace_back(x_of(prev), y_of(from), x, y_of(to));
            }
            prev = c;
        }
        QPen pen(colours_[s], 2, Qt::SolidLine, Qt::SquareCap);
        painter->setPen(pen);
        if (!lines.empty()) painter->drawLines(lines.data(), static_cast<int>(lines.size()));
        if (!points.empty()) painter->drawPoints(points.data(), static_cast<int>(points.size()));
    }
    painter->restore();
}

}  // namespace qvr
