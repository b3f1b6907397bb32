/*
 * Runs a one-page wizard that turns a clip show template into a folder of media files and rendered
 * videos. SetTemplate hands one CProjTmpl pointer to the main page and its tabs, and they all work
 * on that shared object: the pictures tab stores replacements in it as entry names and passes them
 * on to the preview. StartRender checks the folder chosen on the folder tab, extracts the media,
 * then collects the slides with more than one item. These are rendered one after another, with
 * OnRenderDone leading back into RenderNext. After the last one the video paths are stored in the
 * template and the wizard ends.
 */
#include "dialogs/DlgTmpl.h"

#include "controls/CtrlEdit.h"
#include "controls/CtrlImgList.h"
#include "controls/CtrlLabel.h"
#include "controls/CtrlSlider.h"
#include "controls/FileDialogs.h"
#include "controls/MsgBox.h"
#include "controls/OwnerDrawButton.h"
#include "core/Album.h"
#include "core/ClipShow.h"
#include "core/ControlServices.h"
#include "core/MainDoc.h"
#include "core/Slide.h"
#include "core/WindowServices.h"
#include "dialogs/DlgRenderFmt.h"
#include "dialogs/ProjTmplThumbCache.h"
#include "editors/CtrlPreviewAlbum.h"
#include "platform/LangPack.h"
#include "platform/PostMessage.h"
#include "render/AlbumFrameSrc.h"
#include "util/AppContext.h"
#include "util/Folders.h"
#include "util/FontMgr.h"
#include "util/NameCheck.h"
#include "util/PathUtil.h"
#include "util/Settings.h"
#include "util/UiText.h"

#include <QDir>
#include <QFile>
#include <QFileInfo>
#include <QImage>
#include <QSaveFile>
#include <QKeyEvent>
#include <QTimer>
#include <QPainter>
#include <QSet>

#include <algorithm>
#include <cmath>

namespace {

constexpr unsigned kTextTitle = 10509;
constexpr unsigned kTextPictures = 10226;
constexpr unsigned kTextSettings = 10244;
constexpr unsigned kTextFolderTab = 10483;
constexpr unsigned kTextFolderLabel = 10481;
constexpr unsigned kTextReplace = 10232;
constexpr unsigned kTextRestore = 10482;
constexpr unsigned kTextHint = 10517;
constexpr unsigned kTextNoFolder = 10139;
constexpr unsigned kTextNotWritten = 10510;
constexpr unsigned kTextNoRoom = 10870;
constexpr unsigned kTextNotWritable = 10876;
constexpr unsigned kTextControlCharsInFolder = 10893;
constexpr unsigned kTextPictureFiles = 10158;
constexpr int kPicturePlay = 211;
constexpr int kPicturePause = 215;
constexpr unsigned kMsgPosition = 1124;
constexpr unsigned kMsgState = 1125;
// Serves both IsPicture and the file chooser's filter. Entries must be lower case, because
// IsPicture lowers the suffix before it compares.
const char* const kPictureExtensions = "jpg;jpeg;gif;bmp;png;tif;tiff;pcx;pgm;pct;pict;tga;wmf;eps";

bool IsPicture(const QString& path)
{
    const QString suffix = QFileInfo(path).suffix().toLower();
    return !suffix.isEmpty() && QString::fromLatin1(kPictureExtensions).split(QLatin1Char(';')).contains(suffix);
}

// A name not yet taken in the folder by this run: "name.ext", else "name_2.ext", ...
QString UniqueName(const QString& name, QSet<QString>& taken)
{
    const QFileInfo info(name);
    const QString stem = info.completeBaseName();
    const QString suffix = info.suffix().isEmpty() ? QString() : QLatin1Char('.') + info.suffix();
    QString candidate = name;
    // Names are compared in lower case, so two that differ only in case do not meet on a file
    // system that ignores it. After "A.jpg", the name "a.JPG" becomes "a_2.JPG".
    for (int n = 2; taken.contains(candidate.toLower()); ++n)
        candidate = stem + QLatin1Char('_') + QString::number(n) + suffix;
    taken.insert(candidate.toLower());
    return candidate;
}

// Whether new files may go into the folder: into it, or where it would be made (the nearest
// folder above it that exists).
bool CanWriteInto(const QString& folder)
{
    QString existing = folder;
    while (!existing.isEmpty() && !QFileInfo(existing).isDir()) {
        const QString parent = QFileInfo(existing).absolutePath();
        // A root folder is its own parent; the empty string then ends the loop, and the result is
        // false.
        existing = parent == existing ? QString() : parent;
    }
    const QFileInfo info(existing);
    // On Unix, making a file in a folder takes both write and search permission, and isExecutable
    // reports the latter.
    return !existing.isEmpty() && info.isWritable() && info.isExecutable();
}

} // namespace

// Both values of mapped filter on the template's own file types, so entry k means the same slot in
// either list. OnRestore and ApplyPictures depend on this. A slot "a.jpg" replaced by "b.webp"
// still counts, although webp is not in the extension list.
void ListPictureFiles(CProjTmpl& clipShow, QStringList& list, bool mapped)
{
    QStringList all;
    clipShow.ListMediaFiles(all, mapped);
    QStringList own;
    if (mapped)
        clipShow.ListMediaFiles(own, false);
    for (qsizetype i = 0; i < all.size(); ++i) {
        // A slot is a picture of the template; its replacement counts whatever its type.
        const QString& kind = mapped && i < own.size() ? own[i] : all[i];
        if (IsPicture(kind))
            list.append(all[i]);
    }
}

QString SafeEntryFileName(const QString& entry)
{
    // Keeps only what follows the last separator of either kind: "..\pics\a.jpg" becomes "a.jpg".
    // An entry that ends in a separator leaves nothing and is refused like "." and "..".
    QString name = entry;
    name.replace(QLatin1Char('\\'), QLatin1Char('/'));
    name = name.section(QLatin1Char('/'), -1);
    if (name.isEmpty() || name == QLatin1String(".") || name == QLatin1String(".."))
        return {};
    return name;
}

QString TargetFileName(const QString& entry, QSet<QString>& taken)
{
    // An empty result means the entry cannot be written, and ExtractMedia treats it as a failure.
    // The caller keeps one taken set for the whole run.
    const QString name = SafeEntryFileName(entry);
    return name.isEmpty() ? QString() : UniqueName(name, taken);
}

// ---- Pictures tab ------------------------------------------------------------------------------

// The slots' pictures; a drag to reorder tells the page at once.
class CDlgTmplMainPic::CPicList : public CCtrlPicList {
public:
    // Reads the page's m_thumbCache while the page is still being constructed, so that member has
    // to be initialised before m_list.
    explicit CPicList(CDlgTmplMainPic* page)
        : CCtrlPicList(page->m_thumbCache.get())
        , m_page(page)
    {
        Create(QRect(), page, kIdList, 0);
        SetAutoArrange(true);
    }

protected:
    void keyPressEvent(QKeyEvent* event) override
    {
        // Enter works as the Replace button. The key event stays accepted, so it does not travel
        // on to the dialog and its default button.
        if (event->key() == Qt::Key_Return || event->key() == Qt::Key_Enter) {
            m_page->OnReplace();
            return;
        }
        CCtrlPicList::keyPressEvent(event);
    }
    // Rows stand for slots by position, so after a drag ApplyPictures sees other paths in the
    // moved rows and stores them as replacements.
    void OnItemsMoved() override { m_page->ApplyPictures(); }

private:
    CDlgTmplMainPic* m_page;
};

CDlgTmplMainPic::CDlgTmplMainPic(QWidget* parent)
    : CCtrlTabPanelPg(parent)
    , m_thumbCache(std::make_unique<CProjTmplThumbCache>())
    , m_list(std::make_unique<CPicList>(this))
{
    m_list->setObjectName(QString::number(kIdList));
    m_replace = new CCtrlBtnMac(LoadUiText(kTextReplace), this);
    m_replace->SetDlgCtrlID(kIdReplace);
    m_restore = new CCtrlBtnMac(LoadUiText(kTextRestore), this);
    m_restore->SetDlgCtrlID(kIdRestore);
    for (CCtrlBtnMac* button : {m_replace, m_restore}) {
        button->setFont(GetFontMgr().GetFont(0, 8, false, false));
        button->setEnabled(false);
    }
    // Returns the number of files chosen; OnReplace takes anything below 1 as a cancel.
    m_chooser = [](QStringList& files) {
        return BrowseFilesInUserFolder(kUserPictures, {QString::fromLatin1(kPictureExtensions)},
                                       {LoadUiText(kTextPictureFiles)}, files);
    };
    connect(m_replace, &CCtrlBtnMac::BnClicked, this, [this](int, CCtrlBtnMac*) { OnReplace(); });
    connect(m_restore, &CCtrlBtnMac::BnClicked, this, [this](int, CCtrlBtnMac*) { OnRestore(); });
    connect(m_list.get(), &CListCtrl::DoubleClicked, this, [this](int item, const QPoint&) {
        if (item >= 0)
            OnReplace();
    });
    connect(m_list.get(), &CListCtrl::ItemChanged, this, [this](int, unsigned oldState, unsigned newState) {
        // The XOR leaves only the state bits that changed, so changes that do not touch the
        // selection are ignored.
        if (!((oldState ^ newState) & CListCtrl::StateSelected))
            return;
        const bool any = m_list->GetSelectedCount() > 0;
        m_replace->setEnabled(any);
        m_restore->setEnabled(any);
    });
}

CDlgTmplMainPic::~CDlgTmplMainPic()
{
    m_list.reset(); // its worker reads through the cache
}

CCtrlPicList* CDlgTmplMainPic::List() const
{
    return m_list.get();
}

QString CDlgTmplMainPic::GetTitle() const
{
    return LoadUiText(kTextPictures);
}

void CDlgTmplMainPic::SetTemplate(CProjTmpl* clipShow)
{
    m_template = clipShow;
    // The list's worker reads through the cache, so it has to stop before the cache is switched to
    // another template.
    m_list->Worker().Stop();
    m_thumbCache->SetTemplate(clipShow);
    IsPageShown();
}

void CDlgTmplMainPic::SetSlot(int k, const QString& path)
{
    // If the list does not take the picture, the caption keeps the old file name.
    if (!m_list->ReplacePicture(path, k, false))
        return;
    m_list->SetItemText(k, 0, GetFileNamePart(QString(path).replace(QLatin1Char('\\'), QLatin1Char('/'))));
}

QString CDlgTmplMainPic::SlotPath(int k) const
{
    const QString* path = k >= 0 && k < m_list->GetItemCount() ? m_list->GetItemPath(k) : nullptr;
    return path ? *path : QString();
}

bool CDlgTmplMainPic::IsPageShown()
{
    // Rebuilds every row from the template, replacements included, so stored edits survive a
    // reload. Without a template the list stays empty.
    m_list->DeleteAllPictures();
    if (m_template) {
        QStringList paths;
        ListPictureFiles(*m_template, paths, true);
        for (const QString& path : paths) {
            // Rows have to follow the order of ListPictureFiles, because row k is taken as slot k
            // everywhere else on this page.
            const int k = m_list->InsertPicture(path, -1, false);
            m_list->SetItemText(k, 0, GetFileNamePart(QString(path).replace(QLatin1Char('\\'), QLatin1Char('/'))));
        }
    }
    m_list->RefreshThumbs(false);
    return true;
}

std::vector<int> CDlgTmplMainPic::SelectedRows() const
{
    std::vector<int> rows;
    for (int row = 0; row < m_list->GetItemCount(); ++row)
        if (m_list->GetItemState(row, CListCtrl::StateSelected))
            rows.push_back(row);
    return rows;
}

void CDlgTmplMainPic::OnReplace()
{
    const std::vector<int> rows = SelectedRows();
    if (rows.empty())
        return;
    QStringList files;
    if (m_chooser(files) < 1)
        return;
    bool any = false;
    // Files are paired with the selected rows from the top down. With rows 1, 4 and 6 selected and
    // two files chosen, rows 1 and 4 change and row 6 keeps its picture; surplus files are
    // ignored.
    for (std::size_t i = 0; i < rows.size() && i < std::size_t(files.size()); ++i) {
        SetSlot(rows[i], files[qsizetype(i)]);
        any = true;
    }
    if (!any)
        return;
    m_list->RefreshThumbs(false);
    ApplyPictures();
}

void CDlgTmplMainPic::OnRestore()
{
    if (!m_template)
        return;
    QStringList own;
    ListPictureFiles(*m_template, own, false);
    bool any = false;
    for (int row : SelectedRows())
        if (row < own.size()) {
            // The row gets the picture that belongs to its slot, even if a drag had moved another
            // one there.
            SetSlot(row, own[row]);
            any = true;
        }
    if (!any)
        return;
    m_list->RefreshThumbs(false);
    ApplyPictures();
}

void CDlgTmplMainPic::ApplyPictures()
{
    if (!m_template)
        return;
    CAlbum album;
    // Copied before the loop below changes any entry name, because the preview update searches
    // this copy for the old paths.
    m_template->CopyAlbumTo(album, false);
    QStringList own;
    ListPictureFiles(*m_template, own, false);
    std::vector<std::pair<QString, QString>> changes;
    for (int k = 0; k < m_list->GetItemCount() && k < own.size(); ++k) {
        const QString& slot = own[k];
        // An empty entry name means that the slot has no replacement and shows its own picture.
        QString shown = m_template->GetEntryName(slot);
        if (shown.isEmpty())
            shown = slot;
        const QString item = SlotPath(k);
        // A row that shows the slot's own picture passes null, so the slot's path is not stored as
        // its own replacement.
        m_template->SetEntryName(slot, item == slot ? nullptr : &item);
        if (shown != item)
            changes.emplace_back(shown, item);
    }
    // The template is already up to date here; only the preview is left to change.
    if (!m_preview || changes.empty())
        return;
    const bool playing = m_preview->IsPlaying();
    if (playing)
        m_preview->Stop(true, 0);
    // The search runs over the copy, not over the preview that is being changed. When A and B swap
    // places, an item that has just become B would otherwise match the second change and turn back
    // into A.
    for (const auto& [from, to] : changes)
        for (int i = 0; i < album.GetSlideCount(); ++i) {
            const CSlide* slide = album.GetSlide(i);
            for (int j = 0; j < slide->CountItems(-1); ++j)
                if (SamePath(slide->GetItem(j)->GetPath(), from))
                    m_preview->SetItemPath(i, j, to);
            // The background picture is kept apart from the slide's items, so it needs its own
            // comparison.
            if (!slide->m_bkPicture.isEmpty() && SamePath(slide->m_bkPicture, from))
                m_preview->SetSlideBackground(i, to);
        }
    if (playing)
        m_preview->Play();
}

void CDlgTmplMainPic::resizeEvent(QResizeEvent* event)
{
    CCtrlTabPanelPg::resizeEvent(event);
    const int right = width() - 5;
    const int bottom = height() - 4;
    m_list->setGeometry(5, 4, right - 100, bottom - 4);
    // At a height of 300, bottom is 296 and step is 196 / 3 + 24 = 89, which puts Restore at y =
    // 93.
    const int step = (bottom - 4 - 96) / 3 + 24;
    m_replace->setGeometry(width() - 90, 4, 80, 24);
    m_restore->setGeometry(width() - 90, 4 + step, 80, 24);
}

void CDlgTmplMainPic::paintEvent(QPaintEvent*)
{
    QPainter(this).fillRect(rect(), Qt::white);
}

// ---- Format and folder tabs --------------------------------------------------------------------

QString CDlgTmplMainConf::GetTitle() const
{
    return LoadUiText(kTextSettings);
}

void CDlgTmplMainConf::SetContent(QWidget* content)
{
    m_content = content;
    if (content) {
        content->setParent(this);
        content->setGeometry(rect());
        // setParent hides a widget, so it has to be shown again.
        content->show();
    }
}

void CDlgTmplMainConf::resizeEvent(QResizeEvent* event)
{
    CCtrlTabPanelPg::resizeEvent(event);
    if (m_content)
        m_content->setGeometry(rect());
}

CDlgTmplMainDir::CDlgTmplMainDir(QWidget* parent)
    : CCtrlTabPanelPg(parent)
{
    m_label = new CCtrlLabel(this);
    m_label->SetDlgCtrlID(4096);
    m_label->SetBkColor(Qt::white);
    m_label->SetText(LoadUiText(kTextFolderLabel, UiTextColon));
    m_folder = new CCtrlEdit(this);
    m_folder->SetDlgCtrlID(4097);
    // Read-only, because StartRender reads the target folder back from this field and the text
    // must come from MakeTargetFolder.
    m_folder->setReadOnly(true);
    m_folder->setFont(GetFontMgr().GetFont(6, 8, false, false));
    m_browse = new CCtrlBtnMac(QStringLiteral("..."), this);
    m_browse->SetDlgCtrlID(4098);
    m_browse->setFont(GetFontMgr().GetFont(0, 8, false, false));
    connect(m_browse, &CCtrlBtnMac::BnClicked, this, [this](int, CCtrlBtnMac*) { OnBrowse(); });
}

QString CDlgTmplMainDir::GetTitle() const
{
    return LoadUiText(kTextFolderTab);
}

void CDlgTmplMainDir::SetTemplate(CProjTmpl* clipShow)
{
    m_title.clear();
    if (clipShow) {
        const QString name = GetFileNamePart(QString(clipShow->GetPackagePath()).replace(QLatin1Char('\\'), QLatin1Char('/')));
        const qsizetype dot = name.lastIndexOf(QLatin1Char('.'));
        // Cuts the last extension only: "a.b.c" gives "a.b". A name whose only dot comes first is
        // kept whole rather than becoming empty.
        m_title = dot > 0 ? name.left(dot) : name;
    }
    QString base;
    const CMainDoc* document = GetAppContext().GetDocument();
    // A saved document puts the target next to itself; otherwise the user's projects folder is the
    // base.
    if (document && !document->GetPathName().isEmpty())
        base = GetFolderPart(document->GetPathName());
    else
        GetUserFolder(kUserProjects, base, false);
    SetFolderFrom(base);
}

QString CDlgTmplMainDir::MakeTargetFolder(const QString& base) const
{
    // Without a title there is no target, and the folder field stays empty.
    if (m_title.isEmpty())
        return {};
    QString candidate = EnsureTrailingBackslash(JoinPath(base, m_title));
    // Counts up until HasFileStatus no longer reports the name: if "Trip" and "Trip1" are taken,
    // the result is "Trip2" with a trailing backslash.
    for (int n = 1; HasFileStatus(candidate); ++n)
        candidate = EnsureTrailingBackslash(JoinPath(base, m_title + QString::number(n)));
    return candidate;
}

QString CDlgTmplMainDir::GetFolder() const
{
    return m_folder->text();
}

void CDlgTmplMainDir::SetFolderFrom(const QString& base)
{
    m_folder->setText(MakeTargetFolder(base));
}

void CDlgTmplMainDir::OnBrowse()
{
    // The picker opens at the parent, since the target itself was chosen for not existing yet.
    CDlgFolder picker(QString(), GetParentFolder(GetFolder()), this, 0x51);
    // The picked folder is only the base: MakeTargetFolder adds the title to it, and a number if
    // needed. A cancel keeps the current target.
    if (picker.DoModal() == 1 && !picker.GetFolderPath().isEmpty())
        SetFolderFrom(EnsureTrailingBackslash(picker.GetFolderPath()));
}

void CDlgTmplMainDir::resizeEvent(QResizeEvent* event)
{
    CCtrlTabPanelPg::resizeEvent(event);
    const int m = height() / 2;
    m_label->setGeometry(20, m - 30, width() - 40, 22);
    m_folder->setGeometry(20, m, width() - 70, 22);
    m_browse->setGeometry(width() - 44, m, 24, 24);
}

void CDlgTmplMainDir::paintEvent(QPaintEvent*)
{
    QPainter(this).fillRect(rect(), Qt::white);
}

// ---- Main page ---------------------------------------------------------------------------------

CDlgTmplMain::CDlgTmplMain(QWidget* parent)
    : CDlgRenderVidOut(nullptr, parent)
{
    for (QWidget* w : std::initializer_list<QWidget*>{GetPageTextLabel(), GetPathField(), GetBrowseButton(),
                                                      GetMoreButton()})
        w->hide();
    // Hides the labels that the base class made. This has to run before m_hint is created, because
    // it would hide that label as well.
    for (QObject* child : children())
        if (auto* label = qobject_cast<CCtrlLabel*>(child); label && label != GetPageTextLabel())
            label->hide();
    m_preview = new CCtrlPreviewAlbum(true, this);
    // The preview reports back with these two message numbers, which event() handles.
    m_preview->Create(this, QRect(0, 0, 360, 270), 0, 4102, kMsgPosition, kMsgState);
    const platform::LangPack& pack = platform::LangPack::Instance();
    m_iconPlay = QPixmap::fromImage(pack.Picture(kPicturePlay));
    m_iconPause = QPixmap::fromImage(pack.Picture(kPicturePause));
    m_play = new CCtrlBtnMac(this);
    m_play->SetDlgCtrlID(4104);
    m_play->SetIcon(m_iconPlay);
    m_slider = new CCtrlSlider(this);
    m_slider->SetDlgCtrlID(4103);
    m_slider->setRange(0, 1000);
    m_slider->EnableMarkers(false);
    m_hint = new CCtrlLabel(this);
    m_hint->SetStyle(SS_CENTER);
    m_hint->SetBkColor(Qt::white);
    m_hint->SetFont(GetFontMgr().GetFont(2, 8, false, false));
    m_hint->SetText(LoadUiText(kTextHint));
    m_tabs = new CCtrlTabPanel(4, this);
    m_picPage = new CDlgTmplMainPic();
    m_confPage = new CDlgTmplMainConf();
    m_dirPage = new CDlgTmplMainDir();
    int id = 8192;
    for (CCtrlTabPanelPg* page : std::initializer_list<CCtrlTabPanelPg*>{m_picPage, m_confPage, m_dirPage}) {
        page->setParent(m_tabs);
        page->setObjectName(QString::number(id));
        // The ids start at 8192, so the page index runs 0, 1, 2 in the order of the list above.
        m_tabs->AddPage(id - 8192, page);
        ++id;
    }
    m_tabs->SetActivePage(0);
    m_picPage->SetPreview(m_preview);
    // The format page made by the base class is moved into the second tab instead of being built
    // again.
    m_confPage->SetContent(GetFormatPage());

    connect(m_play, &CCtrlBtnMac::BnClicked, this, [this](int, CCtrlBtnMac*) { OnPlay(); });
    connect(m_slider, &QSlider::sliderMoved, this, [this](int) { OnSliderMoved(false); });
    connect(m_slider, &QSlider::sliderReleased, this, [this] { OnSliderMoved(true); });
}

CDlgTmplMain::~CDlgTmplMain()
{
    m_preview->Stop(false, 0);
    // The preview holds a plain pointer to m_album, so it has to let go before the members are
    // destroyed.
    m_preview->SetAlbum(nullptr, nullptr);
}

void CDlgTmplMain::SetTemplate(CProjTmpl* clipShow)
{
    m_template = clipShow;
    m_picPage->SetTemplate(clipShow);
    m_dirPage->SetTemplate(clipShow);
}

void CDlgTmplMain::DataToControls()
{
    if (m_template) {
        auto album = std::make_unique<CAlbum>();
        // A failed copy is reported once for this page, not on each visit, and the preview still
        // gets whatever was copied.
        if (!m_template->CopyAlbumTo(*album, true) && !m_noRoomShown) {
            m_noRoomShown = true;
            const QString folder = m_template->GetTempFolderOrParent();
            MsgBox(this, FormatUiText(CanWriteInto(folder) ? kTextNoRoom : kTextNotWritable,
                                      QDir::toNativeSeparators(folder)),
                   LoadUiText(kTextTitle), MB_OK | MB_ICONWARNING);
        }
        m_preview->Stop(false, 0);
        // The preview moves to the new album first; the assignment after it frees the old one,
        // which the preview must no longer point to.
        m_preview->SetAlbum(album.get(), m_template);
        m_album = std::move(album);
    }
    m_tabs->UpdatePageVisibility();
}

bool CDlgTmplMain::OnSetActive()
{
    // Calls CDlgWizardPage directly, passing by any override in CDlgRenderVidOut. resizeEvent does
    // the same, because this page has its own layout.
    if (!CDlgWizardPage::OnSetActive())
        return false;
    if (CDlgWizard* sheet = GetSheet()) {
        // The wizard has one page, so only Finish is of use.
        sheet->GetButton(CDlgWizard::kIdBack)->hide();
        sheet->GetButton(CDlgWizard::kIdNext)->hide();
        sheet->SetWizardButtons(CDlgWizard::kWizFinish);
    }
    return true;
}

void CDlgTmplMain::EnableControls(bool enable)
{
    // Disabling also stops playback and resets the button; enabling does not start it again.
    if (!enable && m_playing) {
        m_preview->Stop(true, 0);
        m_playing = false;
        m_play->SetIcon(m_iconPlay);
    }
    for (QWidget* w : std::initializer_list<QWidget*>{m_preview, m_slider, m_play, m_tabs})
        w->setEnabled(enable);
}

void CDlgTmplMain::OnPlay()
{
    if (m_playing) {
        m_preview->Stop(true, 0);
        m_playing = false;
        m_play->SetIcon(m_iconPlay);
        return;
    }
    // Play can fail, so the icon follows its result rather than the click.
    m_playing = m_preview->Play();
    m_play->SetIcon(m_playing ? m_iconPause : m_iconPlay);
}

void CDlgTmplMain::OnSliderMoved(bool released)
{
    // m_playing stays true throughout a drag: each move stops the preview, and the release starts
    // it again.
    if (m_playing) {
        if (released)
            m_preview->Play();
        else
            m_preview->Stop(false, 0);
    }
    const int frames = m_preview->GetFrameCount();
    // While dragging, the value follows the thumb's position only after this step.
    const double fraction = m_slider->PosToFraction(m_slider->sliderPosition());
    // Adding 0.5 rounds to the nearest frame: 101 frames at 0.256 give 25.6 + 0.5, cut to 26, and
    // the right end gives frame 100. With no frames the result is 0, not a negative number.
    m_preview->SeekFrame(static_cast<int>(std::trunc((frames - 1) * fraction + 0.5)));
}

bool CDlgTmplMain::event(QEvent* e)
{
    if (const platform::MessageEvent* m = platform::AsMessage(e)) {
        if (m->Message() == kMsgState) {
            m_play->SetIcon(m_iconPlay);
        } else if (m->Message() == kMsgPosition && m_playing && m->LParam() > 1 && !m_slider->isSliderDown()) {
            // The condition above leaves the slider alone while the user holds it, and it keeps
            // the divisor LParam - 1 above zero. Position 50 of 101 gives 50 / 100, the middle.
            // Blocking signals keeps this update from looking like a change by the user.
            const QSignalBlocker quiet(m_slider);
            m_slider->setValue(m_slider->FractionToPos(double(m->WParam()) / double(m->LParam() - 1)));
        }
        // Every platform message ends here, including those that match neither number.
        return true;
    }
    return CDlgRenderVidOut::event(e);
}

void CDlgTmplMain::resizeEvent(QResizeEvent* event)
{
    CDlgWizardPage::resizeEvent(event);
    if (width() <= 0 || height() <= 0)
        return;
    // At a height of 270, a width of 480 gives 16:9 and 360 gives 4:3. The button, slider and
    // preview share the same left edge, so they stay aligned in both.
    const int w = GetSettingInt(QStringLiteral("AspRatio"), 0) == 1 ? 480 : 360;
    const int x = (width() - w) / 2;
    m_preview->setGeometry(x, 7, w, 270);
    m_play->setGeometry(x, 284, 20, 20);
    m_slider->setGeometry(x + 30, 289, w - 30, 20);
    m_hint->setGeometry(20, 311, width() - 40, 34);
    m_tabs->setGeometry(20, 345, width() - 40, std::max(height() - 345, 0));
}

void CDlgTmplMain::paintEvent(QPaintEvent*)
{
    QPainter(this).fillRect(rect(), Qt::white);
}

// ---- The wizard --------------------------------------------------------------------------------

CDlgTmpl::CDlgTmpl(QWidget* parent)
    : CDlgRenderVid(LoadUiText(kTextTitle), parent, 0)
{
    auto page = std::make_unique<CDlgTmplMain>();
    // Ownership goes to the wizard with ReplaceOutputPage, so this plain pointer has to be taken
    // before the move.
    m_mainPage = page.get();
    ReplaceOutputPage(std::move(page));
}

CDlgTmpl::~CDlgTmpl()
{
    // The base class must drop its pointer to the frame source before the source is destroyed.
    SetVideoSource(nullptr);
    m_source.reset();
}

void CDlgTmpl::SetTemplate(CProjTmpl* clipShow)
{
    m_template = clipShow;
    m_mainPage->SetTemplate(clipShow);
}

bool CDlgTmpl::ExtractMedia(const QString& folder)
{
    QStringList available;
    m_template->ListAvailableFiles(available);
    // With nothing to extract the folder is not created here, which is why RenderNext calls
    // CreatePath again.
    if (available.isEmpty())
        return true;
    // Gives the replacement if the slot has one, else the template's own path, so a replaced
    // picture is extracted in place of the original.
    auto source = [this](const QString& path) {
        const QString name = m_template->GetEntryName(path);
        return name.isEmpty() ? path : name;
    };
    // Nothing is written unless all of it fits.
    std::int64_t total = 0;
    // An entry of unknown size counts as 0.
    for (const QString& path : available)
        total += m_template->GetEntrySize(source(path)).value_or(0);
    if (!CUnpackBudget().Fits(folder, total)) {
        MsgBox(this, FormatUiText(kTextNoRoom, QDir::toNativeSeparators(folder)), LoadUiText(kTextTitle),
               MB_OK | MB_ICONWARNING);
        return false;
    }
    if (!CreatePath(folder)) {
        MsgBox(this, FormatUiText(kTextNoFolder, folder), LoadUiText(kTextTitle), MB_OK | MB_ICONWARNING);
        return false;
    }
    // Resolved only after CreatePath, because canonicalFilePath returns an empty string for a
    // folder that does not exist.
    const QString root = QFileInfo(folder).canonicalFilePath();
    QSet<QString> taken;
    for (const QString& path : available) {
        const QString entry = source(path);
        const QString name = TargetFileName(entry, taken);
        QByteArray bytes;
        bool written = false;
        if (!name.isEmpty() && m_template->LoadEntry(entry, bytes) && !bytes.isEmpty()) {
            const QString target = JoinPath(folder, name);
            // Only ever a file directly inside the target folder, and never half of one.
            if (QFileInfo(QFileInfo(target).absolutePath()).canonicalFilePath() == root) {
                QSaveFile file(target);
                // Without the fallback, open fails where no temporary file can be made, instead of
                // writing straight into the target.
                file.setDirectWriteFallback(false);
                // The target appears only with commit. After a short write the temporary file is
                // dropped and any file already at the target keeps its content.
                written = file.open(QIODevice::WriteOnly) && file.write(bytes) == bytes.size() && file.commit();
                // Only a committed file becomes the entry's new name.
                if (written)
                    m_template->SetEntryName(path, &target);
            }
        }
        if (!written) {
            MsgBox(this, LoadUiText(kTextNotWritten), LoadUiText(kTextTitle), MB_OK | MB_ICONWARNING);
            // The first failure ends the run, and StartRender then renders nothing.
            return false;
        }
    }
    return true;
}

void CDlgTmpl::StartRender()
{
    if (!m_template) {
        EndWizard(kWizardFinished);
        return;
    }
    const QString folder = m_mainPage->FolderPage()->GetFolder();
    // The folder and the videos take the clip show's name: a line break in it would reach
    // the encoder's job file.
    if (HasControlChars(folder)) {
        MsgBox(this, FormatUiText(kTextControlCharsInFolder, WithControlCharsShown(QDir::toNativeSeparators(folder))),
               LoadUiText(kTextTitle), MB_OK | MB_ICONWARNING);
        // Returns without ending the wizard, so the user can pick another folder and try again.
        return;
    }
    // A folder that takes nothing says so, whatever room its disc claims.
    if (!CanWriteInto(folder)) {
        MsgBox(this, FormatUiText(kTextNotWritable, QDir::toNativeSeparators(folder)), LoadUiText(kTextTitle),
               MB_OK | MB_ICONWARNING);
        return;
    }
    if (!ExtractMedia(folder))
        return;
    m_album = std::make_unique<CAlbum>();
    // Taken after ExtractMedia has changed the entry names. Replacing m_album frees the old
    // slides, so the pointers to them in m_multiSlides are cleared next.
    m_template->CopyAlbumTo(*m_album, false);
    m_multiSlides.clear();
    m_renderedPaths.clear();
    for (const auto& slide : m_album->GetSlides())
        if (slide->CountItems(-1) > 1)
            m_multiSlides.push_back(slide.get());
    if (m_multiSlides.empty()) {
        EndWizard(kWizardFinished);
        return;
    }
    m_nextIndex = 0;
    // The assignment below frees the previous source, so the base class has to let go of it first.
    SetVideoSource(nullptr);
    m_source = std::make_unique<CSlideFrameSrc>();
    SetVideoSource(m_source.get());
    RenderNext();
}

void CDlgTmpl::RenderNext()
{
    if (m_nextIndex < static_cast<int>(m_multiSlides.size())) {
        CSlide* slide = m_multiSlides[std::size_t(m_nextIndex)];
        // The raised index doubles as the file number: the first slide has index 0 and, with the
        // title "Trip", becomes "Trip1.mpg".
        const int n = ++m_nextIndex;
        m_source->SetSlide(slide, m_template);
        const QString folder = m_mainPage->FolderPage()->GetFolder();
        if (!CreatePath(folder)) {
            MsgBox(this, FormatUiText(kTextNoFolder, folder), LoadUiText(kTextTitle), MB_OK | MB_ICONWARNING);
            SetRendering(false);
            return;
        }
        const QString title = m_mainPage->FolderPage()->GetTitleName();
        const QString base = title.isEmpty() ? QStringLiteral("Multi") : title;
        // Only the path: loading the page again would reload the preview and the pictures.
        m_mainPage->SetOutputPath(JoinPath(folder, base + QString::number(n) + QStringLiteral(".mpg")));
        // The class name is needed here: a plain StartRender() would call the override above and
        // begin again with the first slide.
        CDlgRenderVid::StartRender();
        return;
    }
    // Paths were appended in the order of m_multiSlides, so path j belongs to its slide j. The
    // number stored is that position, not the slide's place in the album.
    for (int j = 0; j < m_nextIndex && j < m_renderedPaths.size(); ++j)
        m_template->SetRenderedVideo(j, m_renderedPaths[j]);
    EndWizard(kWizardFinished);
}

void CDlgTmpl::OnRenderDone(const QString& path)
{
    // The path has to be stored first, because after the last slide RenderNext reads the list at
    // once.
    m_renderedPaths.append(path);
    RenderNext();
}
