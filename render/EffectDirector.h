#pragma once
// The transition preview: two slides in a loop (picture, transition into the other slide,
// picture, transition back) with one transition effect chosen by the caller. The slides are
// copies of two consecutive slides of an album, or built-in placeholder slides. Each slide is
// rendered by a render model on the caller's clock; the director picks the slide's picture or
// the effect's output for the clock's current frame.
//
// With P picture frames and F effect frames a cycle is P + F frames; the clock's count is two
// cycles and it loops: phases 0 (first slide), 1 (into the second), 2 (second slide), 3 (back).
//
// Threads: every operation runs on the thread that owns the preview; callers stop the clock
// around SetSlides and SetDurations.

#include "core/EffectMgr.h"
#include "media/FrameBuffers.h"
#include "render/AlbumDirector.h"
#include "render/FrameClock.h"
#include "render/RenderModelBuilder.h"

#include <QByteArray>

#include <array>
#include <memory>

class CAlbum;
class CSlide;

class CEffectDirector {
public:
    // Pictures of the language pack that stand in for missing slides.
    static constexpr int kFirstPlaceholder = 207;
    static constexpr int kSecondPlaceholder = 208;
    static constexpr int kNoMainItem = 222;

    CEffectDirector(int width, int height, CTimerBase* clock);
    // The effect instance is the caller's and stays.
    ~CEffectDirector();
    CEffectDirector(const CEffectDirector&) = delete;
    CEffectDirector& operator=(const CEffectDirector&) = delete;

    // Copies of up to two slides from the first one (negative: the album's first slide);
    // placeholders for the rest. Then SetDurations(2, 2). Returns 1.
    int SetSlides(const CAlbum* album, int first);
    // Not owned; null for none. Returns 1.
    int SetEffect(CEffect* effect);
    // Seconds of the pictures and of the effect; the slides load again.
    void SetDurations(double pictureSeconds, double effectSeconds);
    // A pan-and-zoom preset on both slides (a user slide showing a video keeps mode 0).
    bool ApplyPanZoomPreset(int mode);
    // The frame of the clock's current frame; null when a duration is 0.
    CBmpView* RenderFrame();

    void GetFrameSize(int* width, int* height) const;
    CEffect* GetEffect() const { return m_effect; }
    // How many of the two slides are placeholders (0, 1 or 2).
    int CountPlaceholders() const;
    // The slide shown as slide i (a user copy or a placeholder).
    CSlide* GetSlide(int i) const;
    int GetPictureFrames() const { return m_pictureFrames; }
    int GetEffectFrames() const { return m_effectFrames; }

private:
    struct Side {
        std::unique_ptr<CSlide> placeholder;
        std::unique_ptr<CSlide> user;
        int bitmap = 0;       // language-pack picture shown instead of the slide's media
        QByteArray picture;   // that picture's bytes
        CTripleBufLock lock;
        CVexaBlock pixels[3];
        CBmpView views[3];
        CTripleBuf buffer;
        std::unique_ptr<CAlbumDirector::CEffectSrc> source;
        std::unique_ptr<CRenderModelBuilder> model;
    };

    bool LoadSide(Side& side);
    bool UpdatePhase(int frame);
    int FramesOf(double seconds) const;

    int m_width;
    int m_height;
    int m_outStride = 0;
    CTimerBase* m_clock;
    double m_pictureSeconds = 2.0;
    double m_effectSeconds = 2.0;
    std::array<std::unique_ptr<Side>, 2> m_sides;
    CEffect* m_effect = nullptr;
    CVexaBlock m_outPixels;
    CBmpView m_outView;
    int m_pictureFrames = 0;
    int m_effectFrames = 0;
    int m_phase = 4; // none yet
    int m_phaseStart = 0;
};
