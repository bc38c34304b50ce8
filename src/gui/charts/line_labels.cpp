#include "gui/charts/line_labels.h"

#include <algorithm>
#include <numeric>

namespace qvr {

namespace {
// Room between a label and its line, between stacked labels and from the area's right edge.
constexpr double GAP = 1, INSET = 4;
}  // namespace

std::vector<QRectF> place_line_labels(const QRectF& area, const std::vector<double>& line_y,
                                      const std::vector<QSizeF>& sizes) {
    const std::size_t n = std::min(line_y.size(), sizes.size());
    std::vector<QRectF> out(n);
    if (n == 0) return out;
    // Where each label would go alone: above its line, or below it when that is off the top.
    std::vector<double> top(n);
    for (std::size_t i = 0; i < n; ++i) {
        const double above = line_y[i] - GAP - sizes[i].height();
        top[i] = std::max(area.top(), above >= area.top() ? above : line_y[i] + GAP);
    }
    std::vector<std::size_t> order(n);
    std::iota(order.begin(), order.end(), 0);
    std::stable_sort(order.begin(), order.end(),
                     [&](std::size_t a, std::size_t b) { return top[a] < top[b]; });
    double stack = 0;
    for (std::size_t i = 0; i < n; ++i) stack += sizes[i].height() + (i ? GAP : 0);

    if (stack <= area.height()) {
        // Downwards: each label clears the one above it...
        for (std::size_t k = 1; k < n; ++k) {
            const std::size_t above = order[k - 1], here = order[k];
            top[here] = std::max(top[here], top[above] + sizes[above].height() + GAP);
        }
        // ...then upwards from the bottom edge, which the stack may have passed.
        double limit = area.bottom();
        for (std::size_t k = n; k-- > 0;) {
            const std::size_t here = order[k];
            top[here] = std::min(top[here], limit - sizes[here].height());
            limit = top[here] - GAP;
        }
        for (std::size_t i = 0; i < n; ++i)
            out[i] = QRectF(area.right() - INSET - sizes[i].width(), top[i], sizes[i].width(),
                            sizes[i].height());
        return out;
    }
    // Too short a chart to stack them: side by side from the right, each at its line's height,
    // the topmost line's label rightmost.
    double right = area.right() - INSET;
    for (std::size_t k = 0; k < n; ++k) {
        const std::size_t i = order[k];
        const double t = std::clamp(top[i], area.top(),
                                    std::max(area.top(), area.bottom() - sizes[i].height()));
        out[i] = QRectF(right - sizes[i].width(), t, sizes[i].width(), sizes[i].height());
        right -= sizes[i].width() + 3 * INSET;
    }
    return out;
}

}  // namespace qvr
