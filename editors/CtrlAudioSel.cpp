/*
 * Lets the user choose, clear, trim and play one music file that belongs to somebody else. Button
 * clicks and menu commands meet in OnCommand, which picks the edit. An edit stops the play button,
 * changes the file, calls Refresh so that the children match the file again, and then calls
 * PostChange to tell the owner. SetMusicFile swaps the pointer here and in the play button but
 * draws nothing, so a caller follows it with Refresh.
 */
#include "editors/CtrlAudioSel.h"

#include "editors/SoundDialogs.h"
#include "editors/BrowseMedia.h"
#include "controls/CtrlCommand.h"
#include "controls/CtrlEdit.h"
#include "controls/CtrlLabel.h"
#include "core/MusicFile.h"
#include "platform/LangPack.h"
#include "util/FontMgr.h"
#include "util/TimeText.h"
#include "util/UiText.h"
#include "util/WaitCursor.h"

#include <QEvent>

namespace {

constexpr unsigned kTextSound = 10096;
constexpr unsigned kTextMenu = 10257;
constexpr unsigned kTextTrimmed = 10262;
constexpr int kPictureClear = 212;

} // namespace

CCtrlAudioSel::CCtrlAudioSel(QWidget* parent, unsigned changeMessage, int menuId)
    : platform::MessageHandler<QWidget>(parent), m_changeMessage(changeMessage)
{
    setObjectName(QStringLiteral("CCtrlAudioSel"));
    setWindowTitle(QStringLiteral("CCtrlAudioSel"));
    const QFont& verdana = GetFontMgr().GetFont(0, 8, false, false);
    m_name = new CCtrlLabel(this);
    m_name->SetDlgCtrlID(kIdName);
    m_name->SetBkColor(Qt::white);
    m_name->SetText(LoadUiText(kTextSound, UiTextColon));
    m_duration = new CCtrlLabel(this);
    m_duration->SetDlgCtrlID(kIdDuration);
    m_duration->SetBkColor(Qt::white);
    m_duration->SetFont(verdana);
    m_path = new CCtrlEdit(this);
    m_path->SetDlgCtrlID(kIdPath);
    m_path->setReadOnly(true);
    m_path->setFont(verdana);
    m_play = new CCtrlAudioBtn(this);
    m_play->SetDlgCtrlID(kIdPlay);
    // Without an owner the button looks for a parent that is an IAudioBtnOwner. This class is not
    // one itself, so it gets no playback messages.
    m_play->SetOwner(nullptr);
    m_browse = new CCtrlBtnMac(QStringLiteral("..."), this);
    m_browse->SetDlgCtrlID(kIdBrowse);
    m_browse->setFont(verdana);
    m_clear = new CCtrlBtnMac(this);
    m_clear->SetDlgCtrlID(kIdClear);
    m_clear->SetIcon(QPixmap::fromImage(platform::LangPack::Instance().Picture(kPictureClear)));
    m_menu = new CCtrlBtnMenu(menuId, LoadUiText(kTextMenu), this);
    m_menu->SetDlgCtrlID(kIdMenu);
    m_menu->setFont(verdana);
    m_menu->SetOwner(this);
    // Both buttons go through OnCommand, which calls the virtual Browse and Clear, so an override
    // in a derived selector is reached by the click as well.
    connect(m_browse, &QAbstractButton::clicked, this, [this] { OnCommand(kIdBrowse); });
    connect(m_clear, &QAbstractButton::clicked, this, [this] { OnCommand(kIdClear); });
    resize(560, 32);
}

CCtrlAudioSel::~CCtrlAudioSel()
{
    // The button is a child widget and is deleted later, by the QWidget destructor. Taking the
    // file away here stops playback and leaves the button no pointer to a file whose owner may
    // delete it next.
    m_play->SetMusicFile(nullptr);
}

void CCtrlAudioSel::SetMusicFile(CMusicFile* music)
{
    m_music = music;
    m_play->SetMusicFile(music);
}

void CCtrlAudioSel::resizeEvent(QResizeEvent*)
{
    const int cx = width();
    const int cy = height();
    if (cx <= 0 || cy <= 0)
        return;
    const int y = cy / 2 - 16;
    m_name->setGeometry(0, cy / 2 - 12, 60, 16);
    m_duration->setGeometry(cx - 60, y, 60, 32);
    // The path field takes the width the fixed controls leave. At the default width of 560 it runs
    // from 110 to 348, and the browse button starts at 354. In a narrow selector the width stops
    // at 0 instead of going negative.
    m_path->setGeometry(110, y, std::max(0, cx - 322), 24);
    m_play->setGeometry(80, y, 24, 24);
    m_browse->setGeometry(cx - 206, y, 24, 24);
    m_clear->setGeometry(cx - 176, y, 24, 24);
    m_menu->setGeometry(cx - 146, y, 80, 24);
}

void CCtrlAudioSel::changeEvent(QEvent* event)
{
    // the children follow the selector's enabled state through Qt; a usable file decides
    // which of them may be enabled
    if (event->type() == QEvent::EnabledChange && isEnabled())
        Refresh();
    QWidget::changeEvent(event);
}

bool CCtrlAudioSel::IsUsable() const
{
    return m_music && !m_music->IsEmpty() && m_music->IsValid();
}

QString CCtrlAudioSel::LengthText(const CMusicFile& music, bool hours)
{
    const double length = music.GetLength();
    // The hour form needs both the caller's wish and a length of at least 3600 seconds: 3599
    // seconds uses format 7 even when hours is true.
    QString text = FormatLocaleTime(length, hours && length >= 3600.0 ? 3 : 7) + QStringLiteral(" s");
    if (music.IsTrimmed())
        text += QStringLiteral(" \r\n") + LoadUiText(kTextTrimmed, UiTextParens);
    return text;
}

void CCtrlAudioSel::Refresh()
{
    if (!m_music)
        return;
    const bool usable = IsUsable();
    m_play->setEnabled(usable);
    m_clear->setEnabled(usable);
    m_menu->setEnabled(usable);
    m_duration->setEnabled(usable);
    // a file that cannot be read now keeps its path, shown greyed
    m_path->SetWindowText(m_music->GetPath());
    // An empty file is not usable but leaves the field enabled, so grey marks just a path that is
    // set and cannot be played.
    m_path->setEnabled(usable || m_music->IsEmpty());
    if (usable)
        m_duration->SetText(LengthText(*m_music, false));
    else
        m_duration->SetText(FormatLocaleTime(0.0, 7) + QStringLiteral(" s"));
    m_duration->update();
}

void CCtrlAudioSel::Commit(CMusicFile* target)
{
    CMusicFile* music = target ? target : m_music;
    if (music)
        music->SetPath(m_path->text(), true);
}

void CCtrlAudioSel::PostChange()
{
    // m_owner is a QPointer, so an owner that has been deleted reads as null and the message goes
    // to the parent. It is posted, so the receiver runs after the current edit has finished.
    if (m_changeMessage)
        platform::PostMessage(m_owner ? m_owner.data() : parent(), m_changeMessage, 0, 0);
}

void CCtrlAudioSel::Browse()
{
    if (!m_music)
        return;
    const QString path = BrowseAudioFile();
    if (path.isEmpty())
        return;
    // Playback stops after the choice is made, so a cancelled dialog leaves the sound running. It
    // must stop before SetPath, because the player works on this same file object.
    if (m_play->IsPlaying())
        m_play->Stop();
    m_music->SetPath(path, true);
    Refresh();
    PostChange();
}

void CCtrlAudioSel::Clear()
{
    if (!m_music)
        return;
    m_play->Stop();
    m_music->SetPath(QString(), true);
    Refresh();
    PostChange();
}

void CCtrlAudioSel::CutSilence()
{
    if (!IsUsable())
        return;
    m_play->Stop();
    bool changed = false;
    {
        // The inner block ends the wait cursor before the refresh and the change message.
        CWaitCursor wait;
        changed = m_music->TrimSilence() != 0;
    }
    if (changed) {
        Refresh();
        PostChange();
    }
}

void CCtrlAudioSel::Trim()
{
    if (!IsUsable())
        return;
    m_play->Stop();
    ISoundDialogs* dialogs = GetSoundDialogs();
    ISoundDialogs::Trim trim;
    // No dialog provider, a cancelled dialog or unchanged values all leave the file as it was and
    // send no message, though playback has already been stopped.
    if (!dialogs || !dialogs->RunTrim(this, *m_music, trim) || !trim.Changes(*m_music))
        return;
    m_music->SetFade(true, trim.fadeIn);
    m_music->SetFade(false, trim.fadeOut);
    m_music->SetTrim(trim.start, trim.length);
    Refresh();
    PostChange();
}

void CCtrlAudioSel::OnCommand(int id)
{
    switch (id) {
    case kIdBrowse:
        Browse();
        break;
    case kIdClear:
        Clear();
        break;
    case kCmdCutSilence:
        CutSilence();
        break;
    case kCmdTrim:
        Trim();
        break;
    case kCmdThreshold:
        if (ISoundDialogs* dialogs = GetSoundDialogs())
            dialogs->RunSilenceThreshold(this);
        break;
    default:
        break;
    }
}

void CCtrlAudioSel::OnMessage(const platform::MessageEvent& message)
{
    if (message.Message() == controls::kWmCommand)
        OnCommand(static_cast<int>(message.WParam()));
}
