#pragma once
// The play and stop button of one music file, with its own player and sound output. It
// shows a play or a stop picture and tells its owner (see IAudioBtnOwner) when playback
// started or stopped and where it is; before it starts, it may ask the owner, whose
// non-zero answer keeps it silent. Starting pauses every pausable task (previews and other
// players); the button never resumes them itself.
#include "controls/OwnerDrawButton.h"
#include "platform/PostMessage.h"

#include <QPointer>

#include <memory>

class CAudioPlay2;
class CDirectSound;
class CMusicFile;
class CTaskPause;

// The receiver of a button's messages, called on the GUI thread with the player's
// parameters (position: the seconds from the file's trimmed start as the bit pattern of a
// 32-bit float in wParam; stopped: wParam 1 when stopped by a call, 0 when the sound ran
// out). The answer matters only for the query message.
class IAudioBtnOwner {
public:
    virtual ~IAudioBtnOwner() = default;
    virtual qint64 OnAudioBtnMessage(unsigned message, qint64 wParam, qint64 lParam) = 0;
};

class CCtrlAudioBtn : public platform::MessageHandler<CCtrlBtnMac> {
public:
    // The player's own messages to the button.
    static constexpr unsigned kMsgStarted = 1034;
    static constexpr unsigned kMsgStopped = 1035;
    static constexpr unsigned kMsgPosition = 1036;
    static constexpr int kPicturePlay = 211;
    static constexpr int kPictureStop = 215;

    explicit CCtrlAudioBtn(QWidget* parent = nullptr);
    ~CCtrlAudioBtn() override;

    // Stops playback (the stopped message follows when it was playing) and lets go of the
    // old file, then plays this file (not owned; null: nothing) from now on. An owner that
    // deletes the file first sets another one (or null).
    void SetMusicFile(CMusicFile* music);
    CMusicFile* GetMusicFile() const { return m_music; }
    void Stop();
    int IsPlaying() const;
    // The button's player among the pausable tasks.
    CTaskPause* GetPauseTask() const;
    // The messages sent to the owner (0: none of that kind).
    void SetNotifyMessages(unsigned started, unsigned stopped, unsigned query, unsigned position);
    // The owner; without one, a parent that is an IAudioBtnOwner receives the messages.
    void SetOwner(IAudioBtnOwner* owner) { m_owner = owner; }

    // The click: stops; when it was not playing and the owner does not object, plays.
    void OnClicked();

protected:
    void OnMessage(const platform::MessageEvent& message) override;

private:
    qint64 SendToOwner(unsigned message, qint64 wParam, qint64 lParam);
    void ShowPicture(bool playing);

    std::unique_ptr<CDirectSound> m_sound;
    std::unique_ptr<CAudioPlay2> m_player;
    CMusicFile* m_music = nullptr;
    IAudioBtnOwner* m_owner = nullptr;
    unsigned m_msgStarted = 0;
    unsigned m_msgStopped = 0;
    unsigned m_msgQuery = 0;
    unsigned m_msgPosition = 0;
};
