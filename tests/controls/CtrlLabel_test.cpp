/*
 * These tests check a text label by its state, by the pixels it paints and by its reaction to
 * clicks. Host puts labels into a real window, since painting and mouse input are tested on shown
 * widgets, and InkBox finds where a grabbed picture differs from the background. Links go to a
 * recorder installed in place of the platform opener, so no browser is started. Colour and
 * gradient arithmetic is checked directly through the label's own functions, without a window. The
 * last test only produces a picture to look at.
 */
#include "controls/CtrlLabel.h"
#include "controls/SysColors.h"
#include "platform/Shell.h"
#include "tests/controls/ReviewPictures.h"

#include <QSignalSpy>
#include <QTest>
#include <gtest/gtest.h>

#include <memory>

namespace {

// Rows and columns holding pixels that differ from the background colour.
QRect InkBox(const QImage& image, QRgb background)
{
    // Starts as a null rectangle, which a union replaces with the first differing pixel. With no
    // such pixel it stays invalid, and callers use isValid() to ask whether any text is visible.
    // The comparison masks out the alpha byte.
    QRect box;
    for (int y = 0; y < image.height(); ++y)
        for (int x = 0; x < image.width(); ++x)
            if ((image.pixel(x, y) & 0xFFFFFF) != (background & 0xFFFFFF))
                box |= QRect(x, y, 1, 1);
    return box;
}

// Owns the top-level window for one test. Labels get that window as their parent, and callers hold
// plain pointers that they must not use after the host is gone.
struct Host {
    std::unique_ptr<QWidget> widget = std::make_unique<QWidget>();
    explicit Host(QSize size = QSize(320, 240)) { widget->resize(size); }
    CCtrlLabel* Add(const QString& text, unsigned style, QRect rect, int id = 1)
    {
        auto* label = new CCtrlLabel;
        label->Create(text, style, rect, widget.get(), id);
        return label;
    }
    void Show()
    {
        // Children added earlier appear together with the window. A label added after this call
        // has to be shown by itself.
        widget->show();
        // A failed assertion in a helper leaves the helper alone, so the calling test would carry
        // on after recording the failure.
        ASSERT_TRUE(QTest::qWaitForWindowExposed(widget.get()));
    }
};

// Records links instead of launching them.
struct OpenerRecorder {
    QList<QUrl> opened;
    platform::UrlOpener previous;
    OpenerRecorder()
    {
        // Returning true reports the link as opened. The opener that was installed before is kept,
        // and the destructor restores it even when a failed assertion ends the test early.
        previous = platform::SetUrlOpener([this](const QUrl& url) {
            opened.append(url);
            return true;
        });
    }
    ~OpenerRecorder() { platform::SetUrlOpener(previous); }
};

} // namespace

TEST(CtrlLabel, DisabledTextMovesHalfwayToWhite)
{
    struct Case {
        QRgb colour;
        QRgb disabled;
    };
    // Each channel becomes (c + 255) / 2, rounded down. For 0x123456 that makes 18 into 136
    // (0x88), 52 into 153 (0x99) and 86 into 170 (0xAA).
    for (const Case c : {Case{0x000000, 0x7F7F7F}, Case{0x00FF00, 0x7FFF7F}, Case{0x123456, 0x8899AA}}) {
        CCtrlLabel label;
        label.SetTextColor(QColor(c.colour));
        EXPECT_EQ(label.PaintTextColour().rgb() & 0xFFFFFF, c.colour);
        label.setEnabled(false);
        EXPECT_EQ(label.PaintTextColour().rgb() & 0xFFFFFF, c.disabled) << std::hex << c.colour;
    }

    // painted: the only text colour on a white label is the mixed one
    Host host;
    CCtrlLabel* label = host.Add(QStringLiteral("MMMM"), SS_LEFT, QRect(10, 10, 120, 40));
    QFont big = label->font();
    // Large bold strokes have solid interiors. Thin text could consist mostly of smoothed edge
    // pixels, few of which carry the exact mixed colour.
    big.setPixelSize(28);
    big.setBold(true);
    label->SetFont(big);
    label->SetBkColor(Qt::white).SetTextColor(QColor(0, 255, 0));
    label->setEnabled(false);
    host.Show();
    const QImage look = review::Grab(*label);
    int mixed = 0;
    for (int y = 0; y < look.height(); ++y)
        for (int x = 0; x < look.width(); ++x)
            mixed += (look.pixel(x, y) & 0xFFFFFF) == 0x7FFF7F;
    // A low bound is enough, because the number of solid pixels depends on the font in use.
    EXPECT_GT(mixed, 10);
}

TEST(CtrlLabel, GradientBands)
{
    struct Case {
        int width;
        std::size_t bands;
        int bandWidth;
        int lastWidth;
    };
    // There are at most 100 bands, and narrower areas get one per pixel. Width 250 gives 250 / 100
    // = 2 pixels per band, and the last one takes what is left: 250 - 99 * 2 = 52.
    for (const Case c : {Case{50, 50, 1, 1}, Case{1000, 100, 10, 10}, Case{250, 100, 2, 52}, Case{1, 1, 1, 1}}) {
        SCOPED_TRACE(c.width);
        // Starting at 5 instead of 0 reveals bands that are counted from the origin and not from
        // the rectangle.
        const QRect r(5, 0, c.width, 10);
        const auto bands = CCtrlLabel::GradientBands(r, QColor(0, 0, 0), QColor(255, 255, 255));
        ASSERT_EQ(bands.size(), c.bands);
        EXPECT_EQ(bands.front().left, 5);
        EXPECT_EQ(bands.front().right - bands.front().left, c.bandWidth);
        EXPECT_EQ(bands.back().right - bands.back().left, c.lastWidth);
        EXPECT_EQ(bands.back().right, r.left() + r.width()) << "the last band reaches the edge";
        // Each band has to begin where the one before it ends, or the gradient would show gaps or
        // overlaps.
        for (std::size_t i = 1; i < bands.size(); ++i)
            EXPECT_EQ(bands[i].left, bands[i - 1].right);
    }
    EXPECT_TRUE(CCtrlLabel::GradientBands(QRect(0, 0, 0, 5), Qt::black, Qt::white).empty());

    // 8.8 fixed point with truncation, in both directions
    const auto up = CCtrlLabel::GradientBands(QRect(0, 0, 100, 1), QColor(0, 0, 0), QColor(255, 10, 200));
    EXPECT_EQ(up[0].colour, QColor(0, 0, 0));
    // The step per band is the channel difference times 256, divided by 100 and cut off: 652 for
    // 255, 25 for 10 and 512 for 200. The first channel of band 99 is therefore 252, a little
    // short of the end colour.
    EXPECT_EQ(up[99].colour, QColor(99 * 652 / 256, 99 * 25 / 256, 99 * 512 / 256));
    const auto down = CCtrlLabel::GradientBands(QRect(0, 0, 100, 1), QColor(255, 255, 255), QColor(0, 0, 0));
    // Downwards the sum starts at 255 * 256 = 65280. One step leaves 64628, which is 252 after
    // division by 256, and 99 steps leave 732, which is 2.
    EXPECT_EQ(down[1].colour, QColor(252, 252, 252));
    EXPECT_EQ(down[99].colour, QColor(2, 2, 2));
}

TEST(CtrlLabel, LinkModeAndClicks)
{
    OpenerRecorder opener;
    Host host;
    CCtrlLabel* label = host.Add(QStringLiteral("https://example.org/home"), SS_LEFT, QRect(10, 10, 200, 20), 42);
    host.Show();
    // The spy runs from the start, so the later count of one also proves that plain clicks and
    // opened links emitted no notification.
    QSignalSpy notified(label, &CCtrlLabel::LinkNotify);
    const QPoint at(5, 5);

    // without link mode a click does nothing, whatever the text
    QTest::mouseClick(label, Qt::LeftButton, Qt::NoModifier, at);
    EXPECT_TRUE(opener.opened.isEmpty());
    EXPECT_EQ(label->cursor().shape(), Qt::ArrowCursor);

    // link mode: the text is the target
    label->SetLinkMode(true);
    // Link mode switches this style bit on, and leaving link mode has to take it off again, as
    // checked further down.
    EXPECT_TRUE(label->GetStyle() & SS_NOTIFY);
    EXPECT_EQ(label->cursor().shape(), Qt::PointingHandCursor);
    QTest::mouseClick(label, Qt::LeftButton, Qt::NoModifier, at);
    ASSERT_EQ(opener.opened.size(), 1);
    EXPECT_EQ(opener.opened[0], QUrl(QStringLiteral("https://example.org/home")));

    // a link text wins over the window text; only web and mail links are opened
    struct Case {
        const char* link;
        bool opens;
    };
    // The scheme decides. Web and mail addresses are opened, while file addresses, script text,
    // bare paths and plain file names are not.
    for (const Case c : {Case{"mailto:info@example.org", true}, Case{"http://example.org", true},
                         Case{"file:///etc/passwd", false}, Case{"/usr/bin/xterm", false},
                         Case{"javascript:alert(1)", false}, Case{"holiday & garden.jpg", false}}) {
        // Emptied for every row, so that a link opened by one row cannot satisfy the next.
        opener.opened.clear();
        label->SetLink(QString::fromUtf8(c.link));
        QTest::mouseClick(label, Qt::LeftButton, Qt::NoModifier, at);
        EXPECT_EQ(opener.opened.size(), c.opens ? 1 : 0) << c.link;
    }

    // notify mode emits the control id and opens nothing
    opener.opened.clear();
    // The second argument selects notify mode. The click then reports the id 42 given at creation,
    // and the recorder stays empty.
    label->SetLinkMode(true, true);
    QTest::mouseClick(label, Qt::LeftButton, Qt::NoModifier, at);
    EXPECT_TRUE(opener.opened.isEmpty());
    ASSERT_EQ(notified.count(), 1);
    EXPECT_EQ(notified.at(0).at(0).toInt(), 42);

    // an empty link turns link mode off
    label->SetLink(QString());
    EXPECT_FALSE(label->IsLinkMode());
    EXPECT_FALSE(label->GetStyle() & SS_NOTIFY);
    EXPECT_EQ(label->cursor().shape(), Qt::ArrowCursor);
    QTest::mouseClick(label, Qt::LeftButton, Qt::NoModifier, at);
    // The count is still one, so the click after link mode ended was ignored.
    EXPECT_EQ(notified.count(), 1);

    // a cursor set before link mode is kept
    CCtrlLabel other;
    other.SetLinkCursor(QCursor(Qt::CrossCursor)).SetLink(QStringLiteral("https://example.org"));
    EXPECT_EQ(other.cursor().shape(), Qt::CrossCursor);
}

TEST(CtrlLabel, TextFlashingHidesFirstThenAlternates)
{
    Host host;
    CCtrlLabel* label = host.Add(QStringLiteral("Attention"), SS_LEFT, QRect(10, 10, 120, 24));
    label->SetBkColor(QColor(255, 255, 255));
    host.Show();
    const QRgb white = qRgb(255, 255, 255);
    // Makes sure that the text is visible to begin with. Without this, the check for a hidden
    // phase could pass on a label that paints nothing.
    EXPECT_TRUE(InkBox(review::Grab(*label), white).isValid());

    label->FlashText(true);
    EXPECT_TRUE(label->IsFlashTimerRunning());
    EXPECT_EQ(label->FlashKind(), 1);
    EXPECT_FALSE(label->FlashPhase());
    EXPECT_FALSE(InkBox(review::Grab(*label), white).isValid()) << "the first phase hides the text";
    // Waiting this way keeps the event loop running, so the flash timer can fire. The 5000
    // milliseconds are an upper limit and not the flash period.
    ASSERT_TRUE(QTest::qWaitFor([&] { return label->FlashPhase(); }, 5000));
    EXPECT_TRUE(InkBox(review::Grab(*label), white).isValid());
    ASSERT_TRUE(QTest::qWaitFor([&] { return !label->FlashPhase(); }, 5000));

    label->FlashText(false);
    EXPECT_FALSE(label->IsFlashTimerRunning());
    EXPECT_EQ(label->FlashKind(), 0);

    // a label on the face colour hides its text too (no black text in the hidden phase)
    CCtrlLabel* face = host.Add(QStringLiteral("Face"), SS_LEFT, QRect(10, 40, 120, 24));
    // The window is already on screen, and Qt does not show children that are added afterwards.
    face->show();
    face->FlashText(true);
    EXPECT_FALSE(InkBox(review::Grab(*face), controls::SysColor(controls::ColorBtnFace).rgb()).isValid());

    // background flashing shows the background inverted in its hidden phase
    label->SetBkColor(QColor(10, 20, 30));
    label->FlashBackground(true);
    // Inverting takes each channel from 255: 10, 20, 30 become 245, 235, 225. The pixel is taken
    // near the corner to read the background and not a letter.
    EXPECT_EQ(QColor(review::Grab(*label).pixel(1, 1)), QColor(245, 235, 225));
    label->FlashBackground(false);
    EXPECT_EQ(label->FlashKind(), 2) << "switching background flashing off keeps the kind";
    EXPECT_EQ(QColor(review::Grab(*label).pixel(1, 1)), QColor(10, 20, 30));
}

TEST(CtrlLabel, CentreImageStyleAndExtent)
{
    Host host;
    // The labels are 150 by 80, which puts their middle at (75, 40). The tolerances below leave
    // room for different fonts.
    CCtrlLabel* one = host.Add(QStringLiteral("Single"), SS_CENTERIMAGE, QRect(10, 10, 150, 80));
    CCtrlLabel* two = host.Add(QStringLiteral("First\r\nSecond"), SS_CENTERIMAGE, QRect(10, 100, 150, 80));
    for (CCtrlLabel* l : {one, two})
        l->SetBkColor(Qt::white);
    host.Show();
    const QRect inkOne = InkBox(review::Grab(*one), qRgb(255, 255, 255));
    const QRect inkTwo = InkBox(review::Grab(*two), qRgb(255, 255, 255));
    ASSERT_TRUE(inkOne.isValid() && inkTwo.isValid());
    EXPECT_NEAR(inkOne.center().y(), 40, 4) << "one line is centred vertically";
    EXPECT_NEAR(inkOne.center().x(), 75, 4);
    EXPECT_LT(inkTwo.top(), 8) << "two lines start at the top";
    // Guards against both lines being painted as one, which would also pass the check on the top
    // edge.
    EXPECT_GT(inkTwo.height(), inkOne.height() * 3 / 2);
    EXPECT_NEAR(inkTwo.center().x(), 75, 8);

    EXPECT_EQ(CCtrlLabel::TextFlags(SS_CENTER, QString()) & Qt::TextWordWrap, Qt::TextWordWrap);
    EXPECT_EQ(CCtrlLabel::TextFlags(SS_LEFTNOWORDWRAP, QString()) & Qt::TextWordWrap, 0);

    // the extent measures '&' as it stands; the label paints it as a mnemonic
    const QFontMetrics fm(two->font());
    two->SetText(QStringLiteral("A&B"));
    EXPECT_EQ(two->GetTextExtent().width(), fm.horizontalAdvance(QStringLiteral("A&B")));
    two->SizeToText();
    EXPECT_EQ(two->size(), two->GetTextExtent());
    // Fitting the label to its text changes the size and leaves the position alone.
    EXPECT_EQ(two->pos(), QPoint(10, 100));
}

// Contains no expectations of its own. It gathers the styles in one window and saves a picture for
// a person to judge.
TEST(CtrlLabel, ReviewPicture)
{
    Host host(QSize(260, 250));
    QPalette pal = host.widget->palette();
    pal.setColor(QPalette::Window, QColor(0xd4, 0xd0, 0xc8));
    host.widget->setPalette(pal);
    // The window paints its own background colour, which gives the transparent label something to
    // show through.
    host.widget->setAutoFillBackground(true);
    host.Add(QStringLiteral("Plain caption"), SS_LEFT, QRect(10, 10, 110, 20));
    host.Add(QStringLiteral("Right"), SS_RIGHT, QRect(130, 10, 120, 20))->SetBkColor(QColor(255, 255, 220));
    // The setters return the label itself, so calls can be chained. Add returns a pointer, hence
    // the arrow on the first call only.
    host.Add(QStringLiteral("Gradient heading"), SS_CENTERIMAGE, QRect(10, 40, 240, 24))
        ->SetBkColor(QColor(0, 60, 160), QColor(200, 220, 255), true)
        .SetTextColor(Qt::white)
        .SetShadow(true, false)
        .SetShadowColor(QColor(0, 0, 60));
    host.Add(QStringLiteral("Sunken value"), SS_CENTER, QRect(10, 74, 110, 22))->SetSunken(true).SetBkColor(Qt::white);
    host.Add(QStringLiteral("Bordered"), SS_CENTER, QRect(130, 74, 120, 22))->SetBorder(true);
    CCtrlLabel* disabled = host.Add(QStringLiteral("Disabled text"), SS_LEFT, QRect(10, 106, 110, 20));
    disabled->setEnabled(false);
    host.Add(QStringLiteral("www link"), SS_LEFT, QRect(130, 106, 120, 20))
        ->SetLink(QStringLiteral("https://example.org"))
        .SetTextColor(QColor(0, 0, 200));
    host.Add(QStringLiteral("Transparent &label"), SS_LEFT, QRect(10, 136, 240, 20))->SetTransparent(true);
    host.Add(QStringLiteral("A longer caption that breaks over several lines when it is too wide"), SS_LEFT,
             QRect(10, 166, 240, 44))
        ->SetBkColor(Qt::white);
    host.Add(QStringLiteral("Two\r\nlines"), SS_CENTERIMAGE, QRect(10, 214, 240, 32))->SetBkColor(Qt::white);
    host.Show();
    review::Save(review::Grab(*host.widget), QStringLiteral("label-looks"));
}
