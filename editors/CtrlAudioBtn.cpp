/*
 * Lets one button start and stop the sound of a music file. A click drives the player, whose
 * messages come back to OnMessage, which changes the picture and passes them on to the owner under
 * the numbers given to SetNotifyMessages. The picture thus follows what the player reports and not
 * the click itself.
 */
#include "editors/CtrlAudioBtn.h"

#include "core/MusicFile.h"
#include "media/AudioPlay.h"
#include "platform/LangPack.h"
#include "util/TaskPause.h"

#include <QPixmap>

CCtrlAudioBtn::CCtrlAudioBtn(QWidget* parent)
    : platform::MessageHandler<CCtrlBtnMac>(parent), m_sound(std::make_unique<CDirectSound>()),
      m_player(std::make_unique<CAudioPlay2>(kMsgPosition, kMsgStarted, kMsgStopped))
{
    ShowPicture(false);
    // the sound goes on when the program loses the focus
    m_sound->Init(this, 0);
    connect(this, &QAbstractButton::clicked, this, [this] { OnClicked(); });
}

CCtrlAudioBtn::~CCtrlAudioBtn()
{
    // The player was opened on the sound device, so it is closed first.
    m_player->Close();
    m_sound->Close();
}

void CCtrlAudioBtn::ShowPicture(bool playing)
{
    const QImage picture = platform::LangPack::Instance().Picture(playing ? kPictureStop : kPicturePlay);
    SetIcon(QPixmap::fromImage(picture));
}

void CCtrlAudioBtn::SetMusicFile(CMusicFile* music)
{
    Stop();
    // the player lets go of the old file's sound: its owner may delete it now
    m_player->Close();
    m_music = music;
}

void CCtrlAudioBtn::Stop()
{
    m_player->Pause();
}

CTaskPause* CCtrlAudioBtn::GetPauseTask() const
{
    return m_player.get();
}

int CCtrlAudioBtn::IsPlaying() const
{
    return m_player->IsPlaying() ? 1 : 0;
}

void CCtrlAudioBtn::SetNotifyMessages(unsigned started, unsigned stopped, unsigned query, unsigned position)
{
    m_msgStarted = started;
    m_msgStopped = stopped;
    m_msgQuery = query;
    m_msgPosition = position;
}

void CCtrlAudioBtn::OnClicked()
{
    // Read before Stop, which would change the answer.
    const bool wasPlaying = IsPlaying();
    Stop();
    PauseAllExcept(nullptr);
    // A click during playback only stops it.
    if (wasPlaying)
        return;
    // Any answer but 0 forbids playing. Without a query number or an owner, playing is allowed.
    if (m_msgQuery && SendToOwner(m_msgQuery, 0, 0) != 0)
        return;
    if (!m_music || m_music->IsEmpty() || !m_music->IsValid())
        return;
    // Stop merely pauses, so the previous source is still open here.
    m_player->Close();
    if (!m_player->Open(&m_music->GetAudioSrc(), m_sound.get()))
        return;
    m_player->SetMessages(kMsgPosition, kMsgStarted, kMsgStopped);
    m_player->Play();
}

void CCtrlAudioBtn::OnMessage(const platform::MessageEvent& message)
{
    switch (message.Message()) {
    case kMsgStarted:
        ShowPicture(true);
        // A number of 0 means that the owner did not ask for this message.
        if (m_msgStarted)
            SendToOwner(m_msgStarted, message.WParam(), message.LParam());
        break;
    case kMsgStopped:
        ShowPicture(false);
        if (m_msgStopped)
            SendToOwner(m_msgStopped, message.WParam(), message.LParam());
        break;
    case kMsgPosition:
        if (m_msgPosition)
            SendToOwner(m_msgPosition, message.WParam(), message.LParam());
        break;
    default:
        break;
    }
}

qint64 CCtrlAudioBtn::SendToOwner(unsigned message, qint64 wParam, qint64 lParam)
{
    // An owner set explicitly goes before the parent widget, which serves only if it implements
    // the interface.
    IAudioBtnOwner* owner = m_owner ? m_owner : dynamic_cast<IAudioBtnOwner*>(parentWidget());
    return owner ? owner->OnAudioBtnMessage(message, wParam, lParam) : 0;
}
