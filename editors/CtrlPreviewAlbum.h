#pragma once
// The album preview: a whole album played in real time with its mixed sound. An album
// director renders it on the position clock, which follows the sound player; the album's
// sound is built again, when stale, at the next Play.

#include "editors/CtrlPreview.h"
#include "media/AudioPlay.h"

#include <memory>

class CAlbum;
class CAlbumAudioSrc;
class CAlbumDirector;
class IAssetLoader;

class CCtrlPreviewAlbum : public CCtrlPreview {
    Q_OBJECT
public:
    // The sound player's messages to the preview's window.
    static constexpr int kMsgSoundPosition = 1034;
    static constexpr int kMsgSoundStarted = 1035;
    static constexpr int kMsgSoundStopped = 1036;
    static constexpr int kMinFrameSide = 10;

    explicit CCtrlPreviewAlbum(bool loop, QWidget* parent = nullptr);
    ~CCtrlPreviewAlbum() override;

    // Neither is owned; both must outlive their use here (null loader: media from files).
    // Plays the album (not owned); null lets go of the album shown, so it may be deleted.
    void SetAlbum(CAlbum* album, IAssetLoader* assets)
    {
        if (album)
            Load(album, assets, true);
        else
            Clear();
    }
    void Reload(bool sound) { Load(m_album, m_assets, sound); }
    // Lays the album out at the client size and shows its first frame; with sound, the
    // album's sound is built again at the next Play.
    void Load(CAlbum* album, IAssetLoader* assets, bool sound);

    // Stops and lets go of the album (one that is about to go away) and its sound.
    void Clear();

    bool Play() override;
    CAlbum* GetAlbum() const { return m_album; }
    double GetDuration() const { return m_duration; }
    // Seconds; 0 for fewer than two frames.
    double GetPosition() const;
    // The first frame of slide i's transition (transition set) or of its display; frame 0
    // for a negative index.
    void SeekToSlide(int slide, bool transition);
    // A replaced media path or slide background shown without loading the album again;
    // false when the director refuses it.
    bool SetItemPath(int slide, int item, const QString& path);
    bool SetSlideBackground(int slide, const QString& path);

    CAlbumDirector* GetDirector() const { return m_director.get(); }
    CAudioPlay2& GetPlayer() { return *m_player; }

protected:
    // Opens the sound device on the preview's window.
    void OnCreate() override;
    CBmpView* GetFrame(bool wait) override;
    QSize GetFrameSize() const override;
    void Resize(const QSize& size) override;

private:
    void PrepareSound();
    std::unique_ptr<CAlbumDirector> MakeDirector(const QSize& size);
    // Drops the director (the window forgets its frame first).
    void DropDirector();

    std::unique_ptr<CAlbumDirector> m_director;
    std::unique_ptr<CDirectSound> m_sound;
    std::unique_ptr<CAudioPlay2> m_player;
    std::unique_ptr<CAlbumAudioSrc> m_albumSound;
    double m_duration = 0.0;
    CAlbum* m_album = nullptr;
    IAssetLoader* m_assets = nullptr;
    bool m_soundStale = true;
};
