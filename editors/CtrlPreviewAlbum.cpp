/*
 * Plays a whole album: a director renders the pictures on the position clock while the mixed album
 * sound runs through the player that this clock follows. Load prepares the director, the duration
 * and the frame count and may mark the sound stale; Play rebuilds stale sound before the clocks
 * start. The director is replaced or changed under the renderer lock, which is released before
 * ShowFrame takes it again. Album and asset loader are borrowed, so Clear has to run before their
 * owner deletes them.
 */
#include "editors/CtrlPreviewAlbum.h"

#include "core/Album.h"
#include "render/AlbumAudioSrc.h"
#include "render/AlbumDirector.h"
#include "util/WaitCursor.h"

#include <algorithm>
#include <cmath>

CCtrlPreviewAlbum::CCtrlPreviewAlbum(bool loop, QWidget* parent)
    : CCtrlPreview(loop, parent)
    , m_sound(std::make_unique<CDirectSound>())
    , m_player(std::make_unique<CAudioPlay2>(kMsgSoundPosition, kMsgSoundStarted, kMsgSoundStopped))
{
    PositionClock().SetAudioPlayer(m_player.get());
}

CCtrlPreviewAlbum::~CCtrlPreviewAlbum()
{
    Stop(false, 0);
    // The clock belongs to the base class and outlives the player, so it must forget it first.
    PositionClock().SetAudioPlayer(nullptr);
    // The player goes before the device and the album sound it was opened on.
    m_player.reset();
    m_sound.reset();
    {
        std::lock_guard<std::mutex> hold(RendererLock());
        DropDirector();
    }
    m_albumSound.reset();
    m_album = nullptr;
    m_assets = nullptr;
}

void CCtrlPreviewAlbum::OnCreate()
{
    m_sound->Init(this, 0);
}

std::unique_ptr<CAlbumDirector> CCtrlPreviewAlbum::MakeDirector(const QSize& size)
{
    return std::make_unique<CAlbumDirector>(std::max(size.width(), kMinFrameSide),
                                            std::max(size.height(), kMinFrameSide), 1.0, &PositionClock(), true,
                                            nullptr);
}

void CCtrlPreviewAlbum::DropDirector()
{
    // Callers hold the renderer lock, so the redraw sink cannot be rendering with the director
    // that goes away.
    ClearFrame();
    m_director.reset();
}

void CCtrlPreviewAlbum::Load(CAlbum* album, IAssetLoader* assets, bool sound)
{
    // Makes Reload without an album do nothing.
    if (!album)
        return;
    const CWaitCursor wait;
    Stop(false, 0);
    const QSize target = TargetSize(kMinFrameSide);
    {
        std::lock_guard<std::mutex> hold(RendererLock());
        // A director of the right size is kept and only given the new album.
        if (m_director && GetFrameSize() != target)
            DropDirector();
        if (!m_director)
            m_director = MakeDirector(target);
        m_album = album;
        m_assets = assets;
        // An album without slides has no frame: nothing of the one before stays shown.
        if (!m_director->SetAlbum(album, assets, 0, -1, true))
            ClearFrame();
    }
    m_duration = album->GetDuration();
    // A pending rebuild survives a later Load without sound.
    m_soundStale = m_soundStale || sound;
    // Rounds to the nearest frame: 12.34 s at 20 frames a second is 246.8, so 247 frames.
    CTimerAudio& clock = PositionClock();
    // As the director counts them: a length past a billion frames is held there.
    const double frames = std::trunc(clock.GetFrameRate() * m_duration + 0.5);
    // Tested for finiteness first, because clamp lets NaN through and converting that to int is
    // undefined.
    clock.SetFrameCount(std::isfinite(frames) ? static_cast<int>(std::clamp(frames, 0.0, 1e9)) : 0);
    clock.Seek(0, true);
    // The new album's first frame, not what the window showed before.
    ShowFrame(true);
}

void CCtrlPreviewAlbum::Clear()
{
    Stop(false, 0);
    // Closed before the album sound it reads from is released below.
    if (m_player)
        m_player->Close();
    {
        std::lock_guard<std::mutex> hold(RendererLock());
        DropDirector();
        m_album = nullptr;
        m_assets = nullptr;
    }
    m_albumSound.reset();
    m_duration = 0.0;
    // The next album gets its sound built even if it is loaded without asking for that.
    m_soundStale = true;
    PositionClock().SetFrameCount(0);
    update();
}

void CCtrlPreviewAlbum::PrepareSound()
{
    if (!m_soundStale || !m_album)
        return;
    const CWaitCursor wait;
    m_player->Close();
    m_albumSound.reset();
    auto sound = std::make_unique<CAlbumAudioSrc>(44100, 2, 16);
    // When the build fails m_albumSound stays empty, the player stays closed and the album plays
    // silent.
    if (sound->BuildAlbumAudio(*m_album))
        m_albumSound = std::move(sound);
    if (m_albumSound)
        m_player->Open(m_albumSound.get(), m_sound.get());
    // Moves the new player to the position.
    CTimerAudio& clock = PositionClock();
    clock.Seek(std::max(clock.GetFrame(), 0), true);
    // Cleared after a failure too, so Play does not repeat a failing build each time.
    m_soundStale = false;
}

bool CCtrlPreviewAlbum::Play()
{
    // Comes before the clocks start, because the position clock follows the player.
    PrepareSound();
    return CCtrlPreview::Play();
}

double CCtrlPreviewAlbum::GetPosition() const
{
    const int count = GetFrameCount();
    if (count < 2)
        return 0.0;
    // Dividing by count - 1 puts the last frame at the full duration: of 247 frames over 12.34 s,
    // frame 123 is at 6.17 s and frame 246 at 12.34 s.
    return GetCurrentFrame() * m_duration / (count - 1);
}

void CCtrlPreviewAlbum::SeekToSlide(int slide, bool transition)
{
    int frame = 0;
    if (slide >= 0 && m_director) {
        int index = 0;
        for (const CAlbumSegment& segment : m_director->GetSegments()) {
            // Slides are counted by their display segments alone; an index past the last one
            // leaves frame at 0.
            if (segment.kind != CAlbumSegment::kDisplay)
                continue;
            if (index++ == slide) {
                frame = transition ? segment.slideStart : segment.start;
                break;
            }
        }
    }
    SeekFrame(frame);
}

bool CCtrlPreviewAlbum::SetItemPath(int slide, int item, const QString& path)
{
    if (!m_director)
        return false;
    bool accepted = false;
    {
        // The block ends the lock before ShowFrame, which locks the same mutex and would otherwise
        // deadlock.
        std::lock_guard<std::mutex> hold(RendererLock());
        accepted = m_director->SetItemPath(slide, item, path);
    }
    if (accepted)
        ShowFrame(true);
    return accepted;
}

bool CCtrlPreviewAlbum::SetSlideBackground(int slide, const QString& path)
{
    if (!m_director)
        return false;
    bool accepted = false;
    {
        std::lock_guard<std::mutex> hold(RendererLock());
        accepted = m_director->SetSlideBackground(slide, path);
    }
    if (accepted)
        ShowFrame(true);
    return accepted;
}

CBmpView* CCtrlPreviewAlbum::GetFrame(bool wait)
{
    return m_director ? m_director->RenderFrame(wait) : nullptr;
}

QSize CCtrlPreviewAlbum::GetFrameSize() const
{
    return FrameSizeOf(m_director.get());
}

void CCtrlPreviewAlbum::Resize(const QSize& size)
{
    if (!m_director)
        return;
    std::lock_guard<std::mutex> hold(RendererLock());
    DropDirector();
    m_director = MakeDirector(size);
    // The clock is left alone, so the new director renders the position shown before.
    if (m_album)
        m_director->SetAlbum(m_album, m_assets, 0, -1, true);
}
