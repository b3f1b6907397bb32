#pragma once
// The live preview of one slide while it is edited: the slide plays with its sound, seeks,
// and shows every edit at once. Two layers are rendered on the position clock, each into a
// triple buffer of its own: the pictures (render model builder: background, pictures and
// videos with crop, orientation, adjustments and pan-and-zoom) and the captions (caption
// builder with the text effects). The frame has a fixed size chosen by the owner.
//
// Composition (captions over pictures, then the TV-safe frame when on) takes each layer's
// newest finished frame without waiting; it runs on the redraw clock's worker while playing
// and on the GUI thread after each edit, always under the preview's renderer lock, so the
// two never compose at once. The GUI thread alone paints.
//
// Posted to the owner (the parent when none is set):
//   state message (1, 0) playing; (2, 0) stopped (also from the pause task around modal
//   dialogs); (3, float bits of the fraction) a seek with notification;
//   drag message (1, dx low 16 bits, dy high 16 bits, both signed, upward positive) for
//   every mouse move with the button held while drag reports are on and the preview stands;
//   position message (frame, frame count) on every new frame of the position clock.
//
// A main item whose media cannot be read shows as the placeholder picture and stays editable.
//
// Edits that change what the layers hold stop the position clock around the change; those
// that only move keyframes, crop, orientation or the caption selection run while it plays.

#include "core/MusicFile.h"
#include "editors/CtrlPreview.h"
#include "media/AudioFilters.h"
#include "media/AudioPlay.h"
#include "media/Vexa.h"

#include <QString>

#include <cstdint>
#include <memory>

class CAlbumItem;
class CAlbumTextBuilder;
class CRenderModelBuilder;
class CSlide;
class CStyledString;
struct CPZKeyframe;

class CCtrlSlidePreview : public CCtrlPreview {
    Q_OBJECT
public:
    // State message codes.
    static constexpr int kStatePlaying = 1;
    static constexpr int kStateStopped = 2;
    static constexpr int kStateSeek = 3;
    static constexpr int kDragMove = 1;
    // The sound player's messages to the preview's window (left to default handling).
    static constexpr int kMsgSoundPosition = 1034;
    static constexpr int kMsgSoundStarted = 1035;
    static constexpr int kMsgSoundStopped = 1036;
    // Frame sizes of the slide settings sheet for 4:3 and 16:9 productions.
    static constexpr int kNarrowWidth = 360;
    static constexpr int kWideWidth = 480;
    static constexpr int kFrameHeight = 270;

    // Every buffer has the frame size. The TV-safe frame is built from the "TVSafe" setting.
    CCtrlSlidePreview(int width, int height, QWidget* parent = nullptr);
    ~CCtrlSlidePreview() override;

    // Places the window at the frame size; the messages go to the owner (0: none).
    bool Create(QWidget* parent, const QPoint& topLeft, int id, unsigned positionMessage, unsigned stateMessage,
                unsigned dragMessage);
    QSize GetFrameSizeFixed() const { return {m_width, m_height}; }

    // Starts playing; true while playing. With notify the owner hears state 1.
    bool Play(bool notify);
    // Stops; with notify the owner hears state 2 (also when it was not playing).
    bool Stop(bool notify);
    // The pause task's stop (state 2 with notify).
    void Stop(bool notify, qint64 lParam) override;
    using CCtrlPreview::Play;
    // Seeks to frame trunc((count - 1) x fraction + 0.5); with notify the owner hears state 3.
    void Seek(double fraction, bool notify);
    void SetTVSafe(bool on);
    bool IsTVSafe() const { return m_tvSafe; }
    void SetDragMode(int mode) { m_dragMode = mode; }
    int GetDragMode() const { return m_dragMode; }

    // The slide (not owned; null: black); multi: every item a clip of its own, no sound and
    // no captions. False when something did not load (the preview stays usable).
    bool LoadSlide(CSlide* slide, bool multi);
    CSlide* GetSlide() const { return m_slide; }
    // Replaces the slide sound (null or empty: silence).
    void SetMusic(const CMusicFile* music);
    bool HasSound() const { return m_soundPresent; }

    // Edits. Each shows the change at once; the result is the builder's.
    bool AddItems(CAlbumItem* const* items, int count);
    bool RemoveClips(const int* indices, int count);
    void SetDuration(double seconds);
    bool SetBackgroundPicture(const QString& path, int fitMode);
    void SetBackgroundColor(std::uint32_t colorref);
    void SetFitMode(int mode);
    bool LoadItem(const CAlbumItem& item);
    // The selected clip's adjustments.
    int SetAdjust(bool autoLevels, double brightness, double contrast);
    int SetVideoRange(double inTime, double outTime, double outputStart, double outputDuration, bool loop,
                      bool hold);
    bool ApplyKeyframes();
    bool AddCaption(const CStyledString& style, double x, double y, double start, double duration,
                    double effectLength, const QString& effectName);
    bool SetCaptionOrder(const int* order, int count);
    bool SetCaptionStyle(const CStyledString& style);
    bool SetCaptionPos(double x, double y);
    bool SetCaptionTimes(double start, double duration);
    bool SetCaptionEffect(const QString& effectName, double effectLength);
    bool SetCaptionEditMode(bool on);
    bool DeleteCaption();
    // Live edits (the clock keeps going).
    int SetCrop(double x, double y, double width, double height);
    int SetOrientation(int rotation, bool mirrorLeftRight, bool mirrorTopBottom);
    int SetOrientationMode(int mode);
    bool SetKeyframe(int index, const CPZKeyframe& record);
    bool InsertKeyframe(int index, const CPZKeyframe& record);
    bool DeleteKeyframe(int index);
    bool SelectCaption(int index);
    // Plain queries.
    bool SelectClip(int index);
    int GetSelectedCaption() const;
    // False when the selected caption, as the preview draws it, is cut off at the frame's edges.
    bool SelectedCaptionFits() const;

    // The composed frame as it is now (GUI thread), top row first.
    QImage GrabFrame();
    CRenderModelBuilder& GetPictureBuilder() { return *m_pictures.builder; }
    CAlbumTextBuilder& GetCaptionBuilder() { return *m_captions.builder; }

    // The TV-safe bands of a frame at a "TVSafe" percentage: (left/right, top/bottom) widths.
    static QSize TVSafeBands(int width, int height, int percent);

protected:
    CBmpView* GetFrame(bool wait) override;
    QSize GetFrameSize() const override { return {m_width, m_height}; }
    void Resize(const QSize&) override {}
    void OnCreate() override;

    void mousePressEvent(QMouseEvent* event) override;
    void mouseMoveEvent(QMouseEvent* event) override;
    void mouseReleaseEvent(QMouseEvent* event) override;

private:
    struct Layer {
        CVexaBlock pixels[3];
        CBmpView views[3];
        CTripleBufLock lock;
        CTripleBuf buffer;
    };
    struct PictureLayer : Layer {
        std::unique_ptr<CRenderModelBuilder> builder;
    };
    struct CaptionLayer : Layer {
        std::unique_ptr<CAlbumTextBuilder> builder;
    };

    void InitLayer(Layer& layer);
    void BuildOverlay();
    // Runs an edit with the position clock stopped around it (while playing), then shows.
    template <class Edit>
    auto Paused(Edit&& edit);
    template <class Edit>
    auto Live(Edit&& edit);
    void Compose();
    void PostToOwner(unsigned message, qint64 wParam, qint64 lParam);
    void OpenSound(bool needWindow);
    void AddStandIn(const CAlbumItem& item);
    void FillCaptionInfo(CStyledString& style) const;
    void DragStep(const QPoint& point);

    const int m_width;
    const int m_height;
    CSlide* m_slide = nullptr;
    CVexaBlock m_outPixels;
    CBmpView m_output;
    CVexaBlock m_overlayPixels;
    CBmpView m_overlay;
    PictureLayer m_pictures;
    CaptionLayer m_captions;
    std::unique_ptr<CDirectSound> m_sound;
    std::unique_ptr<CAudioPlay2> m_player;
    CAudioCrop m_crop;
    CMusicFile m_slideSound;
    bool m_soundPresent = false;
    unsigned m_stateMessage = 0;
    unsigned m_dragMessage = 0;
    bool m_tvSafe = false;
    int m_dragMode = 0;
    bool m_dragging = false;
    QPoint m_lastDrag;
};
