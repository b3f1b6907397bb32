#pragma once
// The music clip trim dialog: which part of a music file plays and whether it fades in and
// out, chosen on the file's waveform while listening. It edits its own copy of the file;
// the caller reads the result after OK (GetTrim, GetFades) and applies it itself.
//
// The silence threshold dialog: the "AudioTrim" setting (the level below which leading
// and trailing sound counts as silence) as a whole percentage from 1 to 20.
#include "core/MusicFile.h"
#include "editors/CtrlAudioBtn.h"
#include "util/Progress.h"

#include <QDialog>

class CCtrlAudio;
class CCtrlBtnMac;
class CCtrlCheckBoxMac;
class CCtrlEditNumeric;
class CCtrlEditTime;
class CCtrlLabel;
class CCtrlProgMac;
class QScrollBar;

class CDlgAudioTrim : public QDialog, public IProgress, public IAudioBtnOwner {
    Q_OBJECT
public:
    enum ControlId {
        kIdWaveform = 4096,
        kIdScroll = 4097,
        kIdProgress = 4098,
        kIdZoomIn = 4099,
        kIdZoomOut = 4100,
        kIdPlay = 4101,
        kIdUseSelection = 4102,
        kIdStart = 4103,
        kIdEnd = 4104,
        kIdFadeIn = 4105,
        kIdFadeOut = 4106,
    };
    // Owner messages of the play button.
    static constexpr unsigned kMsgPlayPosition = 1034;
    static constexpr unsigned kMsgPlayStopped = 1035;
    static constexpr int kLoadDelayMs = 100;

    explicit CDlgAudioTrim(QWidget* parent = nullptr);
    ~CDlgAudioTrim() override;

    // Copies the file into the dialog; call before running it.
    void SetMusicFile(const CMusicFile* music);
    // The edited copy's start and play length (0: to the end of the file), in seconds.
    void GetTrim(double* start, double* length) const;
    void GetFades(double* fadeIn, double* fadeOut) const;

    // IProgress: the waveform's loading; keeps the dialog alive and answers a cancel.
    int Progress(int percent) override;
    // IAudioBtnOwner: the play line follows the button.
    qint64 OnAudioBtnMessage(unsigned message, qint64 wParam, qint64 lParam) override;

    bool IsLoading() const { return m_loading; }
    const CMusicFile& GetMusicFile() const { return m_music; }
    CCtrlAudio& Waveform() const { return *m_wave; }
    QScrollBar& ScrollBar() const { return *m_scroll; }
    CCtrlEditTime& StartEdit() const { return *m_startEdit; }
    CCtrlEditTime& EndEdit() const { return *m_endEdit; }
    CCtrlCheckBoxMac& FadeInBox() const { return *m_fadeIn; }
    CCtrlCheckBoxMac& FadeOutBox() const { return *m_fadeOut; }
    CCtrlAudioBtn& PlayButton() const { return *m_play; }

    // The commands of the buttons and the edits' commits (Enter or focus loss).
    void OnZoom(bool in);
    void OnUseSelection();
    void OnFade(bool fadeIn);
    void OnStartCommitted();
    void OnEndCommitted();

public slots:
    void reject() override;

protected:
    void showEvent(QShowEvent* event) override;
    void resizeEvent(QResizeEvent* event) override;
    void closeEvent(QCloseEvent* event) override;

private:
    void Layout();
    void Load();
    void SetLoading(bool loading);
    void SetUpScrollBar();
    void OnAutoScroll(int code);
    double ClipDuration() const;
    double StoredEnd() const;
    void ShowTimes(double start, double end);

    CMusicFile m_music;
    bool m_loading = false;
    bool m_cancel = false;
    bool m_loadStarted = false;
    bool m_quit = false;
    CCtrlAudio* m_wave;
    QScrollBar* m_scroll;
    CCtrlBtnMac* m_ok;
    CCtrlBtnMac* m_cancelButton;
    CCtrlBtnMac* m_zoomIn;
    CCtrlBtnMac* m_zoomOut;
    CCtrlBtnMac* m_useSelection;
    CCtrlAudioBtn* m_play;
    CCtrlLabel* m_startLabel;
    CCtrlLabel* m_endLabel;
    CCtrlEditTime* m_startEdit;
    CCtrlEditTime* m_endEdit;
    CCtrlCheckBoxMac* m_fadeIn;
    CCtrlCheckBoxMac* m_fadeOut;
    CCtrlProgMac* m_progress;
};

class CDlgAudioTrimSet : public QDialog {
    Q_OBJECT
public:
    static constexpr int kIdPercent = 4096;
    static constexpr int kMinPercent = 1;
    static constexpr int kMaxPercent = 20;

    explicit CDlgAudioTrimSet(QWidget* parent = nullptr);

    CCtrlEditNumeric& PercentEdit() const { return *m_percent; }

public slots:
    // Stores the percentage as "AudioTrim", then closes; refuses one outside 1 to 20.
    void accept() override;

private:
    CCtrlLabel* m_label;
    CCtrlEditNumeric* m_percent;
    CCtrlBtnMac* m_ok;
    CCtrlBtnMac* m_cancel;
};
