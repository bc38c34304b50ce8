// Labels that wrap at a fixed width inside the fixed-size window. Such a window asks its content
// for one size and never for the height a wrapped label needs at its width, so each label is
// given that height whenever its text changes: no line of a note is cut off.
#pragma once

#include <QFontMetrics>
#include <QLabel>
#include <QString>

namespace qvr {

// An empty label, left and top aligned, that wraps at `width_px`.
QLabel* make_wrapped_label(QWidget* parent, int width_px);

// Sets the text and the height the text needs at the label's width.
void set_wrapped_text(QLabel* label, const QString& text);

// A file path in a label `width_px` wide: it may break after each separator, not at a hyphen,
// and a single part wider than the label (a long file name) may break anywhere rather than
// lose its end.
QString breakable_path_text(const QString& text, const QFontMetrics& metrics, int width_px);

}  // namespace qvr
