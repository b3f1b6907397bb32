#pragma once
// Whatever holds an ordered list of slides (an album, a slide panel).
#include <vector>

class CSlide;

class ISlideContainer {
public:
    virtual ~ISlideContainer() = default;
    // Duration of the transition after the slide (the end transition after the last one).
    virtual double GetNextTransition(const CSlide* slide) = 0;
    // Appends the slides in order; only the selected ones when asked.
    virtual void GetSlides(std::vector<CSlide*>& slides, bool selectedOnly) = 0;
    // Index of the slide, -1 when absent.
    virtual int IndexOf(const CSlide* slide) = 0;
    virtual int GetCount() = 0;
    // Whether the place after the last slide (the end transition's) is selected; only a list
    // that shows that place can say so.
    virtual bool IsEndSelected() { return false; }
};
