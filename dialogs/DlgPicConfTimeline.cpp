/*
 * Turns a slide's transition and display times into fractions of its total time and paints that
 * span as a coloured band behind the slider.
 */
#include "dialogs/DlgPicConfTimeline.h"

#include "core/Slide.h"

#include <QPainter>

#include <cmath>

CDlgPicConfTimeline::CDlgPicConfTimeline(QWidget* parent)
    : CCtrlSlider(parent)
{
    setRange(0, kRange);
    EnableMarkers(false);
}

void CDlgPicConfTimeline::SetBandFromSlide(const CSlide* slide)
{
    // Reset first, so a missing slide or an unusable total leaves the full-width band.
    m_bandStart = 0.0;
    m_bandLength = 1.0;
    if (slide) {
        double display = 0.0;
        double transition = 0.0;
        slide->GetDurations(&display, &transition, nullptr);
        const double total = slide->GetTotalDuration();
        if (total > 0.0 && std::isfinite(total)) {
            m_bandStart = transition / total;
            m_bandLength = display / total;
        }
    }
    update();
}

std::pair<int, int> CDlgPicConfTimeline::BandPixels() const
{
    QRect inner;
    GetInnerChannelRect(inner);
    const int w = inner.width();
    // Both edges are rounded from fractions of the inner channel: width 200, transition 2, display
    // 8 and total 10 give left + 40 and left + 200.
    const int x0 = inner.left() + static_cast<int>(std::lround(w * m_bandStart));
    const int x1 = inner.left() + static_cast<int>(std::lround(w * (m_bandStart + m_bandLength)));
    return {x0, x1};
}

void CDlgPicConfTimeline::DrawBackground(QPainter& p)
{
    CCtrlSlider::DrawBackground(p);
    if (!m_bShowBand)
        return;
    const auto [x0, x1] = BandPixels();
    if (x1 > x0)
        p.fillRect(QRect(x0, 0, x1 - x0, height()), kBandColour);
}
