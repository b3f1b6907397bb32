/*
 * Draws timed captions into the back buffer and manages the list they come from. On each clock
 * event OnTimerEvent clears what the buffer held, asks FindCaptions for the frame's candidates,
 * draws them and publishes the result. Edits act on the selected caption and then refresh. Only
 * m_captions owns captions; m_selected, m_index and m_live hold plain pointers into it, so they
 * must let go of a caption before it is deleted.
 */
#include "render/TxtTracks.h"

#include <algorithm>
#include <cmath>
#include <iterator>

CTxtTracks::CTxtTracks(CTripleBuf* target, double pixelAspect, CTimerBase* timer, bool albumMode)
    : CClockLayer(target, pixelAspect, timer)
    , m_albumMode(albumMode)
{
}

CTxtTracks::~CTxtTracks()
{
    // The worker reads the captions while drawing, so the event ends before they are deleted.
    EndEvent();
    Clear();
}

int CTxtTracks::FrameOf(double seconds) const
{
    // Rounds to the nearest frame: at 25 frames a second, 0.5 s gives 12.5 + 0.5 = 13.
    const double v = seconds * m_frameRate + 0.5;
    if (!std::isfinite(v))
        return 0;
    // The limit keeps the conversion to int defined, and the sum of two results, as in start plus
    // duration, still fits in 32 bits.
    return static_cast<int>(std::clamp(std::trunc(v), -1e9, 1e9));
}

CTxtRender* CTxtTracks::GetText(int i) const
{
    if (i < 0 || i >= GetCount())
        return nullptr;
    return m_captions[static_cast<size_t>(i)].get();
}

int CTxtTracks::GetSelectedIndex() const
{
    for (size_t i = 0; i < m_captions.size(); ++i)
        if (m_captions[i].get() == m_selected)
            return static_cast<int>(i);
    return -1;
}

CTxtRender* CTxtTracks::AddText(const CStyledString& style, double x, double y, double start, double duration,
                                double effectLength, IEffectText* effect)
{
    // The text is rendered before the list is touched, so a failure leaves captions, selection and
    // effect as they were.
    auto render = std::make_unique<CTxtRender>(m_width, m_height, m_bottomUp, m_pixelAspect, x, y);
    if (!render->SetText(style)) {
        Refresh();
        return nullptr;
    }
    const int first = FrameOf(start);
    render->SetStartFrame(first);
    // The duration is rounded on its own, so a caption's length in frames does not depend on where
    // it starts.
    render->SetEndFrame(first + FrameOf(duration));
    if (effect) {
        effect->Detach();
        effect->SetFrameSize(m_width, m_height);
    }
    render->SetEffect(effect, effectLength);

    // The plain pointer is taken here because render is empty after the move into the list.
    CTxtRender* added = render.get();
    auto at = m_captions.end();
    if (m_selected) {
        m_selected->SetEditMode(false);
        at = std::next(m_captions.begin(), GetSelectedIndex() + 1);
    }
    m_captions.insert(at, std::move(render));
    m_selected = added;
    if (m_albumMode)
        AddToIndex(added->GetStartFrame(), added->GetEndFrame(), added);
    Refresh();
    return added;
}

// Enters the caption for frames s to e - 1, keeping the intervals sorted and disjoint. With
// [0,100) holding A, adding B for 50 to 150 gives [0,50) A, [50,100) A and B, [100,150) B.
void CTxtTracks::AddToIndex(int s, int e, CTxtRender* caption)
{
    if (e <= s)
        return;
    // The search starts at the interval used last, which is near when captions arrive in time
    // order. It steps back until an interval starts at or before s, then skips those that end by
    // s.
    auto it = m_last == m_index.end() ? m_index.begin() : m_last;
    while (it != m_index.begin() && it->start > s)
        --it;
    while (it != m_index.end() && it->end <= s)
        ++it;
    int at = s;
    while (at < e) {
        if (it == m_index.end() || at < it->start) {
            // A gap: a new interval up to the next one's start or the range's end.
            const int gapEnd = it == m_index.end() ? e : std::min(e, it->start);
            it = m_index.insert(it, Interval{at, gapEnd, {caption}});
            m_last = it;
            at = gapEnd;
            ++it;
            continue;
        }
        // The range begins inside this interval: the part before it is split off with the old
        // captions. List iterators survive insertions, so it and m_last stay valid.
        if (it->start < at) {
            m_index.insert(it, Interval{it->start, at, it->captions});
            it->start = at;
        }
        // The range ends inside this interval: the rest is split off before the caption is added,
        // so it keeps only the old ones.
        if (e < it->end) {
            m_index.insert(std::next(it), Interval{e, it->end, it->captions});
            it->end = e;
        }
        it->captions.push_back(caption);
        m_last = it;
        at = it->end;
        ++it;
    }
}

std::vector<CTxtRender*> CTxtTracks::FindCaptions(int frame)
{
    if (!m_albumMode) {
        std::vector<CTxtRender*> all;
        all.reserve(m_captions.size());
        for (const auto& c : m_captions)
            all.push_back(c.get());
        return all;
    }
    if (m_index.empty())
        return {};
    // Walks from the last hit, so consecutive frames take few steps; a jump walks the intervals
    // between.
    auto it = m_last == m_index.end() ? m_index.begin() : m_last;
    while (it != m_index.begin() && frame < it->start)
        --it;
    while (it != m_index.end() && frame >= it->end)
        ++it;
    if (it == m_index.end()) {
        // Past the last interval the position stays on it, since end() would send the next search
        // back to the beginning.
        m_last = std::prev(m_index.end());
        return {};
    }
    m_last = it;
    // The walk stopped at the interval after a gap, and the frame lies in the gap.
    if (frame < it->start)
        return {};
    return it->captions;
}

void CTxtTracks::OnTimerEvent()
{
    if (!GetEvent())
        return;
    const int frame = LayerFrame();
    PixelRect* dirty = nullptr;
    CBmpView* back = m_target->GetBack(&dirty);
    if (!back)
        return;
    // Only what this buffer showed last needs clearing; a buffer never drawn by us is cleared whole.
    const int index = m_target->Lock() ? m_target->Lock()->BackIndex() : 0;
    // A set bit means this buffer's content is unknown. The bit is dropped only after a successful
    // fill, so a failed one is tried again.
    if (m_unknown & (1u << index)) {
        if (!back->Fill(0))
            return;
        m_unknown &= ~(1u << index);
    } else if (!dirty->IsEmpty() && !back->Fill(0, dirty)) {
        return;
    }
    PixelRect drawn;
    auto add = [&drawn](const PixelRect& r) { drawn = UniteRects(drawn, r); };
    CTxtRender* editing = nullptr;
    bool ok = true;
    const std::vector<CTxtRender*> candidates = FindCaptions(frame);
    // Captions off the screen give their layers back.
    std::vector<CTxtRender*> shown;
    for (CTxtRender* caption : candidates) {
        // A caption being edited counts as shown at any frame, so it keeps its layer outside its
        // range.
        if (caption->IsEditMode() || caption->InRange(frame))
            shown.push_back(caption);
    }
    for (CTxtRender* caption : m_live) {
        if (std::find(shown.begin(), shown.end(), caption) == shown.end())
            caption->ReleaseLayer();
    }
    m_live = shown;
    for (CTxtRender* caption : candidates) {
        // The edited caption is held back and drawn last, on top of the others.
        if (caption->IsEditMode()) {
            editing = caption;
            continue;
        }
        ok = caption->Draw(frame, *back) != 0;
        // The rectangle is added even when drawing failed, so the next clearing of this buffer
        // covers partial output too.
        add(caption->GetDrawnRect());
        if (!ok)
            break;
    }
    if (ok && editing) {
        ok = editing->Draw(frame, *back) != 0;
        add(editing->GetDrawnRect());
    }
    *dirty = drawn;
    if (ok)
        m_target->Publish();
}

CTxtRender* CTxtTracks::SelectText(int i)
{
    if (m_selected)
        m_selected->SetEditMode(false);
    // Other values go through GetText, which gives null outside the list, so -2 clears the
    // selection.
    if (i == -1)
        m_selected = m_captions.empty() ? nullptr : m_captions.back().get();
    else
        m_selected = GetText(i);
    Refresh();
    return m_selected;
}

bool CTxtTracks::SetTextStyle(const CStyledString& style)
{
    if (!m_selected)
        return false;
    const bool ok = m_selected->SetText(style);
    Refresh();
    return ok;
}

bool CTxtTracks::SetTextPos(double x, double y)
{
    if (!m_selected)
        return false;
    m_selected->SetPosition(x, y);
    Refresh();
    return true;
}

bool CTxtTracks::SetTextTimes(double start, double duration)
{
    // The album index was built from the old range and is not rebuilt here, hence slide mode only.
    if (m_albumMode || !m_selected)
        return false;
    const int first = FrameOf(start);
    m_selected->SetStartFrame(first);
    m_selected->SetEndFrame(first + FrameOf(duration));
    if (IEffectText* effect = m_selected->GetEffect())
        effect->SetFrameCount(m_selected->GetEndFrame() - m_selected->GetStartFrame());
    Refresh();
    return true;
}

bool CTxtTracks::SetTextEffect(IEffectText* effect, double effectLength)
{
    if (!m_selected)
        return false;
    if (effect) {
        effect->Detach();
        effect->SetFrameSize(m_width, m_height);
    }
    m_selected->SetEffect(effect, effectLength);
    Refresh();
    return true;
}

bool CTxtTracks::SetEditMode(bool on)
{
    if (!m_selected)
        return false;
    m_selected->SetEditMode(on);
    Refresh();
    return true;
}

bool CTxtTracks::ReorderTexts(const int* indices, int count)
{
    if (m_albumMode || !indices || count != GetCount())
        return false;
    // Only a permutation: a caption listed twice would be owned twice.
    std::vector<bool> taken(static_cast<size_t>(count), false);
    // All indices are checked before anything moves, so a refusal leaves the list intact. With A,
    // B, C the indices 2, 0, 1 give C, A, B.
    for (int k = 0; k < count; ++k) {
        const int i = indices[k];
        if (i < 0 || i >= count || taken[static_cast<size_t>(i)])
            return false;
        taken[static_cast<size_t>(i)] = true;
    }
    std::vector<std::unique_ptr<CTxtRender>> reordered;
    reordered.reserve(m_captions.size());
    for (int k = 0; k < count; ++k)
        reordered.push_back(std::move(m_captions[static_cast<size_t>(indices[k])]));
    m_captions = std::move(reordered);
    if (m_selected)
        m_selected->SetEditMode(false);
    m_selected = nullptr;
    Refresh();
    return true;
}

bool CTxtTracks::RemoveText()
{
    if (m_albumMode || !m_selected)
        return false;
    const int i = GetSelectedIndex();
    // The next frame would call ReleaseLayer through this pointer, so it goes before the caption
    // does.
    m_live.erase(std::remove(m_live.begin(), m_live.end(), m_selected), m_live.end());
    m_captions.erase(m_captions.begin() + i);
    // After the erase, index i is the following caption; if the last one was removed, GetText
    // gives null and nothing is selected.
    m_selected = GetText(i);
    Refresh();
    return true;
}

void CTxtTracks::Clear()
{
    if (CTimerBase::CTimerEvent* event = GetEvent())
        event->Stop();
    m_index.clear();
    // Clearing the list invalidated the iterator, so it is set to the end again.
    m_last = m_index.end();
    m_selected = nullptr;
    m_live.clear();
    m_captions.clear();
}
