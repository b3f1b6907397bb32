#pragma once
// The timeline under the slide preview: a slider over the slide (positions 0 to 1000) whose
// background marks, in pale red, the part of the slide after its incoming transition, and
// whose markers stand for the pan-and-zoom keyframes while that page is active.
#include "controls/CtrlSlider.h"

class CSlide;

class CDlgPicConfTimeline : public CCtrlSlider {
    Q_OBJECT
public:
    static constexpr int kRange = 1000;
    static inline const QColor kBandColour{255, 222, 222};

    explicit CDlgPicConfTimeline(QWidget* parent = nullptr);

    // The band from the slide's durations: start T / S, length D / S (display D, transition
    // T, total S); the whole slider without a slide or with a total of 0.
    void SetBandFromSlide(const CSlide* slide);
    double GetBandStart() const { return m_bandStart; }
    double GetBandLength() const { return m_bandLength; }
    void ShowBand(bool show) { m_bShowBand = show; }
    // The band's pixels: [x0, x1).
    std::pair<int, int> BandPixels() const;

protected:
    void DrawBackground(QPainter& p) override;

private:
    double m_bandStart = 0.0;
    double m_bandLength = 1.0;
    bool m_bShowBand = true;
};
