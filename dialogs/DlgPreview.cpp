/*
 * Runs the menu preview through posted messages. LoadPage puts an object on the canvas for each
 * item of the page; a mouse release on the lit one posts kMsgNavigate, and OnMessage hands it to
 * Navigate, which asks CMenuNavigation whether to show another page or to queue albums. The canvas
 * and the album preview take turns in the same area, and Seek acts on whichever is showing.
 * m_playing decides whether an album's end starts the next album and whether the music's end
 * starts the music again.
 */
#include "dialogs/DlgPreview.h"

#include "controls/CtrlCommand.h"
#include "controls/CtrlSlider.h"
#include "controls/DefaultButton.h"
#include "controls/OwnerDrawButton.h"
#include "core/Album.h"
#include "core/MenuNavigation.h"
#include "core/ProjMenu.h"
#include "core/Project.h"
#include "editors/CtrlPreviewAlbum.h"
#include "media/AudioPlay.h"
#include "media/PixelRect.h"
#include "util/AppContext.h"
#include "util/FontMgr.h"
#include "util/Settings.h"
#include "util/UiText.h"

#include <QCloseEvent>
#include <QPainter>
#include <QResizeEvent>

#include <algorithm>
#include <array>
#include <bit>
#include <cstring>

namespace {

constexpr unsigned kTextNoMenu = 10434;
constexpr unsigned kTextPlayAll = 10249;
constexpr unsigned kTextTitle = 10129;
constexpr int kSliderId = 4096;
constexpr int kPreviewId = 4098;
constexpr int kStrip = 30;
const char* const kSizeKey = "FramePreview";

// Message 1025's second parameter: the target whole in the low 32 bits, the extra value in
// the high ones, so that the dialog follows the number the disc follows.
qint64 NavigateParam(int target, int extra)
{
    // Each value passes through quint32 first, so a negative target is not sign-extended over the
    // high half: target -1 with extra 2 gives 0x00000002FFFFFFFF, from which NavigateTarget reads
    // -1 again.
    return qint64(quint64(quint32(target)) | (quint64(quint32(extra)) << 32));
}

int NavigateTarget(qint64 param)
{
    return int(qint32(quint32(quint64(param))));
}

} // namespace

// ---- CMenuObj ------------------------------------------------------------------------

CMenuObj::CMenuObj(CCtrlCanvas* canvas, CProjMenuPageItem* item, QObject* dialog, unsigned message)
    : CCtrlCanvasObj(canvas), m_item(item), m_dialog(dialog), m_message(message)
{
}

// Returns whether the item's picture already matched this scale before the drawing. The scale is
// kept because Refresh is given none and loads the picture for the size last drawn.
bool CMenuObj::Draw(QPainter& painter, bool selected, double scaleX, double scaleY)
{
    const bool ready = m_item->IsPictureCurrent(scaleX, scaleY);
    m_scaleX = scaleX;
    m_scaleY = scaleY;
    if (m_item->IsHidden())
        return ready;
    painter.save();
    if (selected && m_item->GetPage()) {
        // The frame colour is taken from the page at each lit drawing; a selected item that has no
        // page is drawn like an unlit one.
        m_item->SetFrameColor(m_item->GetPage()->GetSelectColor());
        m_item->Draw(painter, scaleX, scaleY, 3);
    } else {
        m_item->Draw(painter, scaleX, scaleY, 1);
    }
    painter.restore();
    return ready;
}

void CMenuObj::Refresh()
{
    m_item->LoadPicture(m_scaleX, m_scaleY);
}

bool CMenuObj::Activate()
{
    int action = 0;
    int target = 0;
    int extra = 0;
    m_item->GetAction(&action, &target, &extra);
    // Posted rather than called: following the link can run LoadPage, which deletes every canvas
    // object, this one included, and that has to wait until the click is dealt with. An item given
    // no dialog, or whose action is 0, posts nothing.
    if (action != 0 && m_dialog && m_message != 0)
        platform::PostMessage(m_dialog, m_message, action, NavigateParam(target, extra));
    return false;
}

int CMenuObj::GetToolId(Qt::KeyboardModifiers, QPoint, bool)
{
    return CMenuObjSelect::kId;
}

// ---- CMenuObjSelect ------------------------------------------------------------------

CMenuObjSelect& CMenuObjSelect::Instance()
{
    static CMenuObjSelect tool;
    return tool;
}

void CMenuObjSelect::OnMouseMove(CCtrlCanvas& canvas, Qt::KeyboardModifiers, QPoint point)
{
    if (CCtrlCanvasObj* object = canvas.ObjectFromPoint(point)) {
        // Selects only when the object is not yet the sole selection, so moving about inside one
        // button does not select it again and again.
        if (!(canvas.GetSelectedCount() == 1 && canvas.GetFirstSelected() == object))
            canvas.Select(object, false);
    } else if (canvas.GetSelectedCount() > 0) {
        canvas.ClearSelection();
    }
}

void CMenuObjSelect::OnLButtonUp(CCtrlCanvas& canvas, Qt::KeyboardModifiers, QPoint)
{
    // A release activates what OnMouseMove selected, so with a page shown and nothing lit it does
    // nothing.
    if (m_enabled) {
        if (CCtrlCanvasObj* object = canvas.GetFirstSelected())
            canvas.ActivateObject(object);
        return;
    }
    // Without a page there is no button to light, so a release anywhere on the canvas asks the
    // canvas's parent, the dialog, to play everything.
    QObject* target = canvas.parent();
    platform::PostMessage(target, CDlgPreview::kMsgNavigate, CDlgPreview::kPlayAll, 0);
}

// ---- CDlgPreview ---------------------------------------------------------------------

CDlgPreview::CDlgPreview(CProject* project, QWidget* parent)
    : MessageHandler(parent), m_project(project ? project : GetAppContext().GetProject()),
      m_sound(std::make_unique<CDirectSound>()),
      m_player(std::make_unique<CAudioPlay2>(1034, 1035, 1036))
{
    // The tool has to exist before SetTool below asks for it by its id.
    CMenuObjSelect::Instance();
    m_sound->Init(this, 0);
    setMaximumSize(kMaxWidth, kMaxHeight);
    setSizeGripEnabled(true);

    m_canvas = new CCtrlCanvas;
    m_canvas->Create(QRect(), this, LoadUiText(kTextNoMenu), 0);
    m_canvas->SetTool(CMenuObjSelect::kId);

    m_menuButton = new CCtrlBtnMac(QStringLiteral("Menu"), this);
    m_menuButton->SetDlgCtrlID(kMenuButtonId);
    m_menuButton->setFont(GetFontMgr().GetFont(0, 8, false, false));
    m_menuButton->setEnabled(false);
    connect(m_menuButton, &CCtrlBtnMac::BnClicked, this, [this] { BackToMenu(); });
    SetDefaultButton(*this, nullptr); // no default button: Enter presses only a focused one

    m_preview = new CCtrlPreviewAlbum(false);
    m_preview->Create(this, QRect(), 0, kPreviewId, kMsgAlbumPosition, kMsgAlbumState);
    m_preview->hide();

    m_slider = new CCtrlSlider;
    m_slider->Create(this, QRect(), kSliderId, 0, 0, 0);
    m_slider->setRange(0, 100);
    m_slider->setEnabled(false);
    connect(m_slider, &QSlider::sliderMoved, this, [this](int position) { Seek(position, false); });
    connect(m_slider, &QSlider::sliderReleased, this, [this] { Seek(m_slider->value(), true); });
    // Covers the moves that are no drag, such as arrow keys and clicks beside the handle. Qt emits
    // this signal when sliderPosition is already new but value is still old, so reading value here
    // would seek to the previous place.
    connect(m_slider, &QSlider::actionTriggered, this, [this](int action) {
        if (action != QAbstractSlider::SliderMove)
            Seek(m_slider->sliderPosition(), true);
    });

    // LoadPage uses the canvas, the Menu button and, through StartMusic, the slider and the
    // player, so it comes after all of them are created.
    m_page = 0;
    LoadPage();
    setWindowTitle(LoadUiText(kTextTitle));
    std::array<int, 2> size{};
    // A saved size is capped at the maximum: 1024 by 500 opens as 800 by 500.
    if (ReadProfileInts(QString::fromLatin1(kSizeKey), size))
        resize(std::min(size[0], kMaxWidth), std::min(size[1], kMaxHeight));
    else
        resize(kMaxWidth, kMaxHeight);
}

CDlgPreview::~CDlgPreview()
{
    // The preview is a child widget, destroyed only after this body, so it is stopped explicitly.
    // The player is closed before the sound object it was opened on.
    m_preview->Stop(false, 0);
    m_player->Close();
    m_sound->Close();
}

CProjMenuPage* CDlgPreview::CurrentPage() const
{
    return m_project ? const_cast<CProjMenuPage*>(CMenuNavigation(*m_project).GetPage(m_page)) : nullptr;
}

void CDlgPreview::LoadPage()
{
    // The objects hold plain pointers to the items of the page shown before, so they go first.
    m_canvas->DeleteAllObjects();
    CProjMenuPage* page = CurrentPage();
    if (page) {
        m_canvas->ShowText(false);
        if (!page->GetBackground().isEmpty())
            m_canvas->LoadPicture(page->GetBackground());
        else
            m_canvas->ClearPicture();
        // A background that cannot be read leaves the canvas black; the buttons work. Items
        // that are no button on the disc (hidden, or without a link) lead nowhere here either.
        const std::vector<CMenuNavigation::Button> buttons = CMenuNavigation(*m_project).GetButtons(m_page);
        for (const auto& item : page->GetItems()) {
            const MenuRect r = item->GetRect();
            // Only items the navigation lists count as buttons. Any other still gets an object, so
            // that it can be drawn, but with a null dialog, which keeps Activate from posting.
            const bool button = std::any_of(buttons.begin(), buttons.end(),
                                            [&](const CMenuNavigation::Button& b) { return b.item == item.get(); });
            auto object = std::make_unique<CMenuObj>(m_canvas, item.get(), button ? this : nullptr, kMsgNavigate);
            object->SetRect({r.left, r.top, r.right, r.bottom});
            m_canvas->AddObject(std::move(object));
        }
    } else {
        m_canvas->ShowText(true);
        m_canvas->ClearPicture();
        m_menuButton->setText(LoadUiText(kTextPlayAll));
    }
    CMenuObjSelect::Instance().SetEnabled(page != nullptr);
    StartMusic(true);
}

void CDlgPreview::StartMusic(bool start)
{
    m_musicLength = 0.0;
    m_player->Close();
    CProjMenuPage* page = CurrentPage();
    bool playing = false;
    if (start && page && !page->GetMusic().IsEmpty()) {
        CMusicFile& music = page->GetMusic();
        m_musicLength = music.GetLength();
        // Replaces the message numbers given in the constructor with those OnMessage handles,
        // before Open and Play can cause a report.
        m_player->SetMessages(kMsgMusicPosition, kMsgMusicStarted, kMsgMusicStopped);
        playing = m_player->Open(&music.GetAudioSrc(), m_sound.get()) && m_player->Play();
    }
    // With start false the albums are about to use the slider, so it is enabled although no music
    // plays; with start true it is enabled only if the music really started.
    m_slider->setEnabled(!start || playing);
    if (!playing)
        m_slider->setValue(0);
}

void CDlgPreview::Navigate(int action, int target)
{
    // The old queue is dropped before the step is known, so a step that leads nowhere leaves no
    // albums queued.
    m_queue.clear();
    m_next = 0;
    if (!m_project)
        return;
    // The disc is written from the same navigation: what a button does here, it does there.
    CMenuNavigation::Step step = CMenuNavigation(*m_project).Follow(action, target);
    switch (step.kind) {
    case CMenuNavigation::Step::kPlayAlbums:
        m_queue.assign(step.queue.begin(), step.queue.end());
        m_loop = step.loop;
        StartAlbums();
        break;
    case CMenuNavigation::Step::kShowPage:
        m_page = step.page;
        LoadPage();
        break;
    case CMenuNavigation::Step::kNothing: break;
    }
}

void CDlgPreview::StartAlbums()
{
    if (m_queue.empty())
        return;
    // resizeEvent moves the preview only while it is visible, so it has to take over the canvas's
    // place here.
    m_preview->setGeometry(m_canvas->geometry());
    m_canvas->hide();
    m_preview->show();
    m_menuButton->setEnabled(true);
    StartMusic(false);
    m_playing = true;
    m_next = 0;
    PlayNext();
}

void CDlgPreview::PlayNext()
{
    // With two albums m_next goes 0, 1, 2; a looping group then wraps to 0, another one returns to
    // the menu. An empty queue returns to the menu even when looping, since 0 is still not below
    // its size.
    if (m_next >= m_queue.size() && m_loop)
        m_next = 0;
    if (m_next >= m_queue.size()) {
        BackToMenu();
        return;
    }
    m_current = m_queue[m_next++];
    m_preview->SetAlbum(m_current, nullptr);
    m_preview->Play();
}

void CDlgPreview::BackToMenu()
{
    m_preview->Stop(false, 0);
    m_next = 0;
    m_loop = false;
    // Cleared so that an end report still on its way from the stopped album does not start
    // another. m_page is untouched, so the menu comes back on the page it was left from.
    m_playing = false;
    m_current = nullptr;
    m_preview->hide();
    m_canvas->show();
    m_menuButton->setEnabled(false);
    StartMusic(true);
}

void CDlgPreview::Seek(int position, bool final)
{
    if (m_preview->isVisible()) {
        // A drag halts the playback at its first move and then only changes the frame; the release
        // resumes it if an album queue is running.
        if (!final && m_preview->IsPlaying())
            m_preview->Stop(true, 0);
        if (final && m_playing)
            m_preview->Play();
        const int frames = m_preview->GetFrameCount();
        // Position 0 is the first frame and 100 the last, and adding 0.5 rounds: with 250 frames,
        // position 50 gives 124.5 + 0.5, frame 125. With no frames the result is 0.
        m_preview->SeekFrame(static_cast<int>((frames - 1) * position / 100.0 + 0.5));
    } else {
        m_player->SeekFraction(position / 100.0);
    }
}

void CDlgPreview::OnMessage(const platform::MessageEvent& message)
{
    switch (message.Message()) {
    case kMsgNavigate: Navigate(int(message.WParam()), NavigateTarget(message.LParam())); break;
    case kMsgAlbumPosition: {
        const qint64 frames = message.LParam();
        // Seek's formula turned round, in whole numbers: 125 of 250 frames gives 12500 / 249,
        // position 50. Fewer than two frames would make the divisor zero or negative.
        m_slider->setValue(frames < 2 ? 0 : int(message.WParam() * 100 / (frames - 1)));
        break;
    }
    case kMsgAlbumState:
        if (message.WParam() == 1 && m_playing)
            PlayNext();
        break;
    case kMsgMusicPosition:
        if (m_musicLength > 0) {
            // The seconds travel as the bit pattern of a float, so the bits are reinterpreted, not
            // converted. 50 seconds into 200 give position 25.
            const auto bits = static_cast<std::uint32_t>(message.WParam());
            const float seconds = std::bit_cast<float>(bits);
            m_slider->setValue(int(seconds * 100 / m_musicLength + 0.5));
        }
        break;
    case kMsgMusicStopped:
        if (message.WParam() == 0 && !m_playing)
            StartMusic(true); // the music ran out: from the beginning again
        break;
    default: break;
    }
}

void CDlgPreview::resizeEvent(QResizeEvent* event)
{
    const int cx = event->size().width();
    const int cy = event->size().height();
    if (cx <= 0 || cy <= 0)
        return;
    m_menuButton->setGeometry(10, cy - 27, 80, 24);
    m_slider->setGeometry(100, cy - 26, cx - 100, 22);
    PixelRect area{0, 0, cx, cy - kStrip};
    m_preview->FitToAspect(area, GetSettingInt(QStringLiteral("AspRatio"), 0) == 1, true);
    // A window no taller than the strip leaves no room for a picture; the button and the slider
    // are already placed by then.
    if (area.IsEmpty())
        return;
    // Item rectangles are in units of an 800 by 600 page, so a fitted area of 400 by 300 gives a
    // scale of 0.5 both ways.
    m_canvas->SetScale(area.Width() / 800.0, area.Height() / 600.0);
    const QRect fitted(area.left, area.top, area.Width(), area.Height());
    m_canvas->setGeometry(fitted);
    if (m_preview->isVisible())
        m_preview->setGeometry(fitted);
    update();
}

void CDlgPreview::paintEvent(QPaintEvent*)
{
    QPainter painter(this);
    // The black shows wherever the fitted picture leaves part of the area free; the white strip
    // lies under the Menu button and the slider.
    painter.fillRect(QRect(0, 0, width(), height() - kStrip), Qt::black);
    painter.fillRect(QRect(0, height() - kStrip, width(), kStrip), Qt::white);
}

void CDlgPreview::closeEvent(QCloseEvent* event)
{
    // The size inside the frame: that is what the next dialog is given.
    const std::array<int, 2> size{width(), height()};
    WriteProfileInts(QString::fromLatin1(kSizeKey), size);
    QDialog::closeEvent(event);
}
