#include "gui/wrapped_label.h"

namespace qvr {

namespace {
constexpr QChar BREAK_CHANCE(0x200B);  // zero-width space: the text may wrap here
constexpr QChar WORD_JOINER(0x2060);   // the text must not wrap here
}

QLabel* make_wrapped_label(QWidget* parent, int width_px) {
    auto* label = new QLabel(parent);
    label->setWordWrap(true);
    label->setAlignment(Qt::AlignLeft | Qt::AlignTop);
    label->setFixedWidth(width_px);
    return label;
}

void set_wrapped_text(QLabel* label, const QString& text) {
    label->setText(text);
    // The height a shorter text needs, not the one the previous text was given.
    label->setMinimumHeight(0);
    label->setFixedHeight(label->heightForWidth(label->width()));
}

QString breakable_path_text(const QString& text, const QFontMetrics& metrics, int width_px) {
    QString out;
    out.reserve(text.size() * 2);
    QString part;  // since the last break chance
    auto flush = [&] {
        const bool too_wide = metrics.horizontalAdvance(part) > width_px;
        for (QChar c : part) {
            out += c;
            if (too_wide) out += BREAK_CHANCE;
        }
        part.clear();
    };
    for (QChar c : text) {
        if (c == '/' || c == '\\') {
            part += c;
            flush();
            out += BREAK_CHANCE;
        } else if (c.isSpace()) {
            flush();
            out += c;
        } else if (c == '-') {
            // A file name is not a word: "qvr-gui-" at a line's end reads as a different path.
            part += c;
            part += WORD_JOINER;
        } else {
            part += c;
        }
    }
    flush();
    return out;
}

}  // namespace qvr
