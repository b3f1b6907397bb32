/*
 * Starts the program, carries out its file, help and link commands, and ends it. Run calls
 * InitInstance, which builds the document, the command target and the frame in that order, then
 * opens the project named on the command line or makes a new one, and enters the event loop. New
 * and open share one pattern: a public step lets the user save changes first, and a NoAsk step
 * then replaces the content and refreshes the view. The object also answers the document's
 * questions, and m_endSignal, once set, silences the save and overwrite questions and determines
 * the exit code.
 */
#include "app/KestrovaApp.h"

#include "app/MainFrame.h"
#include "app/MainView.h"
#include "app/MakeDvdWindow.h"
#include "app/ShellServices.h"
#include "app/StartupSteps.h"
#include "app/UpdateCheck.h"
#include "app/WebLinks.h"
#include "controls/MsgBox.h"
#include "core/AppModelHooks.h"
#include "core/ControlServices.h"
#include "core/DialogServices.h"
#include "media/AnyDecoder.h"
#include "output/ExporterMgr.h"
#include "output/Ipc.h"
#include "platform/EndSignals.h"
#include "platform/LangPack.h"
#include "controls/DesktopOpen.h"
#include "util/AppContext.h"
#include "util/Folders.h"
#include "util/PathUtil.h"
#include "util/UiText.h"

#include <QApplication>
#include <QDialog>
#include <QFileDialog>
#include <QFileInfo>
#include <QMenu>
#include <QMetaObject>
#include <QRegularExpression>

#include <cstdio>

namespace {

constexpr unsigned kTextTitle = 0xE000;
constexpr unsigned kTextDocTemplate = 127;
constexpr unsigned kTextOpenTitle = 0xF000;
constexpr unsigned kTextSaveTitle = 0xF001;
constexpr unsigned kTextAllFiles = 0xF002;
constexpr unsigned kTextUnknownFlag = 0xE560;

constexpr int kCmdHelp = 32778;
constexpr int kCmdLinkHome = 32775;
constexpr int kCmdLinkSupport = 32772;
constexpr int kCmdLinkProduct = 32773;
constexpr int kCmdImportAlbums = 32936;
constexpr int kCmdSavePackage = 32938;
// Sets the size of the list and the width of the command range together; PrepareMenu tests against
// the same number.
constexpr int kRecentFiles = 4;

// The name of a filter without the patterns it may carry: "Projects (*.ovt)" -> "Projects".
QString FilterLabel(const QString& name)
{
    // Anchored at the end, so just the last bracketed group goes: "Albums (old) (*.ovt)" becomes
    // "Albums (old)".
    static const QRegularExpression patterns(QStringLiteral("\\s*\\([^()]*\\)\\s*$"));
    return QString(name).remove(patterns).trimmed();
}

class CQtDocFileDialog : public IDocFileDialog {
public:
    QString Ask(QWidget* parent, const QString& title, bool open, const QString& fileName,
                const QString& startFolder, const CFileFilters& filters) override
    {
        QFileDialog dialog(parent, title, startFolder);
        dialog.setAcceptMode(open ? QFileDialog::AcceptOpen : QFileDialog::AcceptSave);
        dialog.setFileMode(open ? QFileDialog::ExistingFile : QFileDialog::AnyFile);
        dialog.setNameFilters(filters.filters);
        if (filters.selected >= 0 && filters.selected < filters.filters.size())
            dialog.selectNameFilter(filters.filters[filters.selected]);
        dialog.setDefaultSuffix(filters.defaultExt);
        if (!fileName.isEmpty())
            dialog.selectFile(fileName);
        // A cancelled dialog gives an empty string, which DoPromptFileName takes as "no file
        // chosen".
        if (GetAppContext().RunModalPaused(dialog) != QDialog::Accepted)
            return QString();
        return dialog.selectedFiles().value(0);
    }
};

} // namespace

// The document's own commands: the view's routing ends here.
class CKestrovaApp::CDocCommands : public CCmdTarget {
public:
    // The handlers hold a reference to the application and read its members when they run, so this
    // object must not outlive it, and the document may be null at that moment.
    explicit CDocCommands(CKestrovaApp& app)
    {
        OnCommand(ID_FILE_SAVE, [&app] { app.OnSave(false); });
        OnCommand(ID_FILE_SAVE_AS, [&app] { app.OnSave(true); });
        OnCommand(kCmdImportAlbums, [&app] {
            if (app.m_document)
                app.m_document->OnImportAlbums();
        });
        OnCommand(kCmdSavePackage, [&app] {
            if (app.m_document)
                app.m_document->OnSavePackage();
        });
        OnCommand(kCmdMakeDvd, [&app] { MakeDvdInWindow(app.m_frame.get()); });
        // Both need windows of other layers: the file browser and the album choice, the
        // save dialog.
        OnUpdateCommand(kCmdImportAlbums,
                        [](CCmdUI& ui) { ui.Enable(GetSideBarServices() && GetDialogServices()); });
        OnUpdateCommand(kCmdSavePackage, [](CCmdUI& ui) { ui.Enable(GetControlServices() != nullptr); });
    }
};

// Reads the arguments in one pass. With "--make-dvd out a.ovt" the first name becomes
// makeDvdOutput and the second fileName; a flag between them does not use up the place of the
// output. A lone "-" counts as a name, and so does everything after "--".
CCommandLineInfo2 CCommandLineInfo2::Parse(const QStringList& arguments)
{
    CCommandLineInfo2 info;
    bool flags = true;
    bool wantOutput = false;
    for (const QString& argument : arguments) {
        if (flags && argument == QLatin1String("--")) {
            flags = false;
            continue;
        }
        if (flags && argument.size() > 1 && argument.startsWith(QLatin1Char('-'))) {
            // Takes a single dash: "-burn" matches, while "--burn" ends up among the unknown
            // flags.
            if (argument.mid(1) == QLatin1String("burn"))
                info.burn = true;
            else if (argument == QLatin1String("--make-dvd"))
                info.makeDvd = wantOutput = true;
            else if (argument == QLatin1String("--force"))
                info.force = true;
            else if (argument == QLatin1String("--help") || argument == QLatin1String("-h"))
                info.help = true;
            else if (argument == QLatin1String("--version"))
                info.version = true;
            else
                info.unknownFlags.push_back(argument);
            continue;
        }
        // The first name after --make-dvd is where the DVD goes, the next one the project.
        if (wantOutput) {
            info.makeDvdOutput = argument;
            wantOutput = false;
            continue;
        }
        // The first name wins; further ones are dropped.
        if (info.fileName.isEmpty() && !argument.isEmpty()) {
            info.fileName = argument;
            info.shellCommand = FileOpen;
        }
    }
    // Done after the loop because the flag may follow the folder. The name is then a folder to
    // burn, not a project, so it moves to burnFolder and the start continues with a new document.
    if (info.burn) {
        info.burnFolder = info.fileName;
        info.fileName.clear();
        info.shellCommand = FileNew;
    }
    return info;
}

CDocTemplateStrings CDocTemplateStrings::Load()
{
    const QStringList fields = LoadUiText(kTextDocTemplate).split(QLatin1Char('\n'));
    CDocTemplateStrings strings;
    // value() gives an empty string for a field that is not there, and Build skips a template that
    // lacks its name or extension.
    strings.filterName = fields.value(3);
    strings.filterExt = fields.value(4);
    return strings;
}

CFileFilters CFileFilters::Build(const std::vector<CDocTemplateStrings>& templates, const QString& allFilesText)
{
    CFileFilters result;
    for (std::size_t i = 0; i < templates.size(); ++i) {
        const CDocTemplateStrings& t = templates[i];
        if (t.filterName.isEmpty() || t.filterExt.isEmpty())
            continue;
        QStringList patterns;
        const QStringList exts = t.filterExt.split(QLatin1Char(';'), Qt::SkipEmptyParts);
        for (const QString& ext : exts)
            patterns.push_back(QLatin1Char('*') + ext);
        if (patterns.isEmpty())
            continue;
        // The first template alone sets the suffix and the preselected line. The index is taken
        // before the push, so it is the position this filter is about to get.
        if (i == 0 && result.defaultExt.isEmpty()) {
            result.defaultExt = exts.front().startsWith(QLatin1Char('.')) ? exts.front().mid(1) : exts.front();
            result.selected = int(result.filters.size());
        }
        result.filters.push_back(FilterLabel(t.filterName) + QStringLiteral(" (") + patterns.join(QLatin1Char(' ')) +
                                 QLatin1Char(')'));
    }
    result.filters.push_back(FilterLabel(allFilesText) + QStringLiteral(" (*)"));
    return result;
}

CKestrovaApp::CKestrovaApp() : CKestrovaApp(Options{}) {}

CKestrovaApp::CKestrovaApp(Options options)
    : m_options(std::move(options)),
      m_recentFiles(QStringLiteral("Recent File List"), QStringLiteral("File%d"), kRecentFiles)
{
    // A dialog supplied in the options stays in use; otherwise the Qt one is made, so
    // DoPromptFileName can rely on the pointer.
    if (!m_options.fileDialog)
        m_options.fileDialog = std::make_unique<CQtDocFileDialog>();

    OnCommand(ID_FILE_NEW, [this] { OnFileNew(); });
    OnCommand(ID_FILE_OPEN, [this] { OnFileOpen(); });
    // One command per entry the recent list can hold.
    const int lastRecent = ID_FILE_MRU_FILE1 + kRecentFiles - 1;
    OnCommandRange(ID_FILE_MRU_FILE1, lastRecent, [this](int id) { OnOpenRecentFile(id - ID_FILE_MRU_FILE1); });
    OnUpdateCommandRange(ID_FILE_MRU_FILE1, lastRecent, [this](CCmdUI& ui) {
        // With two stored paths the offsets 0 and 1 are enabled, and 2 and 3 are not.
        ui.Enable(ui.GetId() - ID_FILE_MRU_FILE1 < m_recentFiles.GetPaths().size());
    });
    OnCommand(ID_APP_EXIT, [this] {
        if (m_frame)
            m_frame->close();
    });
    OnCommand(ID_APP_ABOUT, [this] { OnAbout(); });
    OnUpdateCommand(ID_APP_ABOUT, [](CCmdUI& ui) { ui.Enable(GetShellServices().dialogs != nullptr); });
    OnCommand(kCmdHelp, [this] { OnHelp(); });
    OnUpdateCommand(kCmdHelp, [](CCmdUI& ui) { ui.Enable(QFileInfo(HelpFilePath()).isFile()); });
    const std::pair<int, int> links[] = {{kCmdLinkHome, kLinkHome}, {kCmdLinkSupport, kLinkSupport}};
    for (const auto& [command, kind] : links) {
        // A plain copy, since a structured binding cannot portably be captured by a lambda before
        // C++20.
        const int k = kind;
        OnCommand(command, [this, k] { OpenLinkAddress(m_frame.get(), GetLinkAddress(k)); });
        OnUpdateCommand(command, [k](CCmdUI& ui) { ui.Enable(!GetLinkAddress(k).isEmpty()); });
    }
    OnCommand(kCmdLinkProduct, [this] { OpenWebPage(m_frame.get(), GetLinkAddress(kLinkProduct)); });
    OnUpdateCommand(kCmdLinkProduct, [](CCmdUI& ui) { ui.Enable(!GetLinkAddress(kLinkProduct).isEmpty()); });
}

CKestrovaApp::~CKestrovaApp()
{
    // The worker never outlives the application object (nor, so, the Qt application).
    StopUpdateCheck();
    // The windows go before the document they show.
    m_frame.reset();
    // The document is a member and is destroyed after this body, so it must not keep a pointer to
    // prompts that are already going away.
    if (m_document)
        m_document->SetPrompts(nullptr);
}

CMainView* CKestrovaApp::GetMainView() const
{
    return m_frame ? m_frame->GetActiveView() : nullptr;
}

// Returns false when the program cannot start; Run then cleans up. The order matters: the texts
// need the language pack, the frame needs the document and its commands, and the menu is built
// before the window is shown.
bool CKestrovaApp::InitInstance(const QStringList& arguments)
{
    // The language pack, the program's title and the profile; the model in the context.
    platform::LangPack::Instance();
    InstallAppModelHooks();
    m_title = LoadUiText(kTextTitle);
    m_recentFiles.ReadList();
    if (!PrepareStartup())
        return false;

    m_document = std::make_unique<CMainDoc>(true);
    m_document->SetPrompts(this);
    m_docCommands = std::make_unique<CDocCommands>(*this);

    CCommandLineInfo2 info = CCommandLineInfo2::Parse(arguments);
    // An unknown flag is reported and the start goes on.
    for (const QString& flag : info.unknownFlags)
        ReportOnCommandLine(FormatUiText(kTextUnknownFlag, flag));
    CreateFrame();
    const std::optional<int> showCmd = m_frame->RestorePlacement();
    bool ready = false;
    if (info.shellCommand == CCommandLineInfo2::FileOpen) {
        // While this is set, ReportError also writes to stderr, so whoever started the program
        // from a shell sees why the project did not open.
        m_commandLineOpen = true;
        ready = OpenDocumentFile(info.fileName);
        m_commandLineOpen = false;
    }
    // A project that cannot be opened leaves a new one (the document has said why).
    if (!ready)
        ready = OnFileNew();
    if (!ready)
        return false;

    RebuildMainMenu();
    if (showCmd.value_or(SW_SHOWNORMAL) == SW_SHOWMAXIMIZED)
        m_frame->showMaximized();
    else
        m_frame->show();

    if (info.burn && !info.burnFolder.isEmpty()) {
        CMainView* view = GetMainView();
        // Queued, so the burn starts from the event loop after the start-up has returned. The view
        // is the context object: if it is destroyed first, the call is dropped. The folder is
        // captured by value because info is gone by then.
        QMetaObject::invokeMethod(
            view, [view, folder = info.burnFolder] { view->OnBurnFolder(folder); }, Qt::QueuedConnection);
    }
    return true;
}

// Returns kStartFailed when the start fails, 128 plus the number when a signal ended the program
// (15 gives 143), and otherwise the event loop's result. The loop is skipped after a signal during
// start-up, since an exit requested before exec() would not stop it.
int CKestrovaApp::Run(const QStringList& arguments)
{
    if (!InitInstance(arguments)) {
        ExitInstance();
        return m_endSignal ? 128 + m_endSignal : kStartFailed;
    }
    // A signal during the start-up has already ended the windows it had open.
    const int result = m_endSignal ? 0 : QApplication::exec();
    // Ended by a signal: the window closes as the user closes it, without the question.
    if (m_endSignal && m_frame)
        m_frame->close();
    ExitInstance();
    return m_endSignal ? 128 + m_endSignal : result;
}

void CKestrovaApp::EndOnSignal(int signal)
{
    // The first signal counts; later ones and non-positive numbers are ignored, so the exit code
    // stays fixed.
    if (m_endSignal != 0 || signal <= 0)
        return;
    // Set before the loops end, because the close query and the overwrite question look at it
    // while the windows go.
    m_endSignal = signal;
    // Every modal loop ends with the main loop, and none runs from now on: nobody is there
    // to answer. What runs on a worker is stopped as its window goes.
    QApplication::exit(128 + signal);
}

void CKestrovaApp::ExitInstance()
{
    m_recentFiles.WriteList();
    StopUpdateCheck();
}

void CKestrovaApp::StopUpdateCheck()
{
    // Makes repeated calls harmless: ExitInstance and the destructor both come here, and the
    // second finds the flag cleared.
    if (!m_updateCheckStarted)
        return;
    m_updateCheckStarted = false;
    // The stop must match the start. A check begun by the options' own start function is ended by
    // their stop function, if there is one, and the built-in thread is not touched.
    if (m_options.stopUpdateCheck)
        m_options.stopUpdateCheck();
    else if (!m_options.startUpdateCheck)
        GetUpdateCheckThread().StopAndWait();
}

bool CKestrovaApp::PrepareStartup()
{
    // The decoders: video back ends, MPEG through the streaming graph, "DShowFilt".
    ConfigureDecoders();
    RecordProgramFolder();
    // Frame channels left by an earlier run that was killed during an external encode.
    CIPC::RemoveStaleChannels();
    if (IShellDialogs* dialogs = GetShellServices().dialogs.get()) {
        const COem* oem = GetOem();
        // Runs modally before the document and the frame exist, so the start waits here until the
        // splash closes. A null splash is passed over.
        if (std::unique_ptr<QDialog> splash = dialogs->CreateSplash(oem ? oem->GetLogo() : QImage()))
            GetAppContext().RunModalPaused(*splash);
    }
    if (IsUpdateCheckOn()) {
        // Set before the start, so that either kind of check is stopped later.
        m_updateCheckStarted = true;
        if (m_options.startUpdateCheck)
            m_options.startUpdateCheck();
        else
            GetUpdateCheckThread().Start(nullptr);
    }
    return true;
}

// Needs m_document and m_docCommands, which InitInstance creates just before. The close query lets
// the window go when a signal ended the program, when there is no document, or when SaveModified
// agrees.
void CKestrovaApp::CreateFrame()
{
    m_frame = std::make_unique<CMainFrame>(this);
    auto* view = new CMainView(m_frame.get(), m_docCommands.get());
    m_frame->SetView(view);
    view->SetDocument(m_document.get());
    // Ended by a signal, the window closes without asking.
    m_frame->SetCloseQuery([this] { return m_endSignal != 0 || !m_document || m_document->SaveModified(); });
    m_frame->SetMenuPreparer([this](QMenu* menu) { PrepareMenu(menu); });
}

void CKestrovaApp::RebuildMainMenu()
{
    QStringList names;
    // Names given in the options replace the registered exporters entirely.
    if (m_options.exporterNames) {
        names = *m_options.exporterNames;
    } else {
        const CExporterMgr& exporters = GetExporterMgr();
        for (int i = 0; i < exporters.GetMenuCount(); ++i)
            names.push_back(CExporterMgr::GetName(exporters.GetExporter(i)));
    }
    m_frame->BuildMenu(names);
    // Keeps the text that the first recent entry has in the freshly built menu, for PrepareMenu to
    // pass on. It is cleared when the entry is not found, so no text from an earlier build
    // remains.
    if (!m_frame->GetMenu().GetItemText(ID_FILE_MRU_FILE1, false, m_recentEmptyText))
        m_recentEmptyText.clear();
    m_frame->UpdateCommandStates();
}

// Called with a menu of the frame; one without a recent-file command is left alone. A single
// update covers the whole list, so the loop ends at the first such entry.
void CKestrovaApp::PrepareMenu(QMenu* menu)
{
    for (QAction* action : menu->actions()) {
        const int command = CCtrlMenu::CommandOf(action);
        if (command >= ID_FILE_MRU_FILE1 && command < ID_FILE_MRU_FILE1 + kRecentFiles) {
            m_recentFiles.UpdateMenu(menu, ID_FILE_MRU_FILE1, m_recentEmptyText);
            if (CCtrlMenu* own = CCtrlMenu::FromHandle(menu))
                own->SyncItems();
            return;
        }
    }
}

void CKestrovaApp::InitialUpdate()
{
    if (CMainView* view = GetMainView())
        view->OnInitialUpdate();
    if (m_frame)
        m_frame->UpdateTitle();
}

bool CKestrovaApp::OnFileNew()
{
    // If the user cancels the save question, the current project stays and the caller gets false.
    if (!m_document || !m_document->SaveModified())
        return false;
    return NewDocumentNoAsk();
}

bool CKestrovaApp::NewDocumentNoAsk()
{
    // Callers must have checked the document and settled unsaved changes; nothing is asked here.
    if (!m_document->OnNewDocument())
        return false;
    InitialUpdate();
    return true;
}

void CKestrovaApp::OnFileOpen()
{
    QString path;
    // The file is chosen first, so cancelling the dialog never leads to the save question. Having
    // asked here, the code goes on with the NoAsk step to avoid a second question.
    if (!DoPromptFileName(path, kTextOpenTitle, true) || !m_document || !m_document->SaveModified())
        return;
    // A file that cannot be read keeps the open project (the document has said why).
    OpenDocumentFileNoAsk(path);
}

bool CKestrovaApp::OpenDocumentFile(const QString& path)
{
    if (!m_document || !m_document->SaveModified())
        return false;
    return OpenDocumentFileNoAsk(path);
}

bool CKestrovaApp::OpenDocumentFileNoAsk(const QString& path)
{
    if (!m_document->OnOpenDocument(path)) {
        // The document has put back what it held, in new objects: the views show it again.
        InitialUpdate();
        return false;
    }
    // Made absolute so that a relative name from the command line still leads to the file when the
    // recent list is read in another working folder.
    m_document->SetPathName(QFileInfo(path).absoluteFilePath());
    m_recentFiles.Add(m_document->GetPathName());
    // Written at once, not just in ExitInstance, so the entry survives a run that ends abnormally.
    m_recentFiles.WriteList();
    InitialUpdate();
    return true;
}

void CKestrovaApp::OnOpenRecentFile(int index)
{
    const QStringList& paths = m_recentFiles.GetPaths();
    if (index < 0 || index >= paths.size())
        return;
    // A copy, because a successful open adds to the very list that paths refers to.
    const QString path = paths[index];
    // An entry is removed when the open did not happen and the file no longer exists. If the user
    // cancelled the save question or the file is unreadable but present, it stays.
    if (!OpenDocumentFile(path) && !QFileInfo(path).isFile()) {
        m_recentFiles.Remove(index);
        m_recentFiles.WriteList();
    }
}

void CKestrovaApp::OnSave(bool saveAs)
{
    if (!m_document)
        return;
    if (m_document->DoSave(saveAs ? QString() : m_document->GetPathName())) {
        // The path is read back from the document after the save, since Save As passed in an empty
        // one.
        m_recentFiles.Add(m_document->GetPathName());
        m_recentFiles.WriteList();
    }
}

// fileName is both the suggested name and the result; it is left unchanged when the user cancels,
// and false is returned.
bool CKestrovaApp::DoPromptFileName(QString& fileName, unsigned titleId, bool open)
{
    const CFileFilters filters = CFileFilters::Build({CDocTemplateStrings::Load()}, LoadUiText(kTextAllFiles));
    QString folder;
    const bool known = GetUserFolder(kUserProjects, folder, true);
    const QString chosen = m_options.fileDialog->Ask(m_frame.get(), LoadUiText(titleId), open, fileName,
                                                     known ? folder : QString(), filters);
    if (chosen.isEmpty())
        return false;
    const QString chosenFolder = GetFolderPart(chosen);
    // Remembers the folder for the next dialog, whether opening or saving. This happens on the
    // choice itself, even if the open or save then fails.
    if (!chosenFolder.isEmpty())
        SetUserFolder(kUserProjects, chosenFolder);
    fileName = chosen;
    return true;
}

void CKestrovaApp::OnAbout()
{
    IShellDialogs* dialogs = GetShellServices().dialogs.get();
    if (!dialogs)
        return;
    const COem* oem = GetOem();
    // The logo is an empty image when there is no OEM, and a null dialog is not run.
    if (std::unique_ptr<QDialog> about = dialogs->CreateAbout(m_frame.get(), oem ? oem->GetLogo() : QImage()))
        GetAppContext().RunModalPaused(*about);
}

void CKestrovaApp::OnHelp()
{
    OpenFileOnDesktop(m_frame.get(), HelpFilePath());
}

void CKestrovaApp::ReportError(const QString& text)
{
    // The line on stderr comes in addition to the message box, and before it, because the box
    // blocks until it is answered.
    if (m_commandLineOpen)
        ReportOnCommandLine(text);
    MsgBox(m_frame.get(), text, m_title, MB_OK | MB_ICONWARNING);
}

void CKestrovaApp::ReportOnCommandLine(const QString& text) const
{
    const QByteArray line = (QCoreApplication::applicationName().toLower() + QStringLiteral(": ") + text).toUtf8();
    // The text is passed as an argument, not as the format, so a percent sign in a file name is
    // printed as it stands.
    std::fprintf(stderr, "%s\n", line.constData());
    std::fflush(stderr);
}

IDocumentPrompts::SaveAnswer CKestrovaApp::AskSaveChanges(const QString& text)
{
    switch (MsgBox(m_frame.get(), text, m_title, MB_YESNOCANCEL | MB_ICONWARNING)) {
    case IDYES: return saveYes;
    case IDNO: return saveNo;
    // Closing the box without choosing Yes or No counts as Cancel, so unsaved work is not dropped
    // by accident.
    default: return saveCancel;
    }
}

IDocumentPrompts::OverwriteAnswer CKestrovaApp::AskOverwriteChanged(const QString& text)
{
    // Ending on a signal nobody is there to answer: the other program's file stays.
    if (m_endSignal != 0 || platform::EndSignals::Caught() != 0)
        return overwriteCancel;
    // The third button, Cancel, is the default, so a hasty Enter does not overwrite. No means
    // saving under another name here, unlike in AskSaveChanges, where it means not saving.
    const int answer = MsgBox(m_frame.get(), text, m_title, MB_YESNOCANCEL | MB_ICONWARNING | MB_DEFBUTTON3);
    // A box ended by the signal gives Cancel.
    if (m_endSignal != 0)
        return overwriteCancel;
    switch (answer) {
    case IDYES: return overwriteYes;
    case IDNO: return overwriteSaveAs;
    default: return overwriteCancel;
    }
}

QString CKestrovaApp::ChooseSavePath(const QString& title)
{
    // The title serves as the suggested file name; the dialog's caption comes from kTextSaveTitle.
    // An empty result means the user cancelled.
    QString name = title;
    return DoPromptFileName(name, kTextSaveTitle, false) ? name : QString();
}
