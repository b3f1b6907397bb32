/*
 * Edits the background music of the current album. m_rows holds copies of the album's tracks and
 * silences; user actions change these rows, FillList redraws the table from them, and Apply writes
 * rows, fades, loop and volume back to the album. Apply then sends a refresh hint that returns
 * through OnUpdate to Refresh, which builds m_rows anew, so no reference to a row may be used
 * after Apply. m_filling keeps control changes made by the code from counting as the user's. The
 * fitting commands work the other way round and change slide times to suit the music.
 */
#include "bars/BarMusic.h"

#include "bars/MusicFit.h"
#include "editors/SoundDialogs.h"
#include "editors/BrowseMedia.h"
#include "controls/CtrlCommand.h"
#include "controls/CtrlLabel.h"
#include "controls/CtrlListFile.h"
#include "controls/CtrlSliderMac.h"
#include "controls/MsgBox.h"
#include "controls/OwnerDrawButton.h"
#include "core/Album.h"
#include "core/MainDoc.h"
#include "core/Project.h"
#include "core/Slide.h"
#include "platform/LangPack.h"
#include "util/AppContext.h"
#include "util/FontMgr.h"
#include "util/NumberRange.h"
#include "util/PathUtil.h"
#include "util/Settings.h"
#include "util/TaskPause.h"
#include "util/TimeText.h"
#include "util/UiText.h"
#include "util/WaitCursor.h"

#include <QClipboard>
#include <QDragEnterEvent>
#include <QGuiApplication>
#include <QFileInfo>
#include <QHeaderView>
#include <QKeyEvent>
#include <QLineEdit>
#include <QMimeData>
#include <QPainter>
#include <QStyledItemDelegate>
#include <QTimer>

#include <algorithm>
#include <cmath>

namespace {

constexpr unsigned kTextCopyQuestion = 10097;
constexpr unsigned kTextCopyCaption = 10098;
constexpr unsigned kTextMusic = 10099;
constexpr unsigned kTextFitCaption = 10101;
constexpr unsigned kTextEmptyList = 10110;
constexpr unsigned kTextNotSound = 10111;
constexpr unsigned kTextCannotAdd = 10112;
constexpr unsigned kTextFadeIn = 10113;
constexpr unsigned kTextFadeOut = 10114;
constexpr unsigned kTextLoop = 10115;
constexpr unsigned kTextColumnTrack = 10116;
constexpr unsigned kTipFadeIn = 10120;
constexpr unsigned kTipFadeOut = 10121;
constexpr unsigned kTipLoop = 10122;
constexpr unsigned kTextSelectCaption = 10125;
constexpr unsigned kTextSelectTrack = 10126;
constexpr unsigned kTextAlbum = 10127;
constexpr unsigned kTextVolume = 10128;
constexpr unsigned kTextCopyToAll = 10169;
constexpr unsigned kTextColumnLength = 10192;
constexpr unsigned kTextSilence = 10245;
constexpr unsigned kTextColumnStart = 10248;
constexpr unsigned kTextTrimmed = 10262;
constexpr unsigned kTextNotThere = 10589;
constexpr int kPictureAdd = 209;
constexpr int kPictureRemove = 212;
// Used when the AudioFade setting is absent; Apply cuts the value to whole seconds.
constexpr float kDefaultFade = 4.0f;
// The longest silence the length field (mm:ss.cc) holds.
constexpr double kMaxSilence = 99 * 60 + 99.99;

const QColor kSilenceText(0x88, 0x88, 0x88);
const QColor kPlayingRow(0xFF, 0xFF, 0x00);
const QColor kRowColours[3] = {QColor(0xFC, 0xE4, 0xE4), QColor(0xE5, 0xF6, 0xE0), QColor(0xE7, 0xEB, 0xF7)};

// The format changes at one hour: 3599 seconds still use format 6, 3600 use format 3.
QString LengthText(double seconds)
{
    return FormatLocaleTime(seconds, seconds >= 3600.0 ? 3 : 6);
}

CCtrlLabel* MakeLabel(QWidget* parent, int id, const QString& text, int family, int size, bool bold)
{
    auto* label = new CCtrlLabel(parent);
    label->SetDlgCtrlID(id);
    label->SetFont(GetFontMgr().GetFont(family, size, bold, false));
    label->SetBkColor(Qt::white);
    label->SetTextColor(Qt::black);
    label->SetText(text);
    return label;
}

CCtrlCheckBoxMac* MakeCheck(QWidget* parent, int id, unsigned tip)
{
    auto* box = new CCtrlCheckBoxMac(parent);
    box->SetDlgCtrlID(id);
    box->setToolTip(LoadUiText(tip));
    return box;
}

} // namespace

const char* const CBarMusic::kMusicExtensions = "mp3;wav;mpa;mp2;m2a;mp4;m4v;mov;mpg;3gp";

// ---- the track list ----

// The editor of a silence's length: mm:ss.cc with the user's separators.
class LengthDelegate : public QStyledItemDelegate {
public:
    LengthDelegate(CBarMusic& bar, QObject* parent) : QStyledItemDelegate(parent), m_bar(bar) {}

    // The editor exists only for cells flagged editable, which FillList grants to the length
    // column of silences.
    QWidget* createEditor(QWidget* parent, const QStyleOptionViewItem&, const QModelIndex&) const override
    {
        auto* edit = new QLineEdit(parent);
        // mm:ss.cc, built by parts: "%199" would read as the placeholder %19
        const QString digits = QStringLiteral("99");
        edit->setInputMask(digits + LocaleTimeSeparator() + digits + LocaleDecimalSeparator() + digits);
        return edit;
    }
    void setEditorData(QWidget* editor, const QModelIndex& index) const override
    {
        const int row = index.row();
        // Shown in the same format 4 that SetSilenceLength parses and compares with, so text left
        // untouched can be recognised there.
        if (row < m_bar.GetRowCount())
            static_cast<QLineEdit*>(editor)->setText(FormatLocaleTime(m_bar.GetRow(row).GetLength(), 4));
    }
    void setModelData(QWidget* editor, QAbstractItemModel*, const QModelIndex& index) const override
    {
        // the bar rebuilds the list: not while the editor closes
        const QString text = static_cast<QLineEdit*>(editor)->text();
        const int row = index.row();
        CBarMusic* bar = &m_bar;
        // The text is read now because the editor is about to close, while the change waits for
        // the event loop. The bar is the timer's context, so the call is dropped if the bar is
        // gone by then. Only the row number is kept; SetSilenceLength checks that it still names a
        // silence.
        QTimer::singleShot(0, bar, [bar, row, text] { bar->SetSilenceLength(row, text); });
    }

private:
    CBarMusic& m_bar;
};

// The table itself keeps no music data: its rows run parallel to the bar's m_rows, and key
// presses, drops and activations are turned into calls on the bar.
class CBarMusic::CMusicFileList : public QTableWidget {
public:
    explicit CMusicFileList(CBarMusic& bar) : QTableWidget(0, 3, &bar), m_bar(bar)
    {
        setSelectionBehavior(QAbstractItemView::SelectRows);
        setSelectionMode(QAbstractItemView::ExtendedSelection);
        // A second click on a selected cell starts editing; double click or Enter goes through
        // itemActivated to Activate instead.
        setEditTriggers(QAbstractItemView::SelectedClicked);
        setItemDelegateForColumn(2, new LengthDelegate(bar, this));
        verticalHeader()->hide();
        horizontalHeader()->setSectionsClickable(false);
        horizontalHeader()->setHighlightSections(false);
        setHorizontalHeaderLabels({LoadUiText(kTextColumnTrack), LoadUiText(kTextColumnStart), LoadUiText(kTextColumnLength)});
        setDragEnabled(true);
        setAcceptDrops(true);
        setDragDropMode(QAbstractItemView::DragDrop);
        setDropIndicatorShown(true);
        setWordWrap(false);
        connect(this, &QTableWidget::itemActivated, this, [this](QTableWidgetItem* item) { m_bar.Activate(item->row()); });
    }

protected:
    void keyPressEvent(QKeyEvent* event) override
    {
        // While a length is being edited these keys belong to the text, so Delete must not remove
        // the track.
        if (state() != QAbstractItemView::EditingState) {
            if (event->key() == Qt::Key_Delete) {
                m_bar.RemoveSelected();
                return;
            }
            if (event->matches(QKeySequence::Paste)) {
                m_bar.AddFiles(CCtrlListFile::LocalFiles(QGuiApplication::clipboard()->mimeData()));
                return;
            }
            if (event->matches(QKeySequence::Copy) || event->matches(QKeySequence::Cut)) {
                // the tracks' files, as a file manager takes them; silences have none
                QList<QUrl> urls;
                for (const QModelIndex& index : selectionModel()->selectedRows())
                    if (index.row() < m_bar.GetRowCount() && !m_bar.GetRow(index.row()).IsEmpty())
                        urls << QUrl::fromLocalFile(m_bar.GetRow(index.row()).GetPath());
                auto* data = new QMimeData;
                data->setUrls(urls);
                // The clipboard takes ownership of the data object. For a cut this has to happen
                // before RemoveSelected, which drops the rows the paths are read from.
                QGuiApplication::clipboard()->setMimeData(data);
                if (event->matches(QKeySequence::Cut))
                    m_bar.RemoveSelected();
                return;
            }
        }
        QTableWidget::keyPressEvent(event);
    }
    // Extends the base class's data rather than replacing it. Items arrive once per cell, so
    // column 0 alone is used; otherwise each file would be listed three times.
    QMimeData* mimeData(const QList<QTableWidgetItem*>& items) const override
    {
        // a row dragged out is its file
        QMimeData* data = QTableWidget::mimeData(items);
        QList<QUrl> urls;
        for (const QTableWidgetItem* item : items)
            if (item->column() == 0 && item->row() < m_bar.GetRowCount() && !m_bar.GetRow(item->row()).IsEmpty())
                urls << QUrl::fromLocalFile(m_bar.GetRow(item->row()).GetPath());
        // The base class returns null when there is nothing to drag.
        if (data)
            data->setUrls(urls);
        return data;
    }
    void dragEnterEvent(QDragEnterEvent* event) override
    {
        if (event->source() == this || event->mimeData()->hasUrls())
            event->acceptProposedAction();
        else
            event->ignore();
    }
    void dragMoveEvent(QDragMoveEvent* event) override
    {
        // The base call handles scrolling and the drop indicator but may refuse the position,
        // since the items carry no drop flag. The acceptance therefore has to come after it.
        QTableWidget::dragMoveEvent(event);
        if (event->source() == this || event->mimeData()->hasUrls())
            event->acceptProposedAction();
    }
    void dropEvent(QDropEvent* event) override
    {
        if (event->source() == this) {
            // The row under the pointer, before which the dragged rows go; below the last row it
            // is -1, taken as the end of the list.
            const int at = indexAt(event->position().toPoint()).row();
            std::vector<int> rows;
            for (const QModelIndex& index : selectionModel()->selectedRows())
                rows.push_back(index.row());
            // The selection model gives rows in no promised order, and MoveRows needs them
            // ascending.
            std::sort(rows.begin(), rows.end());
            // With a move action the view would delete the dragged rows itself once the drag ends.
            // MoveRows has already rearranged m_rows and redrawn the table, so the view is told
            // that nothing was moved.
            event->setDropAction(Qt::IgnoreAction);
            event->accept();
            m_bar.MoveRows(rows, at < 0 ? rowCount() : at);
            return;
        }
        event->acceptProposedAction();
        // Files from elsewhere are appended at the end, wherever they are dropped.
        m_bar.AddFiles(CCtrlListFile::LocalFiles(event->mimeData()));
    }
    void paintEvent(QPaintEvent* event) override
    {
        QTableWidget::paintEvent(event);
        if (rowCount() == 0) {
            // Painting in a scroll area has to go to the viewport, and after the base class, which
            // would otherwise paint over the hint.
            QPainter p(viewport());
            p.setPen(palette().color(QPalette::Text));
            p.drawText(viewport()->rect().adjusted(8, 0, -8, 0), Qt::AlignCenter | Qt::TextWordWrap,
                       LoadUiText(kTextEmptyList));
        }
    }

private:
    CBarMusic& m_bar;
};

// ---- the bar ----

CBarMusic::CBarMusic(QWidget* parent) : platform::MessageHandler<QWidget>(parent)
{
    setObjectName(QStringLiteral("BarMusic"));
    setWindowTitle(QStringLiteral("BarMusic"));
    setAcceptDrops(true);
    setAutoFillBackground(true);
    QPalette white = palette();
    white.setColor(QPalette::Window, Qt::white);
    setPalette(white);
    const platform::LangPack& pack = platform::LangPack::Instance();

    m_list = new CMusicFileList(*this);
    m_title = MakeLabel(this, kIdTitle, QString(), 2, 10, true);
    m_albumLength = MakeLabel(this, kIdAlbumLength, QString(), 2, 8, false);
    m_musicLength = MakeLabel(this, kIdMusicLength, QString(), 2, 8, false);
    m_tools = new CCtrlBtnMenu(kMenuTools, QStringLiteral("Tools"), this);
    m_tools->SetDlgCtrlID(kIdTools);
    m_tools->setFont(GetFontMgr().GetFont(0, 8, false, false));
    m_tools->SetOwner(this);
    m_volumeLabel = MakeLabel(this, kIdVolumeLabel, QString(), 2, 8, false);
    m_volume = new CCtrlSliderMac(this);
    m_volume->setRange(0, 100);
    m_volume->setValue(100);
    m_volume->setTickPosition(QSlider::NoTicks);
    m_add = new CCtrlBtnMac(this);
    m_add->SetDlgCtrlID(kIdAdd);
    m_add->SetIcon(QPixmap::fromImage(pack.Picture(kPictureAdd)));
    m_remove = new CCtrlBtnMac(this);
    m_remove->SetDlgCtrlID(kIdRemove);
    m_remove->SetIcon(QPixmap::fromImage(pack.Picture(kPictureRemove)));
    m_play = new CCtrlAudioBtn(this);
    m_play->SetDlgCtrlID(kIdPlay);
    m_play->SetOwner(this);
    // The play button reports back through OnAudioBtnMessage with these ids; the query comes
    // before playback and is where the track gets chosen.
    m_play->SetNotifyMessages(kMsgPlayStarted, kMsgPlayStopped, kMsgPlayQuery, 0);
    // the copy-to-all command is on the Tools menu; its button has no place in the layout
    m_copyToAll = new CCtrlBtnMac(LoadUiText(kTextCopyToAll), this);
    m_copyToAll->SetDlgCtrlID(kIdCopyToAll);
    m_copyToAll->hide();
    m_fadeIn = MakeCheck(this, kIdFadeIn, kTipFadeIn);
    m_fadeInLabel = MakeLabel(this, kIdFadeInLabel, LoadUiText(kTextFadeIn), 2, 9, false);
    m_fadeOut = MakeCheck(this, kIdFadeOut, kTipFadeOut);
    m_fadeOutLabel = MakeLabel(this, kIdFadeOutLabel, LoadUiText(kTextFadeOut), 2, 9, false);
    m_loop = MakeCheck(this, kIdLoop, kTipLoop);
    m_loopLabel = MakeLabel(this, kIdLoop + 1, LoadUiText(kTextLoop), 2, 9, false);
    // Only writes the label here, as no album has been taken yet.
    OnVolumeChanged(100);

    connect(m_add, &QAbstractButton::clicked, this, [this] { OnCommand(kIdAdd); });
    connect(m_remove, &QAbstractButton::clicked, this, [this] { OnCommand(kIdRemove); });
    connect(m_copyToAll, &QAbstractButton::clicked, this, [this] { OnCommand(kIdCopyToAll); });
    for (CCtrlCheckBoxMac* box : {m_fadeIn, m_fadeOut, m_loop})
        connect(box, &CCtrlBtnMac::BnClicked, this, [this](int id) { OnCommand(id); });
    // Keyboard and wheel changes come in here as well as drags; values set by Refresh are kept out
    // by m_filling.
    connect(m_volume, &QSlider::valueChanged, this, [this](int value) {
        if (!m_filling)
            OnVolumeChanged(value);
    });
    // a drag is one change, taken when the thumb is let go
    connect(m_volume, &QSlider::sliderReleased, this, [this] { OnVolumeChanged(m_volume->value()); });
    resize(600, 200);
    // Leaves an empty list for now; the album is picked up in OnUpdate.
    Refresh();
}

CBarMusic::~CBarMusic()
{
    // The button may still point to m_playing, a member that is destroyed before the base class
    // deletes the child widgets, so the pointer is taken away first.
    m_play->SetMusicFile(nullptr);
}

QSize CBarMusic::minimumSizeHint() const
{
    // The tools end at 396, the volume takes 110 from the right (see Layout).
    return QSize(396 + 10 + 110, 0);
}

void CBarMusic::Layout()
{
    const int cx = width();
    const int cy = height();
    m_list->setGeometry(6, 48, std::max(0, cx - 12), std::max(0, cy - 85));
    // In a bar 600 wide the list gets 588 pixels and the name column 600 - 12 - 80 - 120 - 12 =
    // 376, so the three columns stop 12 pixels short of the list's width.
    const int rest = std::max(0, cx - 12 - 80 - 120 - 12);
    m_list->setColumnWidth(0, rest);
    m_list->setColumnWidth(1, 80);
    m_list->setColumnWidth(2, 120);
    m_title->setGeometry(6, 4, cx / 2, 20);
    m_albumLength->setGeometry(6, 24, 140, 20);
    m_musicLength->setGeometry(161, 24, 120, 20);
    m_tools->setGeometry(316, 24, 80, 20); // on the line of the lengths, below the title
    m_volumeLabel->setGeometry(cx - 110, 8, 100, 16);
    m_volume->setGeometry(cx - 110, 24, 100, 20);
    m_add->setGeometry(8, cy - 29, 30, 20);
    m_remove->setGeometry(46, cy - 29, 30, 20);
    m_play->setGeometry(84, cy - 29, 30, 20);
    m_fadeIn->setGeometry(cx - 270, cy - 27, 15, 20);
    m_fadeInLabel->setGeometry(cx - 252, cy - 25, 60, 20);
    m_fadeOut->setGeometry(cx - 172, cy - 27, 15, 20);
    m_fadeOutLabel->setGeometry(cx - 154, cy - 25, 75, 20);
    m_loop->setGeometry(cx - 64, cy - 27, 15, 20);
    m_loopLabel->setGeometry(cx - 46, cy - 25, 40, 20);
}

void CBarMusic::dragEnterEvent(QDragEnterEvent* event)
{
    // Together with dropEvent this lets files be dropped on the bar's margins too, not just on the
    // list.
    if (event->mimeData()->hasUrls())
        event->acceptProposedAction();
}

void CBarMusic::dropEvent(QDropEvent* event)
{
    event->acceptProposedAction();
    AddFiles(CCtrlListFile::LocalFiles(event->mimeData()));
}

void CBarMusic::resizeEvent(QResizeEvent*)
{
    Layout();
}

void CBarMusic::showEvent(QShowEvent*)
{
    UpdateLengthLabels();
}

void CBarMusic::paintEvent(QPaintEvent*)
{
    QPainter p(this);
    p.fillRect(rect(), Qt::white);
}

void CBarMusic::OnUpdate(int hint, void*)
{
    switch (hint) {
    case kHintAll:
    case kHintNewAlbum:
        // Playback stops before the album changes, since the track being played belongs to the old
        // one. A plain refresh starts below and lets it play on.
        m_play->Stop();
        [[fallthrough]];
    case kHintRefresh:
        m_album = GetCurrentAlbum();
        Refresh();
        // Read by SendRefreshHint to find out whether its hint came back to this bar.
        m_refreshed = true;
        break;
    case kHintAlbumName:
        if (m_album)
            m_title->SetText(m_album->GetDisplayName(false));
        break;
    case kHintLengths:
        UpdateLengthLabels();
        break;
    default:
        break;
    }
}

void CBarMusic::Refresh()
{
    if (!m_album) {
        m_rows.clear();
        FillList();
        return;
    }
    // every track stays, those that cannot be read now too (shown greyed): the rows are
    // what the next change writes back as the album's music
    m_rows.clear();
    for (const CMusicFile& music : m_album->GetMusicList())
        m_rows.push_back(std::make_unique<CMusicFile>(music));
    FillList();
    // Set only now because FillList clears the flag when it ends. Without it, setValue below would
    // reach OnVolumeChanged as if the user had moved the slider.
    m_filling = true;
    m_title->SetText(m_album->GetDisplayName(false));
    // A fade box is ticked only if the album's fade flag is set and that side has a length above
    // 0, which mirrors how Apply stores one fade without the other.
    const bool fades = (m_album->GetMusicFlags() & CAlbum::kMusicFade) != 0;
    m_fadeIn->SetCheck(fades && m_album->GetMusicFade(true) > 0 ? 1 : 0);
    m_fadeOut->SetCheck(fades && m_album->GetMusicFade(false) > 0 ? 1 : 0);
    m_loop->SetCheck((m_album->GetMusicFlags() & CAlbum::kMusicLoop) ? 1 : 0);
    m_volume->setValue(m_album->GetMusicVolume());
    // Written by hand, because the slider's signal is ignored while m_filling is set.
    m_volumeLabel->SetText(QStringLiteral("%1: %2").arg(LoadUiText(kTextVolume)).arg(m_album->GetMusicVolume()));
    m_filling = false;
    UpdateLengthLabels();
}

void CBarMusic::FillList()
{
    m_filling = true;
    // Read before the table is cleared. The selection is restored by row number, not by track:
    // after removing row 2 of five, the track that moved up into row 2 is selected.
    const std::vector<int> selected = SelectedRows();
    m_list->clearContents();
    m_list->setRowCount(static_cast<int>(m_rows.size()));
    double start = 0.0;
    const QString playing = m_playing.GetPath();
    int row = 0;
    for (const auto& music : m_rows) {
        const bool silence = music->IsEmpty();
        // A silence has no file and is not counted as unreadable; both are greyed, but only an
        // unreadable track is set in italics.
        const bool unreadable = !silence && !music->IsValid();
        QString length = FormatLocaleTime(music->GetLength(), 6);
        if (music->IsTrimmed())
            length += QLatin1Char(' ') + LoadUiText(kTextTrimmed) + QLatin1Char(' ');
        const QString texts[3] = {silence ? LoadUiText(kTextSilence, UiTextParens) : music->GetFileName(),
                                  FormatLocaleTime(start, 6), length};
        QColor background = Qt::white;
        // The playing track is recognised by its path, ignoring case, so a file listed twice is
        // highlighted in both rows. Other tracks cycle through three colours by row, and silences
        // stay white.
        if (!silence)
            background = !playing.isEmpty() && music->GetPath().compare(playing, Qt::CaseInsensitive) == 0
                             ? kPlayingRow
                             : kRowColours[row % 3];
        for (int column = 0; column < 3; ++column) {
            auto* item = new QTableWidgetItem(texts[column]);
            Qt::ItemFlags flags = Qt::ItemIsEnabled | Qt::ItemIsSelectable | Qt::ItemIsDragEnabled;
            // This flag is what limits editing to a silence's length; a real track's length is
            // changed through the trim dialog.
            if (silence && column == 2)
                flags |= Qt::ItemIsEditable;
            item->setFlags(flags);
            item->setBackground(background);
            if (silence || unreadable)
                item->setForeground(kSilenceText);
            if (unreadable) {
                QFont font = m_list->font();
                font.setItalic(true);
                item->setFont(font);
                item->setToolTip(music->GetPath() + QLatin1Char('\n') + LoadUiText(kTextNotSound));
            } else if (!silence) {
                item->setToolTip(music->GetPath());
            }
            m_list->setItem(row, column, item);
        }
        // Each row starts where the one before it ends: lengths of 60, 30 and 45 seconds give
        // starts of 0, 60 and 90.
        start += music->GetLength();
        ++row;
    }
    m_list->clearSelection();
    for (int r : selected)
        if (r < m_list->rowCount())
            m_list->selectionModel()->select(m_list->model()->index(r, 0),
                                             QItemSelectionModel::Select | QItemSelectionModel::Rows);
    m_filling = false;
}

void CBarMusic::UpdateLengthLabels()
{
    if (!m_album)
        return;
    m_albumLength->SetText(QStringLiteral("%1: %2").arg(LoadUiText(kTextAlbum), LengthText(m_album->GetDuration())));
    m_musicLength->SetText(QStringLiteral("%1: %2").arg(LoadUiText(kTextMusic), LengthText(m_album->GetMusicDuration())));
}

// Writes the rows and the state of the controls to the given album, or to the current one if none
// is given. It replaces the album's music instead of merging, so m_rows must be complete when this
// is called.
void CBarMusic::Apply(CAlbum* album)
{
    CAlbum* target = album ? album : m_album;
    if (!target)
        return;
    // the bar's own track plays on: the rows still hold it (a removed one was stopped)
    PauseAllExcept(m_play->GetPauseTask());
    // The rows are copies made by Refresh, so emptying the album's list does not touch them.
    target->RemoveAllMusic();
    for (const auto& music : m_rows)
        target->InsertMusic(*music, -1);
    const bool fadeIn = m_fadeIn->GetCheck() != 0;
    const bool fadeOut = m_fadeOut->GetCheck() != 0;
    if (!fadeIn && !fadeOut) {
        target->SetMusicFlags(0, CAlbum::kMusicFade);
    } else {
        // The cast drops the fraction, so a setting of 4.5 gives 4 seconds. Both fades share one
        // flag, and an unticked side is stored as length 0.
        const int seconds = static_cast<int>(GetSettingFloat(QStringLiteral("AudioFade"), kDefaultFade));
        target->SetMusicFlags(CAlbum::kMusicFade, 0);
        target->SetMusicFade(true, fadeIn ? seconds : 0);
        target->SetMusicFade(false, fadeOut ? seconds : 0);
    }
    if (m_loop->GetCheck())
        target->SetMusicFlags(CAlbum::kMusicLoop, 0);
    else
        target->SetMusicFlags(0, CAlbum::kMusicLoop);
    target->SetMusicVolume(m_volume->value());
    target->NotifyChanged();
    // Other albums, as written by CopyToAll, need no redraw of this bar. For the current one the
    // hint leads back to Refresh, which replaces the objects in m_rows.
    if (target == m_album) {
        UpdateLengthLabels();
        SendRefreshHint();
    }
}

void CBarMusic::SendRefreshHint()
{
    // Cleared before the call and set again by OnUpdate if a view passes the hint back during it;
    // this relies on UpdateAllViews running its updates before it returns.
    m_refreshed = false;
    if (CMainDoc* doc = CMainDoc::GetActiveDoc())
        doc->UpdateAllViews(nullptr, kHintRefresh, this);
    // the bar is no view of the document: unless a view passed the hint on to it (as the
    // main view does through the bar manager), it refreshes itself
    if (!m_refreshed)
        OnUpdate(kHintRefresh, this);
}

std::vector<int> CBarMusic::SelectedRows() const
{
    std::vector<int> rows;
    for (const QModelIndex& index : m_list->selectionModel()->selectedRows())
        rows.push_back(index.row());
    // Callers depend on the ascending order: front() is the topmost row, and RemoveSelected erases
    // from the back.
    std::sort(rows.begin(), rows.end());
    return rows;
}

void CBarMusic::Warn(unsigned text, unsigned caption)
{
    MsgBox(this, LoadUiText(text), LoadUiText(caption), MB_OK | MB_ICONWARNING);
}

void CBarMusic::OnMessage(const platform::MessageEvent& message)
{
    // Commands from the Tools menu arrive as messages and join the button clicks in OnCommand.
    if (message.Message() == controls::kWmCommand)
        OnCommand(static_cast<int>(message.WParam()));
}

void CBarMusic::OnCommand(int id)
{
    switch (id) {
    case kIdAdd: {
        QStringList paths;
        if (BrowseMusicFiles(paths) > 0)
            AddFiles(paths);
        break;
    }
    case kIdRemove:
        RemoveSelected();
        break;
    case kIdCopyToAll:
        CopyToAll();
        break;
    case kIdFadeIn:
    case kIdFadeOut:
    case kIdLoop:
        // The boxes have already changed, and Apply reads their state directly.
        Apply();
        break;
    case kCmdInsertSilence:
        InsertSilence();
        break;
    case kCmdFitAlbum:
        FitAlbum();
        break;
    case kCmdFitSelected:
        FitSelected();
        break;
    case kCmdStartAtSlide:
        StartAtSlide();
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

// Tells the user which file was refused and why. A file that does not exist gets its own text
// instead of the track's error text.
void TellMusicNotAdded(QWidget* parent, const CMusicFile& music)
{
    const QString path = music.GetPath();
    // exists() follows links: a link to nothing is not there either
    const QString reason = QFileInfo::exists(path) ? music.GetErrorText() : LoadUiText(kTextNotThere);
    QString text = LoadUiText(kTextCannotAdd);
    // The message must contain a first %s, which takes the path; a second one, for the reason, is
    // optional.
    text.replace(text.indexOf(QStringLiteral("%s")), 2, path);
    const qsizetype second = text.indexOf(QStringLiteral("%s"));
    if (second >= 0)
        text.replace(second, 2, reason);
    MsgBox(parent, text, LoadUiText(kTextNotSound), MB_OK | MB_ICONERROR);
}

void CBarMusic::AddFiles(const QStringList& paths)
{
    // The suffix is what follows the last dot and is compared without case, so "a.b.MP3" passes.
    // Folders and other file types are skipped silently, while a file of a listed type that cannot
    // be read is reported and the rest go on.
    const QStringList extensions = QString::fromLatin1(kMusicExtensions).split(QLatin1Char(';'));
    int added = 0;
    for (const QString& path : paths) {
        const QFileInfo info(path);
        if (info.isDir() || !extensions.contains(info.suffix(), Qt::CaseInsensitive))
            continue;
        auto music = std::make_unique<CMusicFile>(path);
        if (!music->IsValid()) {
            TellMusicNotAdded(this, *music);
            continue;
        }
        m_rows.push_back(std::move(music));
        ++added;
    }
    // One redraw and one write for the whole batch; if nothing was added, the album is left
    // unchanged.
    if (added > 0) {
        FillList();
        Apply();
    }
}

void CBarMusic::RemoveSelected()
{
    const std::vector<int> rows = SelectedRows();
    if (rows.empty())
        return;
    // Erasing from the highest row down keeps the remaining row numbers right: with rows 1 and 3,
    // removing 1 first would turn 3 into 2.
    for (auto it = rows.rbegin(); it != rows.rend(); ++it)
        m_rows.erase(m_rows.begin() + *it);
    if (m_play->IsPlaying()) {
        // Another row with the same file is enough to let playback go on. Stopping here matters
        // because Apply leaves the bar's own track running.
        const bool stillListed = std::any_of(m_rows.begin(), m_rows.end(), [this](const auto& music) {
            return music->GetPath().compare(m_playing.GetPath(), Qt::CaseInsensitive) == 0;
        });
        if (!stillListed)
            m_play->Stop();
    }
    FillList();
    Apply();
}

void CBarMusic::CopyToAll()
{
    if (!m_album)
        return;
    if (MsgBox(this, LoadUiText(kTextCopyQuestion), LoadUiText(kTextCopyCaption), MB_YESNO | MB_ICONQUESTION) != IDYES)
        return;
    CProject* project = GetAppContext().GetProject();
    if (!project)
        return;
    // Each other album has its music replaced by these rows and also takes over the fades, the
    // loop and the volume.
    for (int i = 0; i < project->GetAlbumCount(); ++i)
        if (CAlbum* album = project->GetAlbum(i); album && album != m_album)
            Apply(album);
}

void CBarMusic::InsertSilence()
{
    if (!m_album)
        return;
    const std::vector<int> rows = SelectedRows();
    // The silence goes above the topmost selected row, or at the end if nothing is selected.
    const int at = rows.empty() ? GetRowCount() : rows.front();
    auto silence = std::make_unique<CMusicFile>();
    silence->SetPath(QString(), true); // a minute of silence
    m_rows.insert(m_rows.begin() + at, std::move(silence));
    FillList();
    Apply();
    // Apply has normally rebuilt the table by now, so the item is looked up afresh and the row
    // checked again before its length is opened for editing.
    if (at < m_list->rowCount()) {
        m_list->selectRow(at);
        m_list->editItem(m_list->item(at, 2));
    }
}

// Takes the text from the length editor. The call arrives delayed, so the row may meanwhile be
// gone or hold a real track; both cases are ignored.
void CBarMusic::SetSilenceLength(int row, const QString& text)
{
    if (row < 0 || row >= GetRowCount() || !m_rows[static_cast<size_t>(row)]->IsEmpty())
        return;
    // what the field's mask holds, above 0; the length as it was shown is no change
    CMusicFile& silence = *m_rows[static_cast<size_t>(row)];
    // The largest text the mask allows, 99:99.99, is 5940 + 99.99 = 6039.99 seconds. Comparing
    // texts rather than numbers keeps hidden digits: a silence of 61.234 seconds shows as
    // 01:01.23, and closing the editor without a change must not cut it to 61.23.
    const double seconds = ParseLocaleTime(text, 4);
    if (!numbers::InRange(seconds, 0.0, kMaxSilence) || seconds <= 0.0 ||
        text == FormatLocaleTime(silence.GetLength(), 4))
        return;
    silence.SetLength(seconds);
    FillList();
    Apply();
}

// Moves rows to stand before row "to", counted in the old order. "from" must be ascending and free
// of duplicates. Example: with A B C D, from {0, 1} and to 3, both rows lie above the target, so
// it drops to 1; C D remain, and inserting at 1 and 2 gives C A B D.
void CBarMusic::MoveRows(const std::vector<int>& from, int to)
{
    if (from.empty())
        return;
    std::vector<std::unique_ptr<CMusicFile>> moved;
    int target = to;
    for (auto it = from.rbegin(); it != from.rend(); ++it) {
        // Every row number is checked before anything is taken out, so a bad one leaves the list
        // whole.
        if (*it < 0 || *it >= GetRowCount())
            return;
        if (*it < to)
            --target;
    }
    for (auto it = from.rbegin(); it != from.rend(); ++it) {
        // Taken from the back so that the lower numbers stay valid; inserting at the front of
        // "moved" restores the original order.
        moved.insert(moved.begin(), std::move(m_rows[static_cast<size_t>(*it)]));
        m_rows.erase(m_rows.begin() + *it);
    }
    target = std::clamp(target, 0, GetRowCount());
    // rows dropped where they were change nothing
    bool same = true;
    // Dropping rows 1 and 2 on row 2 gives target 1, where they already stood. The early return
    // must wait until they have been put back, since by now they are out of m_rows.
    for (size_t i = 0; i < from.size(); ++i)
        same = same && from[i] == target + static_cast<int>(i);
    for (auto& music : moved)
        m_rows.insert(m_rows.begin() + target++, std::move(music));
    if (same)
        return;
    FillList();
    Apply();
}

void CBarMusic::FitAlbum()
{
    if (!m_album)
        return;
    // Returns 0 on success, otherwise the id of the text that explains the refusal. It changes
    // slide times and not the music, so Apply is not involved.
    if (const unsigned refusal = musicfit::FitAlbum(*m_album, m_album->GetMusicDuration())) {
        Warn(refusal, kTextFitCaption);
        return;
    }
    m_album->NotifyChanged();
    UpdateLengthLabels();
    SendRefreshHint();
}

namespace {

// The list's own end transition, or the album's.
struct ListEnd : musicfit::EndTransition {
    IMusicSlideList& list;
    CAlbum& album;
    QString name;
    bool own = false;
    ListEnd(IMusicSlideList& l, CAlbum& a) : list(l), album(a)
    {
        own = list.GetEndTransition(&name, &seconds);
        if (!own)
            album.GetTransition(&name, &seconds);
    }
    void Set(double value) override
    {
        if (own)
            list.SetEndTransition(name, value);
        else
            album.SetTransition(&name, &value);
    }
};

} // namespace

void CBarMusic::FitSelected()
{
    // Besides the album this needs the slide list that the bar manager hands over; without it the
    // command does nothing.
    if (!m_album || !m_slideList)
        return;
    const std::vector<CSlide*> slides = m_slideList->GetSlides();
    // Flags run parallel to the slides, index for index. The target length is the sum of the
    // selected tracks, and stays 0 if none is selected.
    std::vector<bool> selected(slides.size());
    for (size_t i = 0; i < slides.size(); ++i)
        selected[i] = m_slideList->IsSelected(static_cast<int>(i));
    double length = 0.0;
    for (int row : SelectedRows())
        length += m_rows[static_cast<size_t>(row)]->GetLength();
    ListEnd end(*m_slideList, *m_album);
    if (const unsigned refusal = musicfit::FitSelected(slides, selected, end, length)) {
        Warn(refusal, kTextFitCaption);
        return;
    }
    m_slideList->SlidesChanged();
    UpdateLengthLabels();
}

// Makes the topmost selected track begin with the first selected slide. For a later track the
// slides before that slide are fitted to the music above it; for the first track there is no music
// above, so a silence is put in front instead.
void CBarMusic::StartAtSlide()
{
    if (!m_album || !m_slideList)
        return;
    const std::vector<CSlide*> slides = m_slideList->GetSlides();
    int first = -1;
    for (size_t i = 0; i < slides.size() && first < 0; ++i)
        if (m_slideList->IsSelected(static_cast<int>(i)))
            first = static_cast<int>(i);
    if (first < 0) {
        Warn(musicfit::kNoSlideChosen, kTextFitCaption);
        return;
    }
    const std::vector<int> rows = SelectedRows();
    if (rows.empty()) {
        Warn(musicfit::kNoTrackChosen, kTextFitCaption);
        return;
    }
    const int track = rows.front();
    if (track > 0) {
        double length = 0.0;
        // With 60 and 30 second tracks above the chosen one, the slides before the chosen slide
        // are fitted to 90 seconds.
        for (int row = 0; row < track; ++row)
            length += m_rows[static_cast<size_t>(row)]->GetLength();
        if (const unsigned refusal = musicfit::FitBefore(slides, first, length)) {
            Warn(refusal, kTextFitCaption);
            return;
        }
        m_slideList->SlidesChanged();
        UpdateLengthLabels();
        return;
    }
    // Three slides of 5 seconds with 1 second transitions before the chosen one add up to 18
    // seconds of silence. If the first slide is chosen the sum is 0 and nothing is inserted.
    double before = 0.0;
    for (int i = 0; i < first; ++i) {
        double display = 0.0;
        double transition = 0.0;
        slides[static_cast<size_t>(i)]->GetDurations(&display, &transition, nullptr);
        before += display + transition;
    }
    if (before > 0.0) {
        auto silence = std::make_unique<CMusicFile>();
        silence->SetPath(QString(), true);
        silence->SetLength(before);
        m_rows.insert(m_rows.begin(), std::move(silence));
        FillList();
        Apply();
    }
}

void CBarMusic::CutSilence()
{
    const std::vector<int> rows = SelectedRows();
    if (rows.empty()) {
        Warn(kTextSelectTrack, kTextSelectCaption);
        return;
    }
    bool changed = false;
    {
        // The inner block ends the wait cursor before the list is redrawn and the album written.
        CWaitCursor wait;
        // TrimSilence changes the row in place and reports whether it did; inserted silences have
        // no file to examine and are passed over.
        for (int row : rows)
            if (!m_rows[static_cast<size_t>(row)]->IsEmpty() && m_rows[static_cast<size_t>(row)]->TrimSilence())
                changed = true;
    }
    if (changed) {
        FillList();
        Apply();
    }
}

void CBarMusic::Trim()
{
    const std::vector<int> rows = SelectedRows();
    if (rows.empty()) {
        Warn(kTextSelectTrack, kTextSelectCaption);
        return;
    }
    // Only the topmost selected track is trimmed, even if several are selected.
    Activate(rows.front());
}

// Opens the fitting editor for a row: the length field for a silence, the trim dialog for a track.
// Unreadable tracks are ignored.
void CBarMusic::Activate(int row)
{
    if (row < 0 || row >= GetRowCount())
        return;
    CMusicFile& music = *m_rows[static_cast<size_t>(row)];
    if (!music.IsValid())
        return;
    if (music.IsEmpty()) {
        m_list->selectRow(row);
        m_list->editItem(m_list->item(row, 2));
        return;
    }
    m_play->Stop();
    ISoundDialogs* dialogs = GetSoundDialogs();
    ISoundDialogs::Trim trim;
    // The track is touched only if the dialog was confirmed and its result differs from the
    // present trim, which avoids a needless write and refresh.
    if (!dialogs || !dialogs->RunTrim(this, music, trim) || !trim.Changes(music))
        return;
    music.SetTrim(trim.start, trim.length);
    music.SetFade(true, trim.fadeIn);
    music.SetFade(false, trim.fadeOut);
    FillList();
    // Ends the use of "music": the refresh that follows replaces the object it refers to.
    Apply();
}

// Called for slider changes and again on release. During a drag isSliderDown() holds back Apply;
// at the release signal it is already false, so the final value is written once, and not at all if
// the thumb is back at the album's volume.
void CBarMusic::OnVolumeChanged(int value)
{
    m_volumeLabel->SetText(QStringLiteral("%1: %2").arg(LoadUiText(kTextVolume)).arg(value));
    // while the thumb is dragged only the label follows
    if (m_album && !m_filling && !m_volume->isSliderDown() && value != m_album->GetMusicVolume())
        Apply();
}

// Answers the play button. For the query, -1 means there is nothing to play: no selection, a
// silence or an unreadable track.
qint64 CBarMusic::OnAudioBtnMessage(unsigned message, qint64, qint64)
{
    switch (message) {
    case kMsgPlayQuery: {
        PauseAllExcept(nullptr);
        const std::vector<int> rows = SelectedRows();
        if (rows.empty())
            return -1;
        const CMusicFile& music = *m_rows[static_cast<size_t>(rows.front())];
        if (music.IsEmpty() || !music.IsValid())
            return -1;
        // The button plays from a separate copy, because Apply and Refresh may destroy the row
        // while the track is still running.
        m_playing.CopyFrom(music);
        m_play->SetMusicFile(&m_playing);
        return 0;
    }
    case kMsgPlayStarted:
        FillList();
        update();
        break;
    case kMsgPlayStopped:
        // The path is cleared before FillList, which otherwise would still highlight the row as
        // playing.
        m_playing.SetPath(QString(), true);
        FillList();
        update();
        ResumeAll();
        break;
    default:
        break;
    }
    return 0;
}
