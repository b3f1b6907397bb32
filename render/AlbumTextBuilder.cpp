/*
 * Pairs the captions held by the tracks with the effect instances they draw with, in a map keyed
 * by the caption's pointer. An effect is cloned from the manager's prototype, its text interface
 * is handed to the tracks as a raw pointer, and the clone is then stored in the map. Removal runs
 * the other way: the tracks let go first, so no caption is left pointing at a destroyed instance.
 */
#include "render/AlbumTextBuilder.h"

#include "core/Slide.h"
#include "core/TextCaption.h"

CAlbumTextBuilder::CAlbumTextBuilder(CTripleBuf* target, double pixelAspect, CTimerBase* clock, bool albumMode)
    : m_effects(std::make_unique<CEffectMgr>())
    , m_tracks(std::make_unique<CTxtTracks>(target, pixelAspect, clock, albumMode))
{
}

CAlbumTextBuilder::~CAlbumTextBuilder()
{
    Clear();
    // The tracks go before the effect instances they draw with.
    m_tracks.reset();
    m_effectOf.clear();
}

EffectClone CAlbumTextBuilder::MakeEffect(const QString& name)
{
    if (name.isEmpty())
        return nullptr;
    CEffect* prototype = m_effects->FindEffect(kEffectText, name, true);
    return EffectClone(prototype ? prototype->Clone() : nullptr);
}

bool CAlbumTextBuilder::AddText(const CStyledString& style, double x, double y, double start, double length,
                                double effectLength, const QString& effectName)
{
    EffectClone clone = MakeEffect(effectName);
    IEffectText* effect = clone ? clone->GetTextEffect() : nullptr;
    CTxtRender* caption = m_tracks->AddText(style, x, y, start, length, effectLength, effect);
    if (!caption)
        return false;
    // Stored even when the clone is null. When the tracks refuse the caption, the clone is
    // destroyed on the return above.
    m_effectOf[caption] = std::move(clone);
    return true;
}

int CAlbumTextBuilder::AddSlideCaptions(CSlide* slide, double t)
{
    int result = 1;
    if (!slide)
        return result;
    for (const auto& caption : slide->GetCaptions()) {
        double x = 0.0;
        double y = 0.0;
        double start = 0.0;
        double length = 0.0;
        double effectLength = 0.0;
        caption->GetPosition(&x, &y);
        caption->GetTimes(&start, &length);
        const QString name = caption->GetEffect(&effectLength);
        CStyledString text(caption->GetStyledText());
        slide->GetInfoText(text);
        // Only the start moves: a caption at 1.5 s in a slide placed at t = 10 starts at 11.5.
        result = AddText(text, x, y, start + t, length, effectLength, name) ? 1 : 0;
    }
    return result;
}

bool CAlbumTextBuilder::SetTextEffect(const QString& effectName, double effectLength)
{
    EffectClone clone = MakeEffect(effectName);
    const CTxtRender* selected = m_tracks->GetSelectedText();
    // The tracks switch to the new effect, or to none, before the map drops the old instance.
    if (!m_tracks->SetTextEffect(clone ? clone->GetTextEffect() : nullptr, effectLength))
        return false; // the new instance goes with clone
    m_effectOf[selected] = std::move(clone); // releases the previous instance
    return true;
}

bool CAlbumTextBuilder::RemoveText()
{
    // Taken while the caption is still selected; after the removal the pointer serves only as a
    // map key and is not dereferenced.
    const CTxtRender* selected = m_tracks->GetSelectedText();
    if (!m_tracks->RemoveText())
        return false;
    m_effectOf.erase(selected);
    return true;
}

void CAlbumTextBuilder::Clear()
{
    m_tracks->Clear();
    m_effectOf.clear();
}

CEffect* CAlbumTextBuilder::GetEffectOf(const CTxtRender* caption) const
{
    auto it = m_effectOf.find(caption);
    return it == m_effectOf.end() ? nullptr : it->second.get();
}
