#pragma once
// A one-line selector for a music file owned by someone else (a menu page's music, a
// slide's sound): its path in a read-only field, its play length, a play button, browse
// and clear buttons and a menu button with trim, cut silence and silence threshold. After
// every change it makes to the file it posts its change message (0, 0) to its owner (the
// parent when none is set).
#include "controls/CtrlBtnMenu.h"
#include "editors/CtrlAudioBtn.h"
#include "platform/PostMessage.h"

#include <QPointer>
#include <QWidget>

class CCtrlEdit;
class CCtrlLabel;
class CMusicFile;

class CCtrlAudioSel : public platform::MessageHandler<QWidget> {
public:
    enum ControlId {
        kIdName = 4096,
        kIdDuration = 4097,
        kIdPath = 4098,
        kIdPlay = 4099,
        kIdBrowse = 4100,
        kIdClear = 4101,
        kIdMenu = 4102,
    };
    enum Command { kCmdThreshold = 32976, kCmdCutSilence = 32821, kCmdTrim = 32822 };
    static constexpr int kDefaultMenu = 149;

    // changeMessage: posted after each change (0: none); menuId: the menu button's menu.
    explicit CCtrlAudioSel(QWidget* parent = nullptr, unsigned changeMessage = 0, int menuId = kDefaultMenu);
    ~CCtrlAudioSel() override;

    // Shows that file from now on (not owned; the play button stops); no refresh.
    void SetMusicFile(CMusicFile* music);
    CMusicFile* GetMusicFile() const { return m_music; }
    void SetOwner(QObject* owner) { m_owner = owner; }

    // Shows the file: usable (not empty, decodable) enables play, clear, menu and length.
    virtual void Refresh();
    // Sets the file's path (null: the shown file) to the path field's text, zeroing its
    // trim and fades; no refresh, no change message.
    virtual void Commit(CMusicFile* target);
    // Asks for a sound file for the shown file.
    virtual void Browse();
    // Empties the shown file.
    virtual void Clear();

    void OnCommand(int id);
    void CutSilence();
    void Trim();

    bool IsUsable() const;
    CCtrlAudioBtn& PlayButton() const { return *m_play; }
    CCtrlEdit& PathEdit() const { return *m_path; }
    CCtrlLabel& DurationLabel() const { return *m_duration; }
    CCtrlBtnMac& ClearButton() const { return *m_clear; }
    CCtrlBtnMenu& MenuButton() const { return *m_menu; }

protected:
    void OnMessage(const platform::MessageEvent& message) override;
    void resizeEvent(QResizeEvent* event) override;
    void changeEvent(QEvent* event) override;
    void PostChange();
    // The length text of a sound: m:ss (h:mm:ss from an hour when asked) and " s", with
    // "(trimmed)" on a second line for a trimmed one.
    static QString LengthText(const CMusicFile& music, bool hours);

    CCtrlLabel* m_name;
    CCtrlLabel* m_duration;
    CCtrlBtnMac* m_browse;
    CCtrlBtnMac* m_clear;
    CCtrlBtnMenu* m_menu;
    CCtrlAudioBtn* m_play;
    CCtrlEdit* m_path;
    CMusicFile* m_music = nullptr;
    unsigned m_changeMessage;
    QPointer<QObject> m_owner;
};
