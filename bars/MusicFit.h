#pragma once
// The music bar's rules that fit slide durations to music. A slide whose main item is a
// video is fixed: its display duration and the transition into the slide after it stay
// unchanged. Every fit refuses (returning the number of the UI text that says why, 0 when
// it was done) when the time left per free duration would be 1/30 s or less; a refused fit
// changes nothing.
#include <vector>

class CAlbum;
class CSlide;

namespace musicfit {

inline constexpr unsigned kNothingFree = 10102;
inline constexpr unsigned kNoSelectedSlide = 10103;
inline constexpr unsigned kNoSlideBefore = 10104;
inline constexpr unsigned kNoSelectedTrack = 10105;
inline constexpr unsigned kNoTrackChosen = 10106;
inline constexpr unsigned kNoSlideChosen = 10107;
inline constexpr unsigned kMusicTooShort = 10108;
inline constexpr unsigned kMusicBeforeTooShort = 10109;

bool IsFixed(const CSlide& slide);

// The transition after the last slide, as the list in question keeps it.
struct EndTransition {
    double seconds = 0.0;
    // Writes the new length.
    virtual void Set(double seconds) = 0;
    virtual ~EndTransition() = default;
};

// All the album's slides and its end transition to the music's length.
unsigned FitAlbum(CAlbum& album, double musicLength);

// The selected free slides of a list (in list order) to a length; the end transition
// counts when the list's last slide is a selected free slide.
unsigned FitSelected(const std::vector<CSlide*>& slides, const std::vector<bool>& selected, EndTransition& end,
                     double length);

// Every free slide before `count` to a length (no end transition).
unsigned FitBefore(const std::vector<CSlide*>& slides, int count, double length);

} // namespace musicfit
