/*
 * Shows the current album as columns of a grid with a preview above it, and keeps grid, preview
 * and album in step. The nested list implements the item operations on grid columns, so the shared
 * slide list code works on cells here. An edit ends in OnSlidesChanged, which commits the list to
 * the album, reloads the preview and seeks it to the marked place. During play the preview reports
 * back through messages handled in event(), which move the time label and the grid's mark and
 * finally unlock the grid. The grid must exist before the list is used, since the list reaches it
 * through the panel.
 */
#include "app/PanelMainTL.h"

#include "app/MainView.h"
#include "app/MusicTimeline.h"
#include "controls/CtrlLabel.h"
#include "controls/CtrlSliderMac.h"
#include "core/Album.h"
#include "core/Slide.h"
#include "editors/CtrlPreviewAlbum.h"
#include "platform/PostMessage.h"
#include "util/AppContext.h"
#include "util/FontMgr.h"
#include "util/PathUtil.h"
#include "util/Settings.h"
#include "util/TaskPause.h"
#include "util/UiText.h"

#include <QHash>
#include <QPainter>
#include <QResizeEvent>
#include <QScrollBar>
#include <QStyle>
#include <QToolButton>

#include <cmath>

namespace {

constexpr unsigned kTextNoMediaName = 10255;
constexpr int kButtonSide = 32;
constexpr int kLabelHeight = 20;

} // namespace

// Formats as hours:minutes:seconds with one decimal; negative times read as zero. For example
// 3725.26 rounds to 3725.3, which gives m = 62 and s = 5.3, so the text is 01:02:05.3.
QString TimelineTimeText(double seconds)
{
    // Rounded to tenths first, so 59.96 s reads 00:01:00.0 and never 00:00:60.0.
    const double t = std::max(0.0, std::round(seconds * 10.0) / 10.0);
    const int m = int(t / 60.0);
    const double s = t - 60.0 * m;
    return QString::asprintf("%02d:%02d:%04.1f", m / 60, m % 60, s);
}

// The frame lies above the grid and leaves two and a half button widths free on each side. A panel
// of 800 x 600 with a grid 200 high and buttons 32 wide gives B = 396 and a frame from (80, 4) to
// (719, 395), both corners included, before the height limit applies.
QRect TimelinePreviewFrame(const QSize& panel, int gridHeight, const QSize& button)
{
    const int W = panel.width();
    const int B = panel.height() - gridHeight - 4;
    QRect frame(QPoint(5 * button.width() / 2, 4), QPoint(W - 5 * button.width() / 2 - 1, B - 1));
    if (frame.height() > CPanelMainTL::kMaxPreviewHeight) {
        // The surplus height is taken from both ends to keep the frame centred, and an odd pixel
        // goes to the bottom: a cut of 7 takes 3 above and 4 below.
        const int cut = frame.height() - CPanelMainTL::kMaxPreviewHeight;
        frame.adjust(0, cut / 2, 0, -(cut - cut / 2));
    }
    return frame;
}

// ---- The slide list over the grid ----

class CPanelMainTL::CSlides : public CPanelMainList {
public:
    explicit CSlides(CPanelMainTL& panel) : m_panel(panel) {}
    // Stops the worker before the slides go. This happens here because the item operations still
    // reach this class now; once the base destructor runs they are pure virtual again.
    ~CSlides() override
    {
        StopThumbnails();
        ForgetAllSlides();
    }

    CTimeLineGrid& Grid() const { return *m_panel.m_grid; }

    // The last column is the end cell, not a slide: 4 columns mean 3 slides. An empty grid would
    // give -1, hence the lower bound.
    int GetCount() override { return std::max(0, Grid().GetColumnCount() - 1); }
    // The grid counts the end cell like any other, so it is taken off when selected; otherwise
    // callers would expect one slide too many.
    int GetSelectedCount() override
    {
        const int selected = Grid().GetSelectedCount();
        const CGridCellImage* end = Grid().Cell(Grid().GetColumnCount() - 1);
        return end && (end->state & kCellSelected) ? selected - 1 : selected;
    }
    bool IsSelected(int index) override
    {
        const CGridCellImage* cell = Grid().Cell(index);
        return cell && (cell->state & kCellSelected);
    }
    void SetSelected(int index, bool selected) override { Grid().SetSelected(index, selected); }
    bool IsEndSelected() override
    {
        const CGridCellImage* end = Grid().Cell(Grid().GetColumnCount() - 1);
        return GetCount() > 0 && end && end->IsEndCell() && (end->state & kCellSelected);
    }
    // The bound against GetCount keeps the end cell out, so callers walking the items get slides
    // only.
    CSlide* GetItemSlide(int index, bool pendingOnly) override
    {
        const CGridCellImage* cell = index < GetCount() ? Grid().Cell(index) : nullptr;
        if (!cell || (pendingOnly && cell->image != kImagePending))
            return nullptr;
        return cell->slide;
    }
    void SetItemSlide(int index, CSlide* slide) override
    {
        if (CGridCellImage* cell = Grid().Cell(index))
            cell->slide = slide;
    }
    void SetItemImage(int index, int image) override
    {
        if (CGridCellImage* cell = Grid().Cell(index)) {
            cell->image = image;
            Grid().viewport()->update();
        }
    }
    QString GetItemText(int index) override
    {
        const CGridCellImage* cell = Grid().Cell(index);
        return cell ? cell->GetName() : QString();
    }
    void SetItemText(int index, const QString& text) override
    {
        if (CGridCellImage* cell = Grid().Cell(index))
            cell->SetName(text);
    }
    void DeleteItem(int index) override
    {
        // The key is removed while the cell can still name its slide. A key left behind could
        // match a later slide allocated at the same address and make UpdateItem believe its
        // picture is already right.
        if (const CGridCellImage* cell = Grid().Cell(index))
            m_keys.remove(cell->slide);
        Grid().DeleteColumn(index);
    }
    void DeleteAllItems() override
    {
        // The order matters: the worker's keys are item indices, so it stops first, and the cells
        // go before the slides they point to are forgotten.
        StopThumbnails();
        Grid().DeleteAllColumns();
        m_keys.clear();
        ForgetAllSlides();
    }
    void SetImageList(const CThumbImageList* images) override { Grid().SetThumbImages(images); }
    QWidget* GetListWindow() override { return &Grid(); }
    QObject* GetOwnerWindow() override { return &m_panel; }
    QWidget* GetPanelWindow() override { return &m_panel; }

    int InsertItem(CSlide* slide, int index, const QString& name, const QString&, int image) override
    {
        // Read before the insertion, which changes the column count. Only the first slide brings
        // the album's end transition into the end cell; later insertions leave that cell as it is.
        const bool first = Grid().GetColumnCount() == 0;
        // An index out of range becomes the place after the last slide. With 3 slides, both -1 and
        // 7 give 3, the column the end cell holds until then.
        if (index < 0 || index > GetCount())
            index = GetCount();
        CGridCellImage* cell = Grid().InsertCell(index);
        cell->image = image;
        cell->slide = slide;
        cell->SetName(name);
        if (slide) {
            slide->SetContainer(this);
            m_keys.insert(slide, slide->GetFilePath());
            FillCell(*cell, *slide);
        }
        if (first)
            TakeAlbumEnd();
        Grid().viewport()->update();
        return index;
    }

    // Compares the slide's path with the one remembered at the last update. An unchanged path
    // keeps the cell's picture unless forced; a new one sets the pending image and returns true,
    // so that a thumbnail gets made. A slide without media gets its fixed image and returns false.
    bool UpdateItem(int index, bool force) override
    {
        CGridCellImage* cell = Grid().Cell(index);
        CSlide* slide = cell ? cell->slide : nullptr;
        if (!slide)
            return false;
        bool result = false;
        const QString path = slide->GetFilePath();
        if (m_keys.value(slide) != path || force) {
            m_keys.insert(slide, path);
            if (path.isEmpty()) {
                cell->SetName(LoadUiText(kTextNoMediaName));
                cell->image = kImageNoMedia;
            } else {
                cell->SetName(GetFileNamePart(path));
                cell->image = kImagePending;
                result = true;
            }
        }
        // Done even when the path is unchanged, since durations and effect can change while the
        // file stays the same.
        FillCell(*cell, *slide);
        if (index == GetCount() - 1)
            TakeAlbumEnd();
        m_panel.update();
        Grid().viewport()->update();
        return result;
    }

    // With no slides there is no end transition, and the outputs stay untouched. Otherwise both
    // pointers are written without a test, so they must be valid.
    bool GetEndTransition(QString* name, double* seconds) override
    {
        if (GetCount() == 0)
            return false;
        const CGridCellImage* end = Grid().Cell(Grid().GetColumnCount() - 1);
        *name = end->GetEffect();
        *seconds = end->GetTransitionDuration();
        return true;
    }
    // Changes the end cell only; committing is left to the caller.
    bool SetEndTransition(const QString& name, double seconds) override
    {
        CGridCellImage* end = Grid().Cell(Grid().GetColumnCount() - 1);
        if (!end || !end->IsEndCell())
            return false;
        end->SetEffect(name);
        end->SetTransitionDuration(seconds);
        return true;
    }

    // Takes over the list's current album, which may be null. In that case the preview lets go of
    // it before the items are deleted, and the time returns to zero.
    void Reload() override
    {
        m_panel.GiveMusicToStrip();
        if (!GetAlbum()) {
            // The album is gone: nothing of it stays.
            m_panel.m_preview->Clear();
            DeleteAllItems();
            m_panel.ShowTime(0.0);
            return;
        }
        m_panel.m_preview->SetAlbum(GetAlbum(), nullptr);
        Grid().Step(-1, false);
        CPanelMainList::Reload();
        m_panel.ShowTime(0.0);
    }
    void UpdateItems(bool force) override
    {
        m_panel.GiveMusicToStrip();
        CPanelMainList::UpdateItems(force);
        Grid().viewport()->update();
        m_panel.m_preview->SetAlbum(GetAlbum(), nullptr);
        Grid().Step(0, false);
    }
    // Sends every commit of the shared list code through the panel, so the preview follows the
    // change. The panel then writes the list with CommitList, which names the base version
    // explicitly; calling Commit there would come back here without end.
    void Commit() override { m_panel.OnSlidesChanged(true, -1); }
    void CommitList() { CPanelMainList::Commit(); }

private:
    void FillCell(CGridCellImage& cell, const CSlide& slide)
    {
        double display = 0.0;
        double transition = 0.0;
        slide.GetDurations(&display, &transition, nullptr);
        cell.SetDisplayDuration(display);
        cell.SetTransitionDuration(transition);
        cell.SetEffect(slide.GetEffect());
    }
    // Copies the album's own closing transition into the end cell. Without an album, or while
    // there is no end cell, nothing changes.
    void TakeAlbumEnd()
    {
        CAlbum* album = GetAlbum();
        if (!album)
            return;
        QString name;
        double seconds = 0.0;
        album->GetTransition(&name, &seconds);
        SetEndTransition(name, seconds);
    }

    CPanelMainTL& m_panel;
    // The path each slide had when its cell was last named, keyed by the slide's address.
    // InsertItem and UpdateItem write it; the deletions must keep it free of slides that are gone.
    QHash<const CSlide*, QString> m_keys;
};

// ---- The panel ----

CPanelMainTL::CPanelMainTL(QWidget* parent) : QWidget(parent)
{
    setObjectName(QStringLiteral("TimeLine"));
    // Qt does not erase the background of such a widget, so paintEvent has to fill the whole area.
    setAttribute(Qt::WA_OpaquePaintEvent);
    m_grid = new CTimeLineGrid(this, this);
    m_grid->setProperty("controlId", CTimeLineGrid::kId);
    m_grid->SetSlotTile(MakeSlotImage(true));
    // Created after the grid, which the list dereferences on nearly every call.
    m_slides = std::make_unique<CSlides>(*this);

    m_preview = new CCtrlPreviewAlbum(false, this);
    // The rectangle is provisional; Layout places the preview once the panel has a size.
    m_preview->Create(this, QRect(0, 0, 160, 120), CCtrlPreview::kStyleBorder, kPreviewId, kMsgPosition, kMsgState);

    auto button = [this](QStyle::StandardPixmap icon, int id, const QString& name) {
        auto* b = new QToolButton(this);
        b->setObjectName(name);
        b->setIcon(style()->standardIcon(icon));
        b->setIconSize(QSize(kButtonSide - 8, kButtonSide - 8));
        b->setFixedSize(kButtonSide, kButtonSide);
        b->setAutoRaise(true);
        b->setProperty("controlId", id);
        return b;
    };
    m_play = button(QStyle::SP_MediaPlay, kPlayId, QStringLiteral("TimeLinePlay"));
    m_back = button(QStyle::SP_MediaSkipBackward, kBackId, QStringLiteral("TimeLineBack"));
    m_forward = button(QStyle::SP_MediaSkipForward, kForwardId, QStringLiteral("TimeLineForward"));
    connect(m_play, &QToolButton::clicked, this, &CPanelMainTL::OnPlay);
    connect(m_back, &QToolButton::clicked, this, &CPanelMainTL::OnBack);
    connect(m_forward, &QToolButton::clicked, this, &CPanelMainTL::OnForward);

    m_timeLabel = new CCtrlLabel(this);
    m_timeLabel->Create(QStringLiteral("00:00:00.0"), SS_LEFT, QRect(0, 0, 100, kLabelHeight), this, -1);
    m_timeLabel->SetFont(GetFontMgr().GetFont(2, 8, false, false));
    m_timeLabel->SetTransparent(true);
    setAcceptDrops(false); // files are dropped on the grid
    m_slides->RefreshThumbnails(true, true);
}

// Tasks paused for a running playback are resumed here, since the panel will not be there to
// handle the final state message. The list is released by hand while the grid and the preview
// still exist: as child widgets they are deleted later, by the QWidget destructor.
CPanelMainTL::~CPanelMainTL()
{
    if (m_playing)
        ResumeAll();
    m_preview->Stop(false, 0);
    m_slides.reset();
}

CPanelMainList& CPanelMainTL::Slides()
{
    return *m_slides;
}

// The scroll bar's height is counted whether or not it shows, so the layout does not jump when it
// appears.
int CPanelMainTL::GridHeight() const
{
    const int scrollBar = m_grid->horizontalScrollBar()->sizeHint().height();
    return m_grid->CellHeight() + CTimeLineGrid::kBandHeight + scrollBar + 2 * m_grid->frameWidth() + 2;
}

// Puts the grid along the bottom and the buttons just above it. At 800 wide with B = 396, play is
// at (8, 364), back at (724, 364) and forward at (760, 364); the time label starts above back.
void CPanelMainTL::Layout()
{
    const int W = width();
    const int H = height();
    if (W <= 0 || H <= 0)
        return;
    const int G = GridHeight();
    m_grid->setGeometry(0, H - G, W, G);
    const int B = H - G - 4;
    const QSize b(kButtonSide, kButtonSide);
    m_play->move(8, B - b.height());
    m_forward->move(W - b.width() - 8, B - b.height());
    m_back->move(W - 2 * b.width() - 12, B - b.height());
    m_timeLabel->setGeometry(W - 2 * b.width() - 12, 0, 2 * b.width() + 12, kLabelHeight);
    const QRect frame = TimelinePreviewFrame(size(), G, b);
    // QRect's right and bottom are the last pixels inside, while this rectangle takes the edges
    // after them, hence the + 1. A panel no wider than five buttons leaves no frame, and the
    // preview then keeps its place.
    PixelRect rect{frame.left(), frame.top(), frame.right() + 1, frame.bottom() + 1};
    if (!rect.IsEmpty())
        m_preview->FitToAspect(rect, GetSettingInt(QStringLiteral("AspRatio"), 0) == 1, false);
}

void CPanelMainTL::resizeEvent(QResizeEvent* event)
{
    QWidget::resizeEvent(event);
    Layout();
}

void CPanelMainTL::paintEvent(QPaintEvent*)
{
    QPainter p(this);
    p.fillRect(rect(), Qt::white);
}

void CPanelMainTL::hideEvent(QHideEvent* event)
{
    m_preview->Stop(true, 0);
    QWidget::hideEvent(event);
}

// The strip is given the album even when it is null, so it does not hold on to the previous one.
// Fade times count only while the album's fade flag is set; otherwise both are passed as zero.
void CPanelMainTL::GiveMusicToStrip()
{
    CAlbum* album = m_slides->GetAlbum();
    CMusicTimeline* strip = m_grid->MusicStrip();
    strip->SetAlbum(album);
    if (!album)
        return;
    const int flags = album->GetMusicFlags();
    const bool fades = flags & CAlbum::kMusicFade;
    strip->SetFades(fades ? album->GetMusicFade(true) : 0.0, fades ? album->GetMusicFade(false) : 0.0,
                    flags & CAlbum::kMusicLoop);
}

void CPanelMainTL::OnUpdate(int hint, void* sender)
{
    // The list's own hints come back with the list as sender and are dropped, as the panel already
    // shows that change. The cast gives the base class address, the type under which the list
    // names itself.
    if (sender == static_cast<CPanelMainList*>(m_slides.get()))
        return;
    m_preview->Stop(true, 0);
    if ((hint == kHintReload || hint == kHintStructure) && m_preview->GetAlbum() != GetCurrentAlbum())
        m_preview->Clear(); // the album it showed may be on its way out
    m_preview->update();
    m_slides->OnUpdate(hint, sender);
    // Placed anew after each hint because the layout also depends on the aspect ratio setting, not
    // just on the panel's size.
    Layout();
}

// ---- Preview and slider ----

void CPanelMainTL::ShowTime(double seconds)
{
    m_timeLabel->SetText(TimelineTimeText(seconds));
    update();
}

// Reuses the preview when it already holds the album and hands the album over otherwise. The label
// shows the position read back after the seek instead of one computed from the column.
void CPanelMainTL::OnPositionChosen(int column, int part)
{
    CAlbum* album = m_slides->GetAlbum();
    if (!album)
        return;
    if (m_preview->GetAlbum() == album)
        m_preview->UpdateSize();
    else
        m_preview->SetAlbum(album, nullptr);
    m_preview->SeekToSlide(column, part == 0);
    ShowTime(m_preview->GetPosition());
}

// The single path for slide edits, from the grid as well as from the list's commits. The video
// cells are refitted first so the commit includes the result, and the preview reloads only after
// the album has the new slides. A negative column means staying at the grid's mark.
void CPanelMainTL::OnSlidesChanged(bool reloadSound, int column)
{
    m_grid->RefitVideoCells();
    m_slides->CommitList();
    m_preview->Stop(true, 0);
    m_preview->Reload(reloadSound);
    int part = 1;
    if (column < 0) {
        m_grid->MarkPosition(&column, &part);
        // Without a mark the preview goes to the start of the first slide, where part 0 makes the
        // seek flag true.
        if (column < 0) {
            m_grid->Step(-1, false);
            column = 0;
            part = 0;
        } else {
            m_grid->Step(0, false);
        }
    }
    m_preview->SeekToSlide(column, part == 0);
    ShowTime(m_preview->GetPosition());
}

// Keeps the flag, the grid's lock and the button's icon together, so they should change only
// through here. The play button doubles as the stop button.
void CPanelMainTL::SetPlaying(bool playing)
{
    m_playing = playing;
    m_grid->SetLocked(playing);
    m_play->setIcon(style()->standardIcon(playing ? QStyle::SP_MediaStop : QStyle::SP_MediaPlay));
    m_play->update();
}

void CPanelMainTL::OnPlay()
{
    CAlbum* album = m_slides->GetAlbum();
    if (!album || album->GetSlideCount() == 0)
        return;
    // Only asks the preview to stop. The flag, the lock and the paused tasks are put back by
    // OnPreviewState when the state message arrives.
    if (m_playing) {
        m_preview->Stop(true, 0);
        return;
    }
    PauseAllExcept(nullptr);
    m_paused = true;
    int column = -1;
    int part = 0;
    m_grid->MarkPosition(&column, &part);
    // A mark on the end cell has nothing after it to play, so playback starts over: with 3 slides,
    // column 3 becomes -1.
    if (column >= m_slides->GetCount())
        column = -1;
    if (column < 0) {
        m_grid->EnsureColumnVisible(0);
        part = 0;
    } else {
        m_grid->EnsureColumnVisible(column);
    }
    if (m_preview->GetAlbum() != album)
        m_preview->SetAlbum(album, nullptr);
    m_preview->SeekToSlide(column, part == 0);
    if (m_preview->Play()) {
        SetPlaying(true);
    } else {
        // No run has started, so the tasks are resumed at once instead of waiting for a state
        // message.
        m_paused = false;
        ResumeAll();
    }
}

// During play the grid is locked and is not stepped here. The direction goes to the preview with
// the stop, and OnPreviewState makes the step from the value in the state message.
void CPanelMainTL::OnBack()
{
    if (m_playing)
        m_preview->Stop(true, -1);
    else
        m_grid->Step(-1, false);
}

void CPanelMainTL::OnForward()
{
    if (m_playing)
        m_preview->Stop(true, 1);
    else
        m_grid->Step(1, false);
}

void CPanelMainTL::OnPreviewState(qint64 endedByItself, qint64 stop)
{
    // Kept before SetPlaying clears it. A state message that arrives outside a playback must not
    // move the mark, but it still resumes tasks that are paused.
    const bool wasPlaying = m_playing;
    SetPlaying(false);
    // The tasks paused at play resume however the run ended.
    if (m_paused) {
        m_paused = false;
        ResumeAll();
    }
    if (!wasPlaying)
        return;
    if (endedByItself == 1)
        m_grid->Step(-1, true);
    else
        m_grid->Step(int(std::clamp<qint64>(stop, -1, 1)), false);
}

bool CPanelMainTL::event(QEvent* event)
{
    if (const platform::MessageEvent* message = platform::AsMessage(event)) {
        switch (message->Message()) {
        case kMsgPosition: {
            const qint64 frame = message->WParam();
            const qint64 frames = message->LParam();
            // Frames count from 0, so the last one is frames - 1: with 101 frames over 10 s, frame
            // 50 gives 5.0 and frame 100 gives 10.0. A single frame or none gives 0 and avoids
            // dividing by zero.
            const double t = frames > 1 ? m_preview->GetDuration() * double(frame) / double(frames - 1) : 0.0;
            ShowTime(t);
            m_grid->FollowTime(t);
            break;
        }
        case kMsgState: OnPreviewState(message->WParam(), message->LParam()); break;
        case kThumbReadyMessage: m_slides->OnThumbReady(int(message->WParam()), int(message->LParam())); break;
        default: break;
        }
        // Platform messages end here, known or not, and do not reach QWidget.
        return true;
    }
    return QWidget::event(event);
}

// ---- The grid's reports ----

void CPanelMainTL::OnGridSlidesChanged(bool effectOnly, int column)
{
    // The flag turns round: a change of effect alone lets the preview keep its sound, while
    // commits from the list always reload it.
    OnSlidesChanged(!effectOnly, column);
}

void CPanelMainTL::OnGridDeleteSelected()
{
    m_slides->DeleteSelected();
}

void CPanelMainTL::OnGridCopy()
{
    m_slides->CopyToClipboard();
}

void CPanelMainTL::OnGridPaste()
{
    m_slides->Paste();
}

bool CPanelMainTL::OnGridCanPaste()
{
    return m_slides->CanPaste();
}

void CPanelMainTL::OnGridRightClick(int column, const QPoint& globalPos)
{
    const CGridCellImage* cell = m_grid->Cell(column);
    if (!cell || cell->IsEndCell())
        return;
    // A click outside the selection selects just that column, so the menu's commands act on the
    // slide under the pointer; a click inside keeps a multiple selection.
    if (!(cell->state & kCellSelected))
        m_grid->SelectOnly(column);
    m_grid->viewport()->update();
    m_slides->ShowContextMenu(column, globalPos);
}

void CPanelMainTL::OnGridDoubleClick(int column)
{
    emit DoubleClicked(column);
}

void CPanelMainTL::OnGridFilesDropped(const QStringList& paths, int index)
{
    // Thumbnails start only when a slide was added, and false keeps the pictures already made.
    if (m_slides->AddUserFiles(paths, index) > 0)
        m_slides->RefreshThumbnails(true, false);
}
