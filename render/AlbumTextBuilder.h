#pragma once
// The caption layer of a rendering run: caption tracks drawn into a triple buffer on a
// frame-clock event, and the text-effect instances they use, cloned from an effect manager
// of its own. The album director fills it with every caption of an album at its place on
// the timeline (album mode); the caption editor's preview edits one slide's captions.

#include "core/EffectMgr.h"
#include "render/TxtTracks.h"

#include <QString>

#include <map>
#include <memory>

class CSlide;

class CAlbumTextBuilder {
public:
    CAlbumTextBuilder(CTripleBuf* target, double pixelAspect, CTimerBase* clock, bool albumMode);
    ~CAlbumTextBuilder();
    CAlbumTextBuilder(const CAlbumTextBuilder&) = delete;
    CAlbumTextBuilder& operator=(const CAlbumTextBuilder&) = delete;

    // A caption at (x, y) (frame fractions from the centre), from start for length seconds,
    // with the named text effect (none for an empty or unknown name). True when added.
    bool AddText(const CStyledString& style, double x, double y, double start, double length, double effectLength,
                 const QString& effectName);
    // Every caption of the slide, its slide information filled in, offset by t seconds. The
    // last AddText result; 1 for a null slide or one without captions.
    int AddSlideCaptions(CSlide* slide, double t);
    // The selected caption (slide mode); its effect instance goes with it.
    bool RemoveText();
    void Clear();

    bool Start(int startFrame) { return m_tracks->Start(startFrame); }
    bool Stop() { return m_tracks->Stop(); }
    bool ReorderTexts(const int* order, int count) { return m_tracks->ReorderTexts(order, count); }
    // -1 the last, -2 none; true when a caption is selected.
    bool SelectText(int i) { return m_tracks->SelectText(i) != nullptr; }
    int GetSelectedIndex() const { return m_tracks->GetSelectedIndex(); }
    bool SetTextStyle(const CStyledString& style) { return m_tracks->SetTextStyle(style); }
    bool SetTextPos(double x, double y) { return m_tracks->SetTextPos(x, y); }
    bool SetTextTimes(double start, double length) { return m_tracks->SetTextTimes(start, length); }
    // On: the selected caption shows still, without its text effect.
    bool SetEditMode(bool on) { return m_tracks->SetEditMode(on); }
    // The selected caption gets the named effect; false without a selection.
    bool SetTextEffect(const QString& effectName, double effectLength);

    CTxtTracks& GetTracks() { return *m_tracks; }
    // The instance a caption uses, or null.
    CEffect* GetEffectOf(const CTxtRender* caption) const;

private:
    EffectClone MakeEffect(const QString& name);

    std::unique_ptr<CEffectMgr> m_effects;
    std::unique_ptr<CTxtTracks> m_tracks;
    std::map<const CTxtRender*, EffectClone> m_effectOf;
};
