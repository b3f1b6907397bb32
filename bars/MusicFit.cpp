/*
 * Stretches or shrinks slide durations so that they fill a length of music. Each fit first walks
 * the slides, gathering the durations it may change, then checks the average share per duration,
 * and only then scales them in proportion. A failed check returns its code before anything is
 * written, so the slides stay as they were. Videos keep their durations, and so does the
 * transition of a slide that directly follows one.
 */
#include "bars/MusicFit.h"

#include "core/Album.h"
#include "core/AlbumItem.h"
#include "core/Slide.h"

namespace musicfit {

namespace {

constexpr double kShortest = 1.0 / 30.0;

// The free durations of a walk: which slides, whose transitions, and their total.
struct Walk {
    std::vector<CSlide*> slides;      // free slides
    std::vector<CSlide*> transitions; // free slides whose transition is free too
    double total = 0.0;               // their display and free transition durations
    int Count() const { return static_cast<int>(slides.size() + transitions.size()); }
};

// With afterFixed set, the slide's transition stays out of both the list and the total, so Scale
// leaves it alone.
void Take(Walk& walk, CSlide* slide, bool afterFixed)
{
    double display = 0.0;
    double transition = 0.0;
    slide->GetDurations(&display, &transition, nullptr);
    walk.slides.push_back(slide);
    walk.total += display;
    if (!afterFixed) {
        walk.transitions.push_back(slide);
        walk.total += transition;
    }
}

// Scales every free duration by length / total, or sets each to p when total is 0 or less.
void Scale(const Walk& walk, double length, double total, double p)
{
    // Proportions survive: with total 20 and length 30, a display of 4 becomes 6. A total of 0 has
    // no proportions to keep, so each duration gets the even share p.
    for (CSlide* slide : walk.slides) {
        double display = 0.0;
        slide->GetDurations(&display, nullptr, nullptr);
        slide->SetDisplayDuration(total > 0.0 ? display * length / total : p);
    }
    for (CSlide* slide : walk.transitions) {
        double transition = 0.0;
        slide->GetDurations(nullptr, &transition, nullptr);
        slide->SetTransitionDuration(total > 0.0 ? transition * length / total : p);
    }
}

} // namespace

// A slide without a main item counts as free.
bool IsFixed(const CSlide& slide)
{
    const CAlbumItem* item = slide.GetMainItem();
    return item && item->IsKindOf(&CVideo::classCVideo);
}

unsigned FitAlbum(CAlbum& album, double musicLength)
{
    Walk walk;
    double fixed = 0.0;
    bool previousFixed = false;
    for (const auto& owned : album.GetSlides()) {
        CSlide* slide = owned.get();
        if (IsFixed(*slide)) {
            double display = 0.0;
            double transition = 0.0;
            slide->GetDurations(&display, &transition, nullptr);
            fixed += display + transition;
            previousFixed = true;
            continue;
        }
        // This transition follows a video, so its time is taken off the music: a video of 10 + 1
        // and a following transition of 2 make fixed 13.
        if (previousFixed) {
            double transition = 0.0;
            slide->GetDurations(nullptr, &transition, nullptr);
            fixed += transition;
        }
        Take(walk, slide, previousFixed);
        previousFixed = false;
    }
    QString endName;
    double end = 0.0;
    album.GetTransition(&endName, &end);
    const bool endFree = !previousFixed;
    if (!endFree)
        fixed += end;
    // Zero only when every slide is a video; an empty album still has its free end transition.
    const int n = walk.Count() + (endFree ? 1 : 0);
    if (n == 0)
        return kNothingFree;
    // The free time now and the free time wanted; their ratio m / a is the scale factor.
    const double a = album.GetDuration() - fixed;
    const double m = musicLength - fixed;
    if (m < 0.0)
        return kMusicTooShort;
    const double p = m / n;
    if (p <= kShortest)
        return kMusicTooShort;
    Scale(walk, m, a, p);
    if (endFree) {
        const double seconds = a > 0.0 ? end * m / a : p;
        album.SetTransition(&endName, &seconds);
    }
    return 0;
}

unsigned FitSelected(const std::vector<CSlide*>& slides, const std::vector<bool>& selected, EndTransition& end,
                     double length)
{
    Walk walk;
    bool previousFixed = false;
    bool endCounts = false;
    for (size_t i = 0; i < slides.size(); ++i) {
        // Unselected slides are checked too, because an unselected video still fixes the
        // transition of a selected slide after it.
        const bool fixed = IsFixed(*slides[i]);
        if (!fixed && i < selected.size() && selected[i]) {
            Take(walk, slides[i], previousFixed);
            // Ends up true only if the last slide is itself free and selected.
            endCounts = i + 1 == slides.size();
        }
        previousFixed = fixed;
    }
    if (walk.slides.empty())
        return kNoSelectedSlide;
    if (length <= 0.0)
        return kNoSelectedTrack;
    const double s = walk.total + (endCounts ? end.seconds : 0.0);
    const double p = length / (walk.Count() + (endCounts ? 1 : 0));
    if (p <= kShortest)
        return kMusicTooShort;
    Scale(walk, length, s, p);
    if (endCounts)
        end.Set(s > 0.0 ? end.seconds * length / s : p);
    return 0;
}

unsigned FitBefore(const std::vector<CSlide*>& slides, int count, double length)
{
    Walk walk;
    bool previousFixed = false;
    for (int i = 0; i < count && i < static_cast<int>(slides.size()); ++i) {
        const bool fixed = IsFixed(*slides[static_cast<size_t>(i)]);
        if (!fixed)
            Take(walk, slides[static_cast<size_t>(i)], previousFixed);
        previousFixed = fixed;
    }
    if (walk.slides.empty())
        return kNoSlideBefore;
    // A length of zero or less also fails the check below, as p is then not positive.
    const double p = length / walk.Count();
    if (p <= kShortest)
        return kMusicBeforeTooShort;
    Scale(walk, length, walk.total, p);
    return 0;
}

} // namespace musicfit
