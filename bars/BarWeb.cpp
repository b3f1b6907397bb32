/*
 * Lets the user make a web video of the current album, upload it, or upload a video that already
 * exists. The chosen radio sets the mode. Go then calls PrepareJobs, which checks the login,
 * service, album and output folder, stores the video file in the project's CBurnInfo and fills a
 * job list. OnGo runs that list under a modal dialog, reads the upload's address from the last job
 * and passes it to Report. The login panel and the output settings are looked up anew on use and
 * may be null, so callers test them before going on.
 */
#include "bars/BarWeb.h"

#include "controls/CtrlCommand.h"
#include "controls/CtrlLabel.h"
#include "controls/FileDialogs.h"
#include "controls/MsgBox.h"
#include "controls/OwnerDrawButton.h"
#include "core/Album.h"
#include "core/BurnInfo.h"
#include "core/MainDoc.h"
#include "core/Project.h"
#include "dialogs/DlgPref.h"
#include "dialogs/DlgProcessCtrl.h"
#include "dialogs/DlgVideoSelect.h"
#include "output/AviEngine.h"
#include "output/UploadEngine.h"
#include "output/UploadMgr.h"
#include "output/WebEngine.h"
#include "platform/LangPack.h"
#include "controls/DesktopOpen.h"
#include "util/AppContext.h"
#include "util/FontMgr.h"
#include "util/PathUtil.h"
#include "util/Settings.h"
#include "util/UiText.h"

#include <QDir>
#include <QFileInfo>
#include <QLineEdit>
#include <QPainter>
#include <QStyle>
#include <QUrl>

#include <algorithm>

namespace {

// Numbers of texts, fetched with LoadUiText or handed to OpenWebPageById. Where a text has places
// such as %1, arg() fills them in the order given at the call, so a changed text and its call must
// be kept in step.
enum : unsigned {
    kTextRenderOnly = 10046,
    kTextRenderUpload = 10045, // %1: the service
    kTextUploadOnly = 10020,   // %1: the service
    kTextCodecs = 10546,
    kTextCodecsQuestion = 10547,
    kTextCodecsPage = 10539,
    kTextGo = 10247,
    kTextGoBusy = 10059,
    kTextCaptionRender = 10061,
    kTextCaptionRenderUpload = 10060,
    kTextCaptionUpload = 10021,
    kTextFolderTitle = 10062,
    kTextSummaryCaption = 10026,
    kTextOpenPage = 10532,
    kTextDone = 10027,
    kTextCancelled = 10025,
    kTextFailed = 10023,
    kTextOther = 10024,
    kTextWarning = 10200,
    kTextNoUser = 10530,
    kTextNoPassword = 10531,
    kTextNoSlides = 10038,
    kTextTooLong = 10529,       // %1 album minutes, %2 service, %3 maximum minutes
    kTextFileInTheWay = 10044,
    kTextOutputCaption = 10201,
    kTextCannotDelete = 10033,
    kTextCannotCreate = 10029,
    kTextMpegOnlyQuestion = 10537,
    kTextMpegOnlyCaption = 10536,
    kTextCodecPage = 10538,
    kTextReplaceFile = 10066,
    kTextCannotReplace = 10032,
    kTextNoFolder = 10036,
    kTextNoFolderCaption = 10037,
    kTextNoVideo = 10528,
    kTextCannotRead = 10527,    // %1 the path
    kTextTooLarge = 10526,      // %1 size, %2 service, %3 maximum size
    kTextMenu = 10219,
    kTextNoService = 10881,
};

constexpr int kPictureMenu = 214;

constexpr int kFamilyVerdana = 0;

// Compares the scheme alone, so a "file" address or an empty one gives false and OpenPage then
// does nothing.
bool IsWebAddress(const QString& address)
{
    const QString scheme = QUrl(address).scheme().toLower();
    return scheme == QLatin1String("http") || scheme == QLatin1String("https");
}

} // namespace

// Takes the given uploader manager by reference, or the process's own when the pointer is null.
// The project pointer is fetched once here and kept; Output() copes with it being null.
CBarWeb::CBarWeb(QWidget* parent, CUploadMgr* uploaders)
    : platform::MessageHandler<QWidget>(parent),
      m_uploaders(uploaders ? *uploaders : GetUploadMgr()),
      m_project(GetAppContext().GetProject())
{
    setObjectName(QStringLiteral("BarWeb"));
    GetAppContext().SetWindow(CAppContext::kSlotBarWeb, this, 1);
    CFontMgr& fonts = GetFontMgr();
    const QFont& small = fonts.GetFont(kFamilyVerdana, 8, false, false);
    // The first three ids stand in the order of the Mode values, so the index of a radio is its
    // mode. OnMode, GetRadio and the restoring step in OnCodecsQuestion depend on this order.
    const int ids[4] = {kIdRenderOnly, kIdRenderUpload, kIdUploadOnly, kIdCodecs};
    for (int i = 0; i < 4; ++i) {
        auto* radio = new CCtrlBtnMacRadio(this);
        radio->SetDlgCtrlID(ids[i]);
        radio->setFont(small);
        m_radios[std::size_t(i)] = radio;
        // The fourth radio is a question and not a mode, so its click goes to OnCodecsQuestion and
        // leaves m_mode alone.
        connect(radio, &CCtrlBtnMac::BnClicked, this, [this](int id) {
            if (id == kIdCodecs)
                OnCodecsQuestion();
            else
                OnMode(id);
        });
    }
    m_radios[0]->SetGroupStart(true);
    m_radios[0]->setText(LoadUiText(kTextRenderOnly));
    m_radios[3]->setText(LoadUiText(kTextCodecs));
    m_radios[3]->SetTextColor(QColor(200, 0, 0));
    m_go = new CCtrlBtnMac(LoadUiText(kTextGo), this);
    m_go->SetDlgCtrlID(kIdGo);
    m_go->SetGroupStart(true);
    m_go->setFont(fonts.GetFont(kFamilyVerdana, 9, true, false));
    connect(m_go, &QAbstractButton::clicked, this, &CBarWeb::OnGo);
    m_caption = new CCtrlLabel(this);
    m_caption->SetDlgCtrlID(kIdFolderCaption);
    m_caption->SetBkColor(Qt::white);
    m_folder = new QLineEdit(this);
    m_folder->setReadOnly(true);
    m_folder->setFont(small);
    m_browse = new CCtrlBtnMac(QStringLiteral("..."), this);
    m_browse->SetDlgCtrlID(kIdBrowse);
    m_browse->setFont(small);
    connect(m_browse, &QAbstractButton::clicked, this, &CBarWeb::OnBrowse);
    m_defaultFolder = new CCtrlBtnMac(this);
    m_defaultFolder->SetDlgCtrlID(kIdDefaultFolder);
    m_defaultFolder->SetIcon(style()->standardIcon(QStyle::SP_LineEditClearButton).pixmap(16, 16));
    connect(m_defaultFolder, &QAbstractButton::clicked, this, &CBarWeb::OnDefaultFolder);
    m_menu = new CBtn(kMenuWeb, LoadUiText(kTextMenu), this);
    m_menu->SetDlgCtrlID(kIdMenu);
    m_menu->SetButtonStyle(BS_LEFT);
    m_menu->setFont(fonts.GetFont(kFamilyVerdana, 9, true, false));
    m_menu->SetIcon(QPixmap::fromImage(platform::LangPack::Instance().Picture(kPictureMenu)));

    setAutoFillBackground(true);
    QPalette palette = this->palette();
    palette.setColor(QPalette::Window, Qt::white);
    setPalette(palette);

    // These calls come after the last control is made: OnMode and UpdateServiceLabels both end in
    // Layout, which uses the radios, buttons, caption and folder field without testing for null.
    OnMode(kIdRenderUpload);
    UpdateServiceLabels();
    OnUpdate(0, nullptr);
}

CBarWeb::~CBarWeb() = default;

// Looks the panel up on each call instead of keeping a pointer. The result is null when the slot
// holds no window or a window that is not a login panel.
IWebLoginPanel* CBarWeb::Panel() const
{
    return dynamic_cast<IWebLoginPanel*>(GetAppContext().GetWindow(CAppContext::kSlotPanelWeb));
}

// Null without a project. PrepareOutput and FindExistingVideo use the result untested, because
// PrepareJobs has already refused a null one.
CBurnInfo* CBarWeb::Output() const
{
    return m_project ? m_project->GetBurnInfo() : nullptr;
}

void CBarWeb::OnUpdate(int, void*)
{
    CBurnInfo* output = Output();
    // Starts as 1 so that without output settings the field is empty and the reset button stays
    // grey.
    int isDefault = 1;
    m_folder->setText(output ? output->GetOutputFolder(&isDefault) : QString());
    m_defaultFolder->setEnabled(!isDefault);
}

// Null pointers to GetLogin ask for the service name without user and password. The new texts
// change the width the radios want, so the layout is done again.
void CBarWeb::UpdateServiceLabels()
{
    const IWebLoginPanel* panel = Panel();
    const QString service = panel ? panel->GetLogin(nullptr, nullptr) : QString();
    m_radios[1]->setText(LoadUiText(kTextRenderUpload).arg(service));
    m_radios[2]->setText(LoadUiText(kTextUploadOnly).arg(service));
    Layout();
}

// Finds the mode by its place in the table: kIdUploadOnly is entry 2, so m_mode becomes 2 and
// radio 2 gets the check. A command that is not in the table changes nothing.
void CBarWeb::OnMode(int command)
{
    static const std::pair<int, unsigned> modes[] = {{kIdRenderOnly, kTextCaptionRender},
                                                     {kIdRenderUpload, kTextCaptionRenderUpload},
                                                     {kIdUploadOnly, kTextCaptionUpload}};
    for (int mode = 0; mode < 3; ++mode) {
        if (modes[mode].first != command)
            continue;
        m_mode = mode;
        // Runs over four radios, not three, so that the codecs radio loses its check whenever a
        // mode is set.
        for (int other = 0; other < 4; ++other)
            m_radios[std::size_t(other)]->SetCheck(other == mode ? 1 : 0);
        m_caption->SetText(LoadUiText(modes[mode].second));
        Layout();
        if (IWebLoginPanel* panel = Panel())
            panel->EnableControls(true);
    }
}

void CBarWeb::OnCodecsQuestion()
{
    if (Ask(LoadUiText(kTextCodecsQuestion), LoadUiText(kTextCodecs), MB_YESNO | MB_ICONQUESTION) == IDYES)
        OpenWebPageById(this, kTextCodecsPage);
    // Moves the check from the codecs radio back to the current mode. With m_mode 1 the command is
    // 4224 + 1 = 4225, kIdRenderUpload.
    OnMode(kIdRenderOnly + m_mode);
}

void CBarWeb::OnBrowse()
{
    CDlgFolder picker(LoadUiText(kTextFolderTitle), m_folder->text(), this,
                      BIF_RETURNONLYFSDIRS | BIF_EDITBOX | BIF_NEWDIALOGSTYLE);
    CBurnInfo* output = Output();
    // Without output settings there is nowhere to store the folder, so the choice is dropped and
    // the field keeps its text.
    if (picker.DoModal() != 1 || !output)
        return;
    // The folder as chosen: a '\' in its name is part of it.
    const QString path = WithTrailingSlash(picker.GetFolderPath());
    output->SetOutputFolder(path);
    output->NotifyChanged();
    m_folder->setText(path);
    m_defaultFolder->setEnabled(true);
}

// An empty folder stands for the default. The folder is read back afterwards so that the field
// shows the path now in use and not the empty string.
void CBarWeb::OnDefaultFolder()
{
    if (CBurnInfo* output = Output()) {
        output->SetOutputFolder(QString());
        m_folder->setText(output->GetOutputFolder());
    }
    m_defaultFolder->setEnabled(false);
}

// The command id arrives in WParam; messages other than the preferences command are ignored here.
void CBarWeb::OnMessage(const platform::MessageEvent& message)
{
    if (message.Message() == controls::kWmCommand && message.WParam() == kCmdPreferences)
        OnPreferences();
}

void CBarWeb::OnPreferences()
{
    CDlgPref preferences(this, CDlgPref::kPageVideo);
    if (GetAppContext().RunModalPaused(preferences) == QDialog::Accepted)
        SendPrefHint(kHintPrefSlides);
}

int CBarWeb::Ask(const QString& text, const QString& caption, unsigned type)
{
    return MsgBox(this, text, caption, type);
}

QString CBarWeb::ChooseVideo(const QStringList& names)
{
    CDlgVideoSelect choice(this);
    choice.AddNames(names);
    if (GetAppContext().RunModalPaused(choice) != QDialog::Accepted)
        return QString();
    return choice.GetSelectedFile();
}

// The dialog gets plain pointers. The jobs stay owned by the list in OnGo, which must live until
// this call has returned.
int CBarWeb::RunJobs(const std::vector<CAsyncThread*>& jobs)
{
    CDlgProcessCtrl progress(jobs, this);
    return GetAppContext().RunModalPaused(progress);
}

void CBarWeb::OpenPage(const QString& address)
{
    if (IsWebAddress(address))
        OpenOnDesktop(this, QUrl(address));
}

void CBarWeb::Warn(unsigned text, unsigned caption)
{
    Ask(LoadUiText(text), LoadUiText(caption ? caption : kTextWarning), MB_OK | MB_ICONWARNING);
}

void CBarWeb::OnGo()
{
    const bool upload = m_mode == kModeRenderUpload || m_mode == kModeUpload;
    // Saved before the checks, so the login is kept even when one of them fails and nothing runs.
    if (IWebLoginPanel* panel = Panel())
        panel->SaveLogin();
    std::vector<std::unique_ptr<CAsyncThread>> jobs;
    if (!PrepareJobs(jobs))
        return;
    // Go stays disabled until the result box has been closed, so a second run cannot be started
    // from the button meanwhile.
    m_go->setEnabled(false);
    m_go->setText(LoadUiText(kTextGoBusy));
    std::vector<CAsyncThread*> list;
    for (const auto& job : jobs)
        list.push_back(job.get());
    const int result = RunJobs(list);
    QString address;
    // PrepareJobs puts the upload job last and returns true only for a list that is not empty, so
    // back() is valid and is the upload job. Its address must be fetched before the list is
    // cleared.
    if (upload)
        if (auto* uploadJob = dynamic_cast<CUploadEngine*>(jobs.back().get()))
            address = uploadJob->GetResultUrl();
    Report(result, upload, address);
    jobs.clear();
    m_go->setEnabled(true);
    m_go->setText(LoadUiText(kTextGo));
}

// Offers the page only when the whole list succeeded, an upload was part of it and the service
// gave an address. A finished run without an address gets the plain "done" box, and an unknown
// result falls to the default case.
void CBarWeb::Report(int result, bool upload, const QString& address)
{
    const QString caption = LoadUiText(kTextSummaryCaption);
    switch (result) {
    case CDlgProcessCtrl::kAllDone:
        if (upload && !address.isEmpty()) {
            // MB_DEFBUTTON2 makes No the default, so pressing Enter does not open a page.
            if (Ask(LoadUiText(kTextOpenPage), caption, MB_YESNO | MB_ICONWARNING | MB_DEFBUTTON2) == IDYES)
                OpenPage(address);
            return;
        }
        Ask(LoadUiText(kTextDone), caption, MB_OK);
        return;
    case CDlgProcessCtrl::kCancelled: Ask(LoadUiText(kTextCancelled), caption, MB_OK | MB_ICONWARNING); return;
    case CDlgProcessCtrl::kFailed: Ask(LoadUiText(kTextFailed), caption, MB_OK | MB_ICONERROR); return;
    default: Ask(LoadUiText(kTextOther), caption, MB_OK | MB_ICONWARNING); return;
    }
}

// Runs the checks that change nothing on disk first and PrepareOutput last, since that one may
// delete or create things. Jobs are added after the checks have passed, so an early return leaves
// the list empty.
bool CBarWeb::PrepareJobs(std::vector<std::unique_ptr<CAsyncThread>>& jobs)
{
    jobs.clear();
    const bool render = m_mode == kModeRender || m_mode == kModeRenderUpload;
    const bool upload = m_mode == kModeRenderUpload || m_mode == kModeUpload;
    IWebLoginPanel* panel = Panel();
    CBurnInfo* output = Output();
    if (!panel || !output)
        return false;
    QString user;
    QString password;
    const QString service = panel->GetLogin(&user, &password);
    // Making the web video alone needs no upload service; uploading does.
    IUploader* uploader = service.isEmpty() ? nullptr : m_uploaders.FindUploader(service);
    // In the modes that upload, the uploader is known to be there from this point on;
    // FindExistingVideo uses it without a test of its own.
    if (upload && !uploader) {
        Warn(kTextNoService);
        return false;
    }
    if (upload && user.isEmpty()) {
        Warn(kTextNoUser);
        return false;
    }
    if (upload && password.isEmpty()) {
        Warn(kTextNoPassword);
        return false;
    }
    if (!render) {
        // Stores the video it found as the output's video file, which is the file the upload job
        // below is given.
        if (!FindExistingVideo(service, uploader))
            return false;
    } else {
        // m_project needs no test here: Output() returned settings above, and it does that only
        // with a project.
        CAlbum* album = m_project->GetAlbum(m_project->GetCurrentAlbumIndex());
        if (!album || album->GetSlideCount() == 0) {
            Warn(kTextNoSlides);
            return false;
        }
        // An album longer than the service takes is refused before anything is rendered.
        const uint64_t maxLength = uploader ? uploader->GetMaxLength() : 0;
        const double duration = album->GetDuration();
        // A maximum of 0 means no limit. The uploader is looked up in each mode, so with a service
        // chosen the limit holds for rendering alone too. The values are seconds shown as minutes:
        // an album of 930 against a maximum of 600 is refused with "15.5" and "10.0".
        if (maxLength != 0 && duration > double(maxLength)) {
            Ask(LoadUiText(kTextTooLong)
                    .arg(QString::number(duration / 60.0, 'f', 1), service,
                         QString::number(double(maxLength) / 60.0, 'f', 1)),
                LoadUiText(kTextWarning), MB_OK | MB_ICONWARNING);
            return false;
        }
        if (!PrepareOutput())
            return false;
        auto web = std::make_unique<CWebEngine>();
        web->SetProject(m_project);
        jobs.push_back(std::move(web));
    }
    // Comes after the render job, because the upload needs the file that job makes and OnGo
    // expects the upload at the end of the list. GetVideoFile returns the path set by
    // PrepareOutput or FindExistingVideo.
    if (upload) {
        auto job = std::make_unique<CUploadEngine>(uploader);
        job->SetUpload(output->GetVideoFile(), user, password);
        jobs.push_back(std::move(job));
    }
    return !jobs.empty();
}

// Makes the folder ready, picks the extension by the codecs present, builds the file name and
// clears an older file of that name after asking. The video file is set as the last step, so a
// refusal or an error keeps the former one.
bool CBarWeb::PrepareOutput()
{
    CBurnInfo* output = Output();
    const QString folder = output->GetOutputFolder();
    // The trailing slash is cut so that the path names the entry itself; a plain file standing
    // where the folder should be is not found under a path that ends in a slash.
    const QFileInfo folderInfo(folder.endsWith(QLatin1Char('/')) ? folder.chopped(1) : folder);
    if (folderInfo.exists() && !folderInfo.isDir()) {
        if (Ask(LoadUiText(kTextFileInTheWay), LoadUiText(kTextOutputCaption), MB_YESNO | MB_ICONQUESTION) != IDYES)
            return false;
        if (!DeleteTree(folderInfo.filePath())) {
            Ask(LoadUiText(kTextCannotDelete), LoadUiText(kTextOutputCaption), MB_OK | MB_ICONERROR);
            return false;
        }
    }
    if (!CreatePath(folder)) {
        Warn(kTextCannotCreate);
        return false;
    }
    QString extension = QStringLiteral(".avi");
    // Without usable codecs the video becomes an .mpg instead of an .avi.
    if (!SelectWebCodecs(nullptr, nullptr)) {
        extension = QStringLiteral(".mpg");
        // A setting of UseMpegOnly other than 0 skips the question. Yes opens the codec page and
        // stops the run, so that codecs can be installed first; No goes on with the .mpg.
        if (GetSettingInt(QStringLiteral("UseMpegOnly"), 0) == 0 &&
            Ask(LoadUiText(kTextMpegOnlyQuestion), LoadUiText(kTextMpegOnlyCaption), MB_YESNO | MB_ICONQUESTION) ==
                IDYES) {
            OpenWebPageById(this, kTextCodecPage);
            return false;
        }
    }
    QString name = MakeFolderName();
    // These names are no use for a video, so the file becomes Video.avi or Video.mpg.
    if (name.isEmpty() || name == QLatin1String(".") || name == QLatin1String(".."))
        name = QStringLiteral("Video");
    const QString file = WithTrailingSlash(folder) + name + extension;
    if (QFileInfo::exists(file)) {
        if (Ask(LoadUiText(kTextReplaceFile), LoadUiText(kTextOutputCaption), MB_YESNO | MB_ICONQUESTION) != IDYES)
            return false;
        // Tested again because the file may have vanished while the question was open. Then there
        // is nothing to remove, and that must not count as a failure.
        if (QFileInfo::exists(file) && !QFile::remove(file)) {
            Ask(LoadUiText(kTextCannotReplace), LoadUiText(kTextCannotReplace), MB_OK | MB_ICONERROR);
            return false;
        }
    }
    output->SetVideoFile(file);
    return true;
}

// Lists the .mpg and .avi files of the output folder, lets the user choose if there are several
// and checks the size against the service's maximum. The uploader must not be null.
bool CBarWeb::FindExistingVideo(const QString& service, IUploader* uploader)
{
    CBurnInfo* output = Output();
    const QString folder = output->GetOutputFolder();
    if (folder.isEmpty()) {
        Ask(LoadUiText(kTextNoFolder), LoadUiText(kTextNoFolderCaption), MB_OK | MB_ICONERROR);
        return false;
    }
    const QFileInfo folderInfo(folder.endsWith(QLatin1Char('/')) ? folder.chopped(1) : folder);
    if (!folderInfo.exists()) {
        Warn(kTextCannotCreate);
        return false;
    }
    if (!folderInfo.isDir()) {
        Ask(LoadUiText(kTextOutputCaption), LoadUiText(kTextOutputCaption), MB_OK | MB_ICONERROR);
        return false;
    }
    QDir dir(folderInfo.filePath());
    QStringList names;
    // The patterns match regardless of case.
    for (const char* pattern : {"*.mpg", "*.avi"}) {
        // One pass per pattern puts the .mpg files before the .avi files, with each group sorted
        // by name without regard to case.
        dir.setNameFilters({QString::fromLatin1(pattern)});
        dir.setFilter(QDir::Files);
        dir.setSorting(QDir::Name | QDir::IgnoreCase);
        names += dir.entryList();
    }
    if (names.isEmpty()) {
        Warn(kTextNoVideo);
        return false;
    }
    QString chosen = names.front();
    // A single file is taken without asking. With several, an empty answer means the choice was
    // cancelled, and no box follows.
    if (names.size() > 1) {
        chosen = ChooseVideo(names);
        if (chosen.isEmpty())
            return false;
    }
    const QString path = dir.filePath(chosen);
    output->SetVideoFile(path);
    // A maximum of 0 means no limit. A file of exactly the maximum size is still accepted.
    const uint64_t maxSize = uploader->GetMaxFileSize();
    if (maxSize == 0)
        return true;
    const QFileInfo info(path);
    // The file may have been removed since the folder was listed, for instance while the choice
    // was open.
    if (!info.exists()) {
        Ask(FormatUiText(kTextCannotRead, path), LoadUiText(kTextWarning), MB_OK | MB_ICONWARNING);
        return false;
    }
    if (uint64_t(info.size()) > maxSize) {
        Ask(LoadUiText(kTextTooLarge).arg(QString::number(info.size()), service, QString::number(maxSize)),
            LoadUiText(kTextWarning), MB_OK | MB_ICONWARNING);
        return false;
    }
    return true;
}

void CBarWeb::resizeEvent(QResizeEvent* event)
{
    QWidget::resizeEvent(event);
    Layout();
}

// Places the controls by fixed offsets from the left and right edges. At a width of 800 a radio
// may take 800 - 210 = 590 pixels from x 50 and so ends at 640, 10 before the Go button at 650.
// The caption may take 708 and ends at 758, 10 inside the frame's right edge at 768.
void CBarWeb::Layout()
{
    const int cx = width();
    // The folder field grows with the bar but keeps 390 pixels up to a width of 560, the least
    // minimumSizeHint asks for. At 800 it is 630 wide, which puts the two small buttons at 690 and
    // 724.
    const int a = cx > 560 ? cx - 170 : 390;
    // Texts keep their own widths up to the Go button, or the frame's right edge below it.
    auto fit = [](int least, int wanted, int room) { return std::max(least, std::min(wanted, room)); };
    const int besideGo = cx - 150 - 10 - 50;
    const int insideFrame = cx - 32 - 10 - 50;
    m_radios[0]->setGeometry(50, 30, fit(200, m_radios[0]->sizeHint().width(), besideGo), 20);
    for (int i = 1; i < 4; ++i)
        m_radios[std::size_t(i)]->setGeometry(50, 30 + 20 * i, fit(350, m_radios[std::size_t(i)]->sizeHint().width(), besideGo), 20);
    m_go->setGeometry(cx - 150, 36, 100, 32);
    m_caption->setGeometry(50, 122, fit(300, m_caption->GetTextExtent().width() + 4, insideFrame), 20);
    m_folder->setGeometry(50, 142, a, 22);
    m_browse->setGeometry(a + 60, 142, 24, 24);
    m_defaultFolder->setGeometry(a + 94, 142, 24, 24);
    m_menu->setGeometry(cx - 150, 78, 100, 28);
}

QSize CBarWeb::minimumSizeHint() const
{
    // The choices take 350 pixels from x 50; the Go button and the menu 150 from the right.
    return QSize(50 + 350 + 10 + 150, 0);
}

QRect CBarWeb::FrameRect() const
{
    return QRect(32, 20, width() - 64, height() - 40);
}

void CBarWeb::paintEvent(QPaintEvent* event)
{
    QWidget::paintEvent(event);
    QPainter painter(this);
    painter.setRenderHint(QPainter::Antialiasing);
    painter.setPen(QPen(QColor(161, 165, 169), 1));
    painter.setBrush(Qt::white);
    // The half pixel puts the centre of the one pixel pen in the middle of a pixel, so the
    // straight edges stay sharp under antialiasing.
    painter.drawRoundedRect(QRectF(FrameRect()).adjusted(0.5, 0.5, -0.5, -0.5), 10, 10);
}

// The base class draws first and the caption goes on top of it. Without a picture or a text
// nothing is added here.
void CBarWeb::CBtn::DrawButton(QPainter& p)
{
    CCtrlBtnMenu::DrawButton(p);
    const QRect image = ImageRect();
    if (image.isEmpty() || text().isEmpty())
        return;
    // QRect::right() is the last column inside the picture, so 1 leads to the first free column
    // and 5 is the gap. A picture from x 4 with width 24 has right() 27, and the text starts at
    // 33.
    const int left = image.right() + 1 + 5;
    p.setFont(font());
    p.setPen(palette().color(isEnabled() ? QPalette::Active : QPalette::Disabled, QPalette::ButtonText));
    p.drawText(QRect(left, 0, width() - left, height()), Qt::AlignLeft | Qt::AlignVCenter | Qt::TextShowMnemonic,
               text());
}
