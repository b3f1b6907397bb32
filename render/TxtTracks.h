#pragma once
// The caption layer of a rendered picture: captions in drawing order, each with its frame
// range and optional text effect, drawn frame by frame on the worker of a frame-clock event
// into the back buffer of a triple buffer, published when every caption drew.
//
// In album mode (all captions of an album at once) captions are found through a time index
// of disjoint intervals, and cannot be retimed, reordered or removed one by one. In slide
// mode (the captions of one slide being edited) the whole list is drawn. Each buffer's dirty
// rectangle tells what the captions cover in it (empty: nothing drawn).
//
// Threads: the frame procedure runs on the event's worker, every other operation on the
// caller's thread; callers stop the clock around edits. Each edit ends with a refresh:
// when the event runs, one frame is drawn synchronously before the edit returns.

#include "core/StyledString.h"
#include "media/FrameBuffers.h"
#include "render/ClockLayer.h"
#include "render/TxtRender.h"

#include <atomic>
#include <list>
#include <memory>
#include <vector>

class CTxtTracks : public CClockLayer {
public:
    // An interval [start, end) of the time index and the captions active all over it.
    struct Interval {
        int start = 0;
        int end = 0;
        std::vector<CTxtRender*> captions; // in the order they were added
    };

    CTxtTracks(CTripleBuf* target, double pixelAspect, CTimerBase* timer, bool albumMode);
    virtual ~CTxtTracks();

    // A new caption after the selected one (else at the end), selected. Times in seconds.
    // Null when its text cannot be rendered.
    CTxtRender* AddText(const CStyledString& style, double x, double y, double start, double duration,
                        double effectLength, IEffectText* effect);
    // i >= 0 caption i (none past the end), -1 the last, -2 none. The previous selection
    // leaves edit mode first.
    CTxtRender* SelectText(int i);
    CTxtRender* GetSelectedText() const { return m_selected; }
    int GetSelectedIndex() const;
    bool SetTextStyle(const CStyledString& style);
    bool SetTextPos(double x, double y);
    // Slide mode only.
    bool SetTextTimes(double start, double duration);
    // False without a selection.
    bool SetTextEffect(IEffectText* effect, double effectLength);
    bool SetEditMode(bool on);
    // Slide mode only: entry k becomes the caption at indices[k]; the indices must be a
    // permutation of the captions. Clears the selection.
    bool ReorderTexts(const int* indices, int count);
    // Slide mode only: deletes the selected caption; the next one becomes the selection.
    bool RemoveText();
    // Stops the event and deletes every caption.
    void Clear();

    int GetCount() const { return static_cast<int>(m_captions.size()); }
    CTxtRender* GetText(int i) const;
    bool IsAlbumMode() const { return m_albumMode; }
    const std::list<Interval>& GetIndex() const { return m_index; }
    // The captions drawn at frame f (album mode: from the index; else all of them).
    std::vector<CTxtRender*> FindCaptions(int frame);

    void OnTimerEvent() override;

private:
    int FrameOf(double seconds) const;
    void AddToIndex(int start, int end, CTxtRender* caption);

    const bool m_albumMode;
    std::vector<std::unique_ptr<CTxtRender>> m_captions;
    CTxtRender* m_selected = nullptr;
    std::list<Interval> m_index;
    std::list<Interval>::iterator m_last = m_index.end();
    unsigned m_unknown = 7; // buffers not yet cleared by the tracks
    std::vector<CTxtRender*> m_live; // captions holding a layer (the ones last shown)
};
