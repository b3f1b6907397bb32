/*
 * Keeps three views of a slide's keyframes in step: the editor, the timeline's markers and the
 * preview. Edits made in the editor come back as messages and OnEditor carries them to the other
 * two. Timeline and preview gestures arrive from the main page through SelectKeyframe,
 * SetKeyframeTime and MoveCurrentKeyframe. Marker and keyframe indexes must agree throughout,
 * which RebuildMarkers restores whenever keyframes are added, removed or replaced.
 */
#include "dialogs/DlgPicConfPanZoom.h"

#include "controls/CtrlLabel.h"
#include "core/Slide.h"
#include "dialogs/DlgPicConfTimeline.h"
#include "editors/CtrlPanZoom.h"
#include "editors/CtrlSlidePreview.h"
#include "util/FontMgr.h"
#include "util/UiText.h"

#include <QResizeEvent>
#include <QSignalBlocker>

namespace {

constexpr unsigned kTextTitle = 10224;
constexpr unsigned kTextNoItem = 10368;

} // namespace

CDlgPicConfPage_PanZoom::CDlgPicConfPage_PanZoom(QWidget* parent)
    : MessageHandler(parent)
{
    m_editor = new CCtrlPanZoom(kMsgEditor, this);
    m_editor->SetOwner(this);
    m_label = new CCtrlLabel(this);
    m_label->SetDlgCtrlID(4097);
    m_label->SetStyle(SS_CENTER | SS_CENTERIMAGE);
    m_label->SetBkColor(Qt::white);
    m_label->SetFont(GetFontMgr().GetFont(3, 8, false, false));
    m_label->SetText(LoadUiText(kTextNoItem));
    m_label->hide();
}

QString CDlgPicConfPage_PanZoom::GetTitle() const
{
    return LoadUiText(kTextTitle);
}

// Either the editor or the label is visible, depending on whether the slide has a main item. The
// result tells whether there is something to edit.
bool CDlgPicConfPage_PanZoom::IsPageShown()
{
    CSlide* slide = GetSlide();
    m_editor->SetSlide(slide);
    const CAlbumItem* item = slide ? slide->GetMainItem() : nullptr;
    if (!item) {
        m_editor->hide();
        m_label->show();
        return false;
    }
    m_label->hide();
    m_editor->show();
    m_editor->Reload();
    RebuildMarkers(item, true);
    if (Timeline()) {
        // The thumb returns to the start without valueChanged, so the main page does not treat it
        // as a step.
        const QSignalBlocker quiet(Timeline());
        Timeline()->setValue(0);
    }
    return true;
}

// A null slide means commit, and there is nothing to do for it here: MoveCurrentKeyframe, for one,
// writes straight into the record. For another slide, main items must exist on both sides, and the
// target's keyframes are replaced as a whole.
void CDlgPicConfPage_PanZoom::ApplyToSlide(CSlide* slide)
{
    const CSlide* own = GetSlide();
    if (!slide || !own)
        return;
    const CAlbumItem* source = own->GetMainItem();
    CAlbumItem* target = slide->GetMainItem();
    if (!source || !target)
        return;
    target->SetKeyframes(source->GetKeyframes());
    target->NotifyChanged();
}

// Looks at all items of the slide, not just the main one, and the limit itself does not count:
// with times 0, 0.5 and 1, a fraction of 0.5 gives true and 1 gives false. With stretched timing
// the answer is false whatever the times are.
bool CDlgPicConfPage_PanZoom::HasKeyframesBeyond(double fraction) const
{
    const CSlide* slide = GetSlide();
    if (!slide || m_editor->IsTimingStretched())
        return false;
    for (const auto& item : slide->GetItems())
        for (const auto& keyframe : item->GetKeyframes())
            if (keyframe->time > fraction)
                return true;
    return false;
}

void CDlgPicConfPage_PanZoom::OnDurationChanged(double oldSeconds, double newSeconds)
{
    // False from the editor ends the work here, leaving markers and preview as they are.
    if (!m_editor->RescaleKeyframes(oldSeconds, newSeconds))
        return;
    RebuildMarkers(m_editor->GetCurrentItem(), true);
    if (Preview())
        Preview()->ApplyKeyframes();
}

void CDlgPicConfPage_PanZoom::SelectKeyframe(int index)
{
    m_editor->SelectKeyframe(index);
}

bool CDlgPicConfPage_PanZoom::SetKeyframeTime(int index, double fraction, bool store)
{
    return m_editor->SetKeyframeTime(index, fraction, store);
}

const CPZKeyframe* CDlgPicConfPage_PanZoom::GetKeyframe(int index) const
{
    const CAlbumItem* item = m_editor->GetCurrentItem();
    return item ? item->GetKeyframe(index) : nullptr;
}

// The record is changed in place, then editor and preview are told. With x at 0.25 and dx at 0.1,
// a relative move gives 0.35 and an absolute one 0.1. Returns false when no keyframe is current.
bool CDlgPicConfPage_PanZoom::MoveCurrentKeyframe(double dx, double dy, bool relative)
{
    CPZKeyframe* record = nullptr;
    const int index = m_editor->GetCurrentKeyframe(&record);
    if (!record)
        return false;
    record->x = relative ? record->x + dx : dx;
    record->y = relative ? record->y + dy : dy;
    m_editor->RefreshCurrentKeyframe();
    if (Preview())
        Preview()->SetKeyframe(index, *record);
    return true;
}

// Markers are added in keyframe order after clearing, so marker 2 stands for keyframe 2; the main
// page passes marker indexes straight on as keyframe indexes. The selection falls back to the
// first marker.
void CDlgPicConfPage_PanZoom::RebuildMarkers(const CAlbumItem* item, bool notify)
{
    CDlgPicConfTimeline* timeline = Timeline();
    if (!timeline || !item)
        return;
    timeline->RemoveAllMarkers();
    for (const auto& keyframe : item->GetKeyframes())
        timeline->AddMarker(timeline->FractionToPos(keyframe->time));
    timeline->SetSelectedMarker(0, notify);
    timeline->update();
}

// Halts the preview at the keyframe's time and moves the thumb there with signals blocked, so the
// move does not come back as a seek.
void CDlgPicConfPage_PanZoom::ShowInPreview(const CPZKeyframe& keyframe)
{
    if (CCtrlSlidePreview* preview = Preview()) {
        preview->Stop(true);
        preview->Seek(keyframe.time, false);
    }
    if (CDlgPicConfTimeline* timeline = Timeline()) {
        const QSignalBlocker quiet(timeline);
        timeline->setValue(timeline->FractionToPos(keyframe.time));
    }
}

// Returns -1 for codes above kReplaced and 0 for the rest. The item, preview and timeline may each
// be missing, so the steps that use them check first.
int CDlgPicConfPage_PanZoom::OnEditor(int code, int index)
{
    if (code > CCtrlPanZoom::kReplaced)
        return -1;
    const CAlbumItem* item = m_editor->GetCurrentItem();
    CCtrlSlidePreview* preview = Preview();
    CDlgPicConfTimeline* timeline = Timeline();
    switch (code) {
    case CCtrlPanZoom::kInserted:
        RebuildMarkers(item, false);
        // The index names the keyframe before the new one: after an insertion behind keyframe 1
        // the new record is number 2, while the preview is given 1.
        if (const CPZKeyframe* added = GetKeyframe(index + 1); added && preview) {
            ShowInPreview(*added);
            preview->InsertKeyframe(index, *added);
        }
        break;
    case CCtrlPanZoom::kDeleted:
        RebuildMarkers(item, false);
        // The list has already closed the gap, so the index now finds the follower: with 0, 1 and
        // 2, deleting 1 shows the former 2. The preview still removes its entry by the same index.
        if (const CPZKeyframe* now = GetKeyframe(index); now && preview) {
            ShowInPreview(*now);
            preview->DeleteKeyframe(index);
        }
        break;
    // A new time moves the marker as well, then falls through because the preview needs the
    // changed record too.
    case CCtrlPanZoom::kTimeMoved:
        if (const CPZKeyframe* moved = GetKeyframe(index); moved && timeline) {
            timeline->SetMarker(index, timeline->FractionToPos(moved->time));
            timeline->update();
        }
        [[fallthrough]];
    case CCtrlPanZoom::kChanging:
    case CCtrlPanZoom::kChanged:
        if (const CPZKeyframe* changed = GetKeyframe(index); changed && preview) {
            ShowInPreview(*changed);
            preview->SetKeyframe(index, *changed);
        }
        break;
    case CCtrlPanZoom::kCurrentChanged:
        if (timeline) {
            timeline->SetSelectedMarker(index, true);
            timeline->update();
        }
        break;
    case CCtrlPanZoom::kReplaced:
        // The whole set may differ, so the markers are rebuilt and the preview takes all keyframes
        // anew instead of a single record.
        RebuildMarkers(item, true);
        if (preview)
            preview->ApplyKeyframes();
        break;
    default:
        break;
    }
    return 0;
}

void CDlgPicConfPage_PanZoom::OnMessage(const platform::MessageEvent& m)
{
    if (m.Message() == kMsgEditor)
        OnEditor(static_cast<int>(m.WParam()), static_cast<int>(m.LParam()));
}

void CDlgPicConfPage_PanZoom::resizeEvent(QResizeEvent* event)
{
    CDlgPicConfPage_subpg::resizeEvent(event);
    // Editor and label share the full area; IsPageShown decides which of them is seen.
    m_editor->setGeometry(rect());
    m_label->setGeometry(rect());
}
