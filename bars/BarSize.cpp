/*
 * Shows the project's estimated disc usage on a progress bar, with a tick scale painted by the
 * widget itself underneath. An update hint re-reads the disc type and the saved storage choice,
 * then asks the project for an estimate; a user's pick in either list refreshes only what depends
 * on it. The scale is not stored: each paint rebuilds it from the gauge's geometry, the cached
 * disc kind and the layer list, so those must be current before a repaint.
 */
#include "bars/BarSize.h"

#include "controls/CtrlComboBox.h"
#include "controls/CtrlProgress.h"
#include "core/BurnInfo.h"
#include "core/Project.h"
#include "util/AppContext.h"
#include "util/FontMgr.h"
#include "util/Settings.h"
#include "util/UiText.h"

#include <QPainter>
#include <QResizeEvent>

namespace {

constexpr unsigned kTextSingleLayer = 10131;
constexpr unsigned kTextDualLayer = 10132;
// The order matters: the list index is saved as "SaveOrigPic" and passed to the project's
// estimate.
constexpr unsigned kTextStorage[] = {10382, 10383, 10381};
constexpr int kDiscDvd = 2;
constexpr int kGaugeTop = 2;

// A place along the gauge as num/den of its width.
struct Fraction {
    int num;
    int den;
    bool black;
};

} // namespace

// Picks marks and labels as fractions of the full bar, then turns them into pixels for the given
// gauge.
BarSizeScale BarSizeScale::For(bool dvd, bool dualLayer, const QRect& gauge)
{
    BarSizeScale scale;
    std::vector<Fraction> marks;
    struct LabelAt {
        int num;
        int den;
        const char* text;
    };
    std::vector<LabelAt> labels;
    if (!dvd) {
        scale.range = CBarSize::kRangeCd;
        for (int i = 0; i <= 6; ++i)
            marks.push_back({i, 8, false});
        for (int n : {650, 700, 800})
            marks.push_back({n, 800, true});
        labels = {{0, 1, "0Mb"}, {650, 800, "650Mb"}, {800, 800, "800Mb"}};
    } else if (!dualLayer) {
        scale.range = CBarSize::kRangeDvd;
        for (int i = 0; i <= 5; ++i)
            marks.push_back({i, 5, false});
        // The bar spans five units, so 4.7 sits at 47/50: on a gauge 400 wide that is pixel 376.
        marks.push_back({47, 50, true});
        labels = {{0, 1, "0Gb"}, {47, 50, "4.7Gb"}};
    } else {
        scale.range = CBarSize::kRangeDvdDual;
        for (int i = 0; i <= 9; ++i)
            marks.push_back({i, 9, false});
        marks.push_back({85, 90, true});
        labels = {{0, 1, "0Gb"}, {85, 90, "8.5Gb"}};
    }
    const int width = gauge.width();
    for (const Fraction& f : marks) {
        const int shift = dvd && f.black ? 2 : 1;
        // Multiplying before dividing keeps the integer fraction; num / den alone would be 0 for
        // all but the full mark.
        const int x = gauge.left() + width * f.num / f.den - shift;
        scale.marks.push_back({QRect(x, gauge.bottom() + 1, 2, 4), f.black});
    }
    for (const LabelAt& l : labels) {
        const int x = gauge.left() + width * l.num / l.den;
        // The box is 100 wide and starts 50 to the left, which centres the text on its mark.
        scale.labels.push_back({QRect(x - 50, gauge.bottom() + 1 + 5, 100, 20), QString::fromLatin1(l.text)});
    }
    return scale;
}

std::vector<BarSizeScale::Label> BarSizeScale::PlacedLabels(const QFontMetrics& metrics) const
{
    // Shrinks each wide box to its text first, because the overlap tests need the real text edges.
    std::vector<Label> placed;
    for (const Label& label : labels) {
        const int width = metrics.horizontalAdvance(label.text);
        const QRect& box = label.box;
        placed.push_back({QRect(box.left() + (box.width() - width) / 2, box.top(), width, box.height()), label.text});
    }
    // The ends keep their places; a middle label moves left to clear the one after it.
    for (int i = int(placed.size()) - 2; i >= 1; --i) {
        QRect& box = placed[std::size_t(i)].box;
        const QRect& next = placed[std::size_t(i) + 1].box;
        // QRect's right edge is inclusive, hence the extra 1: with the next label at 200, the
        // right edge becomes 193 and pixels 194 to 199 stay free.
        if (box.right() + kLabelGap >= next.left())
            box.moveRight(next.left() - kLabelGap - 1);
    }
    // A middle label that meets the one shown before it is left out; when the ends meet,
    // the last one stays.
    std::vector<Label> shown;
    for (std::size_t i = 0; i < placed.size(); ++i) {
        const bool meets = !shown.empty() && shown.back().box.right() + kLabelGap >= placed[i].box.left();
        if (meets && i + 1 < placed.size())
            continue;
        // Removing one label is enough, as a middle label has already been moved clear of the
        // last.
        if (meets)
            shown.pop_back();
        shown.push_back(placed[i]);
    }
    return shown;
}

CBarSize::CBarSize(QWidget* parent) : QWidget(parent)
{
    setObjectName(QStringLiteral("BarSize"));
    QPalette white = palette();
    white.setColor(QPalette::Window, Qt::white);
    setPalette(white);
    setAutoFillBackground(true);
    m_gauge = new CCtrlProgMac(this);
    m_gauge->setProperty("controlId", int(kIdGauge));
    m_gauge->SetRange(0, kRangeCd);
    m_gauge->SetBarColor(QColor(0, 0, 255));
    m_discSize = new CCtrlComboBox(this);
    m_discSize->setProperty("controlId", int(kIdDiscSize));
    m_discSize->addItem(LoadUiText(kTextSingleLayer));
    m_discSize->addItem(LoadUiText(kTextDualLayer));
    m_discSize->setCurrentIndex(0);
    m_storage = new CCtrlComboBox(this);
    m_storage->setProperty("controlId", int(kIdStorage));
    for (unsigned text : kTextStorage)
        m_storage->addItem(LoadUiText(text));
    m_storage->setCurrentIndex(0);
    for (CCtrlComboBox* list : {m_discSize, m_storage})
        list->setFont(GetFontMgr().GetFont(0, 8, false, false));
    m_discSize->setEnabled(false);
    // The activated signal comes from user picks only, so setting an index in Recompute does not
    // write the setting back.
    connect(m_storage, &QComboBox::activated, this, &CBarSize::OnStorageChanged);
    connect(m_discSize, &QComboBox::activated, this, &CBarSize::OnDiscSizeChanged);
}

CBarSize::~CBarSize() = default;

void CBarSize::OnUpdate(int hint, void*)
{
    switch (hint) {
    case 0:
    case 8448:
    case 8450:
    case 8451:
    case 8452:
    case 8453:
        Recompute();
        break;
    default:
        break;
    }
    update();
}

void CBarSize::Recompute()
{
    m_dvd = CBurnInfo::GetDiscType() == kDiscDvd;
    m_gauge->SetRange(0, m_dvd ? (m_discSize->currentIndex() == 1 ? kRangeDvdDual : kRangeDvd) : kRangeCd);
    m_discSize->setEnabled(m_dvd);
    const int stored = GetSettingInt(QStringLiteral("SaveOrigPic"), 0);
    // An index outside the list falls back to 0. It must be set before Estimate, which reads it
    // from the list.
    m_storage->setCurrentIndex(stored >= 0 && stored < m_storage->count() ? stored : 0);
    Estimate();
}

// Without a project the gauge shows 0.
void CBarSize::Estimate()
{
    const CProject* project = GetAppContext().GetProject();
    m_estimate = project ? project->EstimateDiscUsage(m_storage->currentIndex()) : 0;
    m_gauge->SetPos(m_estimate);
}

void CBarSize::OnStorageChanged(int index)
{
    Estimate();
    WriteSettingInt(QStringLiteral("SaveOrigPic"), index);
    update();
}

// The layer choice changes the scale, not the usage, so the last estimate is reused.
void CBarSize::OnDiscSizeChanged(int index)
{
    m_gauge->SetRange(0, index == 1 ? kRangeDvdDual : kRangeDvd);
    m_gauge->SetPos(m_estimate);
    update();
}

void CBarSize::resizeEvent(QResizeEvent* event)
{
    QWidget::resizeEvent(event);
    const int cx = width();
    const int listHeight = m_storage->sizeHint().height();
    m_storage->setGeometry(cx - 190, 4, 186, listHeight);
    // The gauge ends 30 pixels before the disc list at cx - 306; its width stops at 0 in a narrow
    // bar.
    m_gauge->setGeometry(16, kGaugeTop, std::max(0, cx - 352), 8);
    m_discSize->setGeometry(cx - 306, 4, 100, listHeight);
}

void CBarSize::paintEvent(QPaintEvent*)
{
    QPainter p(this);
    const QRect r = m_gauge->geometry();
    // Clears 25 rows under the gauge, exactly down to the bottom of the label boxes, plus 15
    // pixels on both sides for end labels that overhang.
    p.fillRect(QRect(QPoint(r.left() - 15, r.bottom() + 1), QPoint(r.right() + 15, r.bottom() + 25)), Qt::white);
    const BarSizeScale scale = BarSizeScale::For(m_dvd, m_discSize->currentIndex() == 1, r);
    for (const BarSizeScale::Mark& mark : scale.marks)
        p.fillRect(mark.rect, mark.black ? QColor(0, 0, 0) : QColor(170, 170, 170));
    // Measuring and drawing must use the same font, or the computed gaps would not hold.
    const QFont& font = GetFontMgr().GetFont(2, 8, false, false);
    p.setFont(font);
    p.setPen(QColor(68, 68, 68));
    for (const BarSizeScale::Label& label : scale.PlacedLabels(QFontMetrics(font)))
        p.drawText(label.box, Qt::AlignHCenter | Qt::AlignTop | Qt::TextSingleLine, label.text);
}
