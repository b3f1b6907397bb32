#pragma once
// The transition preview: two slides in a silent loop of picture, transition, picture and
// transition back (8 seconds by default), rendered by an effect director on the position
// clock. Without an effect it shows a note on white instead of playing. It starts again by
// itself after a modal dialog when it is visible.

#include "editors/CtrlPreview.h"

#include <memory>

class CAlbum;
class CEffect;
class CEffectDirector;

class CCtrlPreviewEffect : public CCtrlPreview {
    Q_OBJECT
public:
    static constexpr unsigned kTextNoEffect = 10080;
    static constexpr int kMinFrameSide = 10;
    static constexpr double kLoopSeconds = 8.0;

    explicit CCtrlPreviewEffect(QWidget* parent = nullptr);
    ~CCtrlPreviewEffect() override;

    // Two consecutive slides of the album from slide first (negative or no album: the first
    // ones; placeholders where slides are missing), then frame 0 of the loop.
    bool SetSlides(const CAlbum* album, int first);
    // Seconds of each picture and each transition.
    void SetDurations(double pictureSeconds, double transitionSeconds);
    // The effect is not owned (null: none, the note shows); mode is the pan-and-zoom preset of
    // both slides.
    bool SetEffect(CEffect* effect, int panZoomMode);
    // How many of the two slides are placeholders.
    int GetMissingSlideCount() const;

    // Only with an effect.
    bool Play() override;
    bool IsAutoResume() const override { return true; }
    CEffectDirector* GetDirector() const { return m_director.get(); }

protected:
    CBmpView* GetFrame(bool wait) override;
    QSize GetFrameSize() const override;
    void Resize(const QSize& size) override;
    void paintEvent(QPaintEvent* event) override;

private:
    // A director at the client size (rebuilt when the size changed); under the renderer lock.
    void EnsureDirector();
    void DropDirector();

    std::unique_ptr<CEffectDirector> m_director;
};
