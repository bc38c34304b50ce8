// Where the labels of horizontal lines go on a chart (the storage thresholds): each beside its
// own line, and never one over another, however close the lines are.
#pragma once

#include <QRectF>
#include <QSizeF>
#include <vector>

namespace qvr {

// The rectangles of the labels of lines at heights `line_y` (in `area`'s coordinates), with the
// sizes `sizes`, right-aligned in `area`. A label sits just above its line, or just below it at
// the top edge; labels of close lines are stacked, each as near its line as the others let it.
// When the area is too short to stack them all, they stand side by side instead, each at its
// own line's height. No two rectangles overlap, and each lies inside `area` when it fits.
std::vector<QRectF> place_line_labels(const QRectF& area, const std::vector<double>& line_y,
                                      const std::vector<QSizeF>& sizes);

}  // namespace qvr
