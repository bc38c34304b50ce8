// Draws the window icon and the logo of the configurator into images/. Our own artwork: a
// lightning bolt on a rounded tile (energy in, power out) and the maker's name beside it.
// Run through scripts/draw_artwork.sh; the PNG and ICO files it writes are committed, and so
// are the menu icons it draws for the package (packaging/icons).
#include <QDir>
#include <QGuiApplication>
#include <QImage>
#include <QImageWriter>
#include <QLinearGradient>
#include <QPainter>
#include <QPainterPath>
#include <cstdio>

namespace {

const QColor kTileTop(0x1f, 0x8a, 0x70);
const QColor kTileBottom(0x0b, 0x4f, 0x6c);
const QColor kBolt(0xff, 0xd1, 0x4a);
const QColor kInk(0x0b, 0x4f, 0x6c);

// The tile with its bolt, filling a square of `size` pixels.
void draw_mark(QPainter& p, const QRectF& r) {
    p.setRenderHint(QPainter::Antialiasing);
    QLinearGradient g(r.topLeft(), r.bottomLeft());
    g.setColorAt(0, kTileTop);
    g.setColorAt(1, kTileBottom);
    const double radius = r.width() * 0.2;
    p.setPen(Qt::NoPen);
    p.setBrush(g);
    p.drawRoundedRect(r, radius, radius);

    // Bolt drawn on a 10 x 10 grid inside the tile.
    const double u = r.width() / 10.0;
    auto pt = [&](double x, double y) { return QPointF(r.left() + x * u, r.top() + y * u); };
    QPainterPath bolt;
    bolt.moveTo(pt(5.8, 1.2));
    bolt.lineTo(pt(2.6, 5.6));
    bolt.lineTo(pt(4.8, 5.6));
    bolt.lineTo(pt(4.0, 8.8));
    bolt.lineTo(pt(7.4, 4.3));
    bolt.lineTo(pt(5.2, 4.3));
    bolt.closeSubpath();
    p.setBrush(kBolt);
    p.setPen(QPen(QColor(0x5a, 0x40, 0x00, 90), std::max(1.0, u * 0.15)));
    p.drawPath(bolt);
}

QImage mark(int size) {
    QImage img(size, size, QImage::Format_ARGB32_Premultiplied);
    img.fill(Qt::transparent);
    QPainter p(&img);
    const double m = size / 32.0;  // a hair of margin so the corners are not clipped
    draw_mark(p, QRectF(m, m, size - 2 * m, size - 2 * m));
    return img;
}

// The logo at the head of the button column: the mark, the name and a thin rule under it.
QImage logo() {
    const int w = 260, h = 64;
    QImage img(w, h, QImage::Format_ARGB32_Premultiplied);
    img.fill(Qt::transparent);
    QPainter p(&img);
    draw_mark(p, QRectF(4, 6, 52, 52));
    p.setRenderHint(QPainter::TextAntialiasing);
    QFont name("DejaVu Sans");
    name.setPixelSize(34);
    name.setBold(true);
    name.setLetterSpacing(QFont::AbsoluteSpacing, 1.5);
    p.setFont(name);
    p.setPen(kInk);
    p.drawText(QRectF(68, 2, w - 70, 42), Qt::AlignLeft | Qt::AlignBottom, "korvane");
    QFont tag("DejaVu Sans");
    tag.setPixelSize(11);
    p.setFont(tag);
    p.setPen(kTileTop);
    p.drawText(QRectF(70, 44, w - 72, 16), Qt::AlignLeft | Qt::AlignVCenter,
               "energy harvesting PMIC");
    return img;
}

bool save(const QImage& img, const QString& path, const char* format) {
    QImageWriter w(path, format);
    if (w.write(img)) return true;
    std::fprintf(stderr, "%s: %s\n", qPrintable(path), qPrintable(w.errorString()));
    return false;
}

}  // namespace

// Usage: draw_artwork [IMAGES_DIR [ICONS_DIR]]. ICONS_DIR gets the desktop menu's icon at the
// hicolor theme's usual sizes, as ICONS_DIR/NxN/qvr62471-configurator.png.
int main(int argc, char** argv) {
    QGuiApplication app(argc, argv);
    const QString dir = argc > 1 ? QString::fromLocal8Bit(argv[1]) : QStringLiteral("images");
    bool ok = save(mark(64), dir + "/korvane_short.png", "png");
    ok = save(mark(48), dir + "/korvane.ico", "ico") && ok;
    ok = save(logo(), dir + "/logo_col_resize.png", "png") && ok;
    if (argc > 2) {
        const QString icons = QString::fromLocal8Bit(argv[2]);
        for (int size : {16, 22, 24, 32, 48, 64, 128, 256}) {
            const QString sized = QStringLiteral("%1/%2x%2").arg(icons).arg(size);
            if (!QDir().mkpath(sized)) {
                std::fprintf(stderr, "%s: cannot create the folder\n", qPrintable(sized));
                ok = false;
                continue;
            }
            ok = save(mark(size), sized + "/qvr62471-configurator.png", "png") && ok;
        }
    }
    return ok ? 0 : 1;
}
