#pragma once
// The music side bar: the current album's background music as a list of tracks and
// silences, its fade-in, fade-out and loop switches and its volume; it trims tracks, cuts
// their silence, copies the music to every album and fits slide durations to the music.
//
// The list shows copies of the album's music files, those that cannot be read now too
// (greyed); every change is written back at once by replacing the album's music list with
// copies of the rows ("apply"), which tells the album's parent, so the document marks
// itself modified and takes one undo step per change (a volume drag is one change, when it
// ends).
#include "controls/CtrlBtnMenu.h"
#include "core/MusicFile.h"
#include "editors/CtrlAudioBtn.h"
#include "platform/PostMessage.h"

#include <QTableWidget>
#include <QWidget>

#include <memory>
#include <vector>

class CAlbum;
class CCtrlCheckBoxMac;
class CCtrlLabel;
class CCtrlSliderMac;
class CSlide;

// The slide list the fit commands work on: the main panel's current list, in list order
// with its selection.
class IMusicSlideList {
public:
    virtual ~IMusicSlideList() = default;
    virtual std::vector<CSlide*> GetSlides() = 0;
    virtual bool IsSelected(int index) = 0;
    // The list's own end transition; false when the list has none (the album's counts).
    virtual bool GetEndTransition(QString* name, double* seconds) = 0;
    virtual bool SetEndTransition(const QString& name, double seconds) = 0;
    // The slides' durations changed: reports them (one change of the document) and shows
    // them again.
    virtual void SlidesChanged() = 0;
};

// Tells the user that the music file was not added, and why: it is not there, or it does
// not play as sound.
void TellMusicNotAdded(QWidget* parent, const CMusicFile& music);

class CBarMusic : public platform::MessageHandler<QWidget>, public IAudioBtnOwner {
public:
    enum ControlId {
        kIdList = 4208,
        kIdTitle = 4209,
        kIdMusicLength = 4210,
        kIdAlbumLength = 4211,
        kIdPlay = 4212,
        kIdAdd = 4213,
        kIdRemove = 4214,
        kIdCopyToAll = 4215,
        kIdTools = 4216,
        kIdFadeIn = 4217,
        kIdFadeInLabel = 4218,
        kIdFadeOut = 4219,
        kIdFadeOutLabel = 4220,
        kIdLoop = 4221,
        kIdVolumeLabel = 4222,
        kIdVolume = 4223,
    };
    enum Command {
        kCmdInsertSilence = 32816,
        kCmdFitAlbum = 32818,
        kCmdFitSelected = 32819,
        kCmdStartAtSlide = 32820,
        kCmdCutSilence = 32821,
        kCmdTrim = 32822,
        kCmdThreshold = 32976,
    };
    // View hints.
    static constexpr int kHintAll = 0;
    static constexpr int kHintNewAlbum = 8448;
    static constexpr int kHintAlbumName = 8449;
    static constexpr int kHintLengths = 8450;
    static constexpr int kHintRefresh = 8451;
    static constexpr int kMenuTools = 146;
    // Owner messages of the play button.
    static constexpr unsigned kMsgPlayStarted = 1034;
    static constexpr unsigned kMsgPlayStopped = 1035;
    static constexpr unsigned kMsgPlayQuery = 1036;
    // Extensions of the files the bar takes.
    static const char* const kMusicExtensions;

    explicit CBarMusic(QWidget* parent = nullptr);
    ~CBarMusic() override;

    // View hints, as the side-bar manager forwards them.
    void OnUpdate(int hint, void* hintObject);
    // The slide list of the fit commands (not owned; null: none).
    void SetSlideList(IMusicSlideList* list) { m_slideList = list; }
    CAlbum* GetAlbum() const { return m_album; }

    // Commands (also reached through WM_COMMAND from the buttons and the Tools menu).
    void OnCommand(int id);
    void AddFiles(const QStringList& paths);
    void RemoveSelected();
    void CopyToAll();
    void InsertSilence();
    void FitAlbum();
    void FitSelected();
    void StartAtSlide();
    void CutSilence();
    void Trim();
    // The row's activation: trims a track, edits a silence's length.
    void Activate(int row);
    void OnVolumeChanged(int value);
    // A silence's new length typed as mm:ss.cc; lengths of 0 or less are ignored.
    void SetSilenceLength(int row, const QString& text);
    // The rows moved by dragging: from (in order) before the row `to`.
    void MoveRows(const std::vector<int>& from, int to);

    // Rows and controls, for the owner and tests.
    int GetRowCount() const { return static_cast<int>(m_rows.size()); }
    const CMusicFile& GetRow(int row) const { return *m_rows[static_cast<size_t>(row)]; }
    QTableWidget& List() const { return *m_list; }
    CCtrlCheckBoxMac& FadeInBox() const { return *m_fadeIn; }
    CCtrlCheckBoxMac& FadeOutBox() const { return *m_fadeOut; }
    CCtrlCheckBoxMac& LoopBox() const { return *m_loop; }
    CCtrlSliderMac& VolumeSlider() const { return *m_volume; }
    CCtrlAudioBtn& PlayButton() const { return *m_play; }
    CCtrlLabel& AlbumLengthLabel() const { return *m_albumLength; }
    CCtrlLabel& MusicLengthLabel() const { return *m_musicLength; }
    CCtrlLabel& TitleLabel() const { return *m_title; }

    qint64 OnAudioBtnMessage(unsigned message, qint64 wParam, qint64 lParam) override;

    // Wide enough for the title row's tools and volume and the bottom row's buttons.
    QSize minimumSizeHint() const override;

protected:
    void OnMessage(const platform::MessageEvent& message) override;
    void resizeEvent(QResizeEvent* event) override;
    void showEvent(QShowEvent* event) override;
    void paintEvent(QPaintEvent* event) override;
    void dragEnterEvent(QDragEnterEvent* event) override;
    void dropEvent(QDropEvent* event) override;

private:
    class CMusicFileList;

    void Layout();
    void Refresh();
    void FillList();
    void UpdateLengthLabels();
    // Writes the rows and switches into the album (the current one when null).
    void Apply(CAlbum* album = nullptr);
    void SendRefreshHint();
    std::vector<int> SelectedRows() const;
    void Warn(unsigned text, unsigned caption);

    QTableWidget* m_list;
    CCtrlBtnMac* m_remove;
    CCtrlBtnMac* m_add;
    CCtrlBtnMac* m_copyToAll;
    CCtrlAudioBtn* m_play;
    CCtrlBtnMenu* m_tools;
    CCtrlLabel* m_title;
    CCtrlLabel* m_albumLength;
    CCtrlLabel* m_musicLength;
    CCtrlLabel* m_fadeInLabel;
    CCtrlLabel* m_fadeOutLabel;
    CCtrlLabel* m_loopLabel;
    CCtrlLabel* m_volumeLabel;
    CCtrlCheckBoxMac* m_fadeIn;
    CCtrlCheckBoxMac* m_fadeOut;
    CCtrlCheckBoxMac* m_loop;
    CCtrlSliderMac* m_volume;
    std::vector<std::unique_ptr<CMusicFile>> m_rows;
    CMusicFile m_playing; // the track being played, a copy; empty when nothing plays
    CAlbum* m_album = nullptr;
    IMusicSlideList* m_slideList = nullptr;
    bool m_filling = false;
    bool m_refreshed = false; // the refresh hint reached the bar
};
