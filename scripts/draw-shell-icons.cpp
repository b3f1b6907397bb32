// Draws the file browser's own file-type icons into res/shell (used where the desktop has no
// icon theme). Build and run from the source folder:
//   g++ -std=c++20 -fPIC scripts/draw-shell-icons.cpp -o /tmp/draw-shell-icons \
//       $(pkg-config --cflags --libs Qt6Gui) && /tmp/draw-shell-icons res/shell
#include <QGuiApplication>
#include <QImage>
#include <QPainter>
#include <QPainterPath>

#include <cstdio>
#include <functional>
#include <initializer_list>

namespace {

// Every icon is drawn on a 48 x 48 grid and scaled to its size.
using Drawing = std::function<void(QPainter&)>;

// Widths are in grid units and shrink with the icon: 2 units are two thirds of a pixel at size 16.
// Round joins keep a stroke within half its width of the path, where mitred sharp corners would
// stick out further.
QPen Outline(QColor colour, qreal width = 2.0)
{
    QPen pen(colour, width);
    pen.setJoinStyle(Qt::RoundJoin);
    pen.setCapStyle(Qt::RoundCap);
    return pen;
}

// Painted from back to front: the back with its tab, then the sheet if open, then the front. The
// closed front starts at y 16, leaving the tab and a strip of the back in view.
void Folder(QPainter& p, bool open)
{
    const QColor back(0xd9, 0x9a, 0x1e);
    const QColor front(0xf6, 0xc3, 0x4a);
    const QColor edge(0x9a, 0x66, 0x08);
    QPainterPath tab;
    tab.moveTo(3, 11);
    tab.lineTo(3, 8);
    tab.quadTo(3, 6, 5, 6);
    tab.lineTo(17, 6);
    tab.lineTo(21, 10);
    tab.lineTo(43, 10);
    tab.quadTo(45, 10, 45, 12);
    tab.lineTo(45, 40);
    tab.lineTo(3, 40);
    tab.closeSubpath();
    p.setPen(Outline(edge));
    p.setBrush(back);
    p.drawPath(tab);
    if (open) {
        // A sheet inside, and the front leaning out towards the viewer.
        p.setPen(Outline(QColor(0x90, 0x90, 0x90), 1.5));
        p.setBrush(Qt::white);
        p.drawRect(QRectF(8, 13, 32, 20));
        QPainterPath flap;
        flap.moveTo(3, 40);
        flap.lineTo(10, 20);
        // The flap's top at y 20 leaves the sheet visible from y 13. Its corner at x 47 plus half
        // the pen width just reaches the grid's edge at 48.
        flap.lineTo(47, 20);
        flap.lineTo(40, 40);
        flap.closeSubpath();
        p.setPen(Outline(edge));
        p.setBrush(front);
        p.drawPath(flap);
    } else {
        p.setPen(Outline(edge));
        p.setBrush(front);
        p.drawRoundedRect(QRectF(3, 16, 42, 24), 2, 2);
    }
}

void Picture(QPainter& p)
{
    const QRectF frame(3, 8, 42, 32);
    p.setPen(Outline(QColor(0x2c, 0x4f, 0x7c)));
    p.setBrush(QColor(0x7c, 0xc4, 0xf4));
    p.drawRect(frame);
    p.setPen(Qt::NoPen);
    p.setBrush(QColor(0xff, 0xd2, 0x3f));
    p.drawEllipse(QPointF(34, 17), 5, 5);
    QPainterPath hills;
    // The hills end at x 4, x 44 and y 39, the inner edge of the frame's 2-unit outline.
    hills.moveTo(4, 39);
    hills.lineTo(4, 32);
    hills.lineTo(16, 20);
    hills.lineTo(26, 30);
    hills.lineTo(31, 25);
    hills.lineTo(44, 36);
    hills.lineTo(44, 39);
    hills.closeSubpath();
    p.setBrush(QColor(0x3d, 0x9a, 0x3a));
    p.drawPath(hills);
    p.setPen(Outline(QColor(0x2c, 0x4f, 0x7c)));
    // The outline is drawn again over the hills' smoothed edges. Without clearing the brush, this
    // rectangle would fill the whole picture with the green of the hills.
    p.setBrush(Qt::NoBrush);
    p.drawRect(frame);
}

void Clip(QPainter& p)
{
    const QRectF strip(3, 6, 42, 36);
    p.setPen(Outline(QColor(0x15, 0x15, 0x15)));
    p.setBrush(QColor(0x33, 0x33, 0x3a));
    p.drawRoundedRect(strip, 2, 2);
    p.setPen(Qt::NoPen);
    p.setBrush(QColor(0xf0, 0xf0, 0xf0));
    // Holes start at x 6, 14, 22, 30 and 38, so the last ends at 42, flush with the red band
    // below. Both rows keep 3 units from the strip's edge.
    for (int i = 0; i < 5; ++i) {
        p.drawRect(QRectF(6 + i * 8, 9, 4, 4));
        p.drawRect(QRectF(6 + i * 8, 35, 4, 4));
    }
    p.setBrush(QColor(0xc8, 0x3c, 0x3c));
    p.drawRect(QRectF(6, 16, 36, 16));
    QPainterPath play;
    play.moveTo(20, 18);
    play.lineTo(30, 24);
    play.lineTo(20, 30);
    play.closeSubpath();
    p.setBrush(Qt::white);
    p.drawPath(play);
}

void Sound(QPainter& p)
{
    const QColor ink(0x6a, 0x2c, 0xa8);
    p.setPen(Outline(QColor(0x4a, 0x1c, 0x78)));
    p.setBrush(QColor(0xe9, 0xdc, 0xf7));
    p.drawEllipse(QRectF(3, 3, 42, 42));
    // Two beamed notes.
    p.setPen(Qt::NoPen);
    p.setBrush(ink);
    p.drawEllipse(QPointF(16, 33), 5.5, 4.5);
    p.drawEllipse(QPointF(32, 29), 5.5, 4.5);
    p.setPen(Outline(ink, 3));
    // The stems stand at x 21 and 37, just inside the right edges of the heads (16 + 5.5 and 32 +
    // 5.5). The thicker beam then joins their tops.
    p.drawLine(QPointF(21, 33), QPointF(21, 13));
    p.drawLine(QPointF(37, 29), QPointF(37, 10));
    p.setPen(Outline(ink, 5));
    p.drawLine(QPointF(21, 13), QPointF(37, 10));
}

// The mark laid on an item's icon when the item is a link: an arrow bending up and out.
void LinkMark(QPainter& p)
{
    p.setPen(Outline(QColor(0x30, 0x30, 0x30), 3));
    p.setBrush(Qt::white);
    p.drawRoundedRect(QRectF(2, 2, 44, 44), 6, 6);
    const QColor arrow(0x1f, 0x5f, 0xc4);
    QPainterPath bend;
    bend.moveTo(12, 38);
    bend.cubicTo(12, 22, 18, 18, 30, 18);
    // The mark is drawn as small as 8 pixels, where 7 units are still a little over one pixel
    // wide.
    p.setPen(Outline(arrow, 7));
    p.setBrush(Qt::NoBrush);
    p.drawPath(bend);
    QPainterPath head;
    // The head covers the shaft's round end: the shaft stops at x 30 and its cap reaches 33.5,
    // while the tip is at 40.
    head.moveTo(26, 7);
    head.lineTo(40, 18);
    head.lineTo(26, 29);
    head.closeSubpath();
    p.setPen(Outline(arrow, 2));
    p.setBrush(arrow);
    p.drawPath(head);
}

// Draws one icon at the given size and writes it as, for example, folder-16.png. The folder must
// exist, as saving does not create it; a failure is reported and returned so that the caller can
// go on.
bool Save(const QString& folder, const char* name, int size, const Drawing& draw)
{
    QImage image(size, size, QImage::Format_ARGB32_Premultiplied);
    // A new QImage has undefined pixels, so the background must be cleared before drawing.
    image.fill(Qt::transparent);
    {
        // The block ends the painter before the image is saved.
        QPainter p(&image);
        p.setRenderHint(QPainter::Antialiasing);
        // Dividing by 48.0 keeps the fraction; in whole numbers 16 / 48 would be 0.
        p.scale(size / 48.0, size / 48.0);
        draw(p);
    }
    const QString path = QStringLiteral("%1/%2-%3.png").arg(folder, QString::fromLatin1(name)).arg(size);
    if (image.save(path))
        return true;
    std::fprintf(stderr, "cannot write %s\n", qPrintable(path));
    return false;
}

} // namespace

int main(int argc, char** argv)
{
    // Must be set before the application object, which picks its platform when constructed;
    // offscreen needs no display.
    qputenv("QT_QPA_PLATFORM", "offscreen");
    QGuiApplication app(argc, argv);
    // Checked after the application object, which removes the options Qt itself understands from
    // argc and argv.
    if (argc != 2) {
        std::fprintf(stderr, "usage: %s FOLDER\n", argv[0]);
        return 2;
    }
    const QString folder = QString::fromLocal8Bit(argv[1]);
    const std::initializer_list<int> iconSizes{16, 24, 32, 48};
    // The link mark covers a quarter of the icon it is laid on.
    const std::initializer_list<int> markSizes{8, 12, 16, 24};
    // Copying an initializer_list does not copy its elements, so sizes must come from the named
    // lists above, which live as long as this table.
    const struct {
        const char* name;
        Drawing draw;
        std::initializer_list<int> sizes;
    } icons[] = {
        {"folder", [](QPainter& p) { Folder(p, false); }, iconSizes},
        {"folder-open", [](QPainter& p) { Folder(p, true); }, iconSizes},
        {"picture", Picture, iconSizes},
        {"clip", Clip, iconSizes},
        {"sound", Sound, iconSizes},
        {"link", LinkMark, markSizes},
    };
    // Save stands before && ok in the loop, so one failed file does not stop the rest from being
    // written, yet still makes the exit code 1.
    bool ok = true;
    for (const auto& icon : icons)
        for (int size : icon.sizes)
            ok = Save(folder, icon.name, size, icon.draw) && ok;
    return ok ? 0 : 1;
}
