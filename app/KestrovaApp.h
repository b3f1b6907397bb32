#pragma once
// The application object: brings the program up in a fixed order (language pack, title,
// profile, recent files, start-up step, document, main window, command line, menu), holds
// the application-wide commands (new, open, recent files, exit, About, help and the web
// links) and the document manager's file dialogs, which start in the remembered projects
// folder.
#include "app/CmdTarget.h"
#include "app/RecentFileList.h"
#include "core/MainDoc.h"

#include <QString>
#include <QStringList>

#include <functional>
#include <memory>
#include <optional>

class CMainFrame;
class CMainView;
class QWidget;

// The parsed command line. The flag "-burn" (exactly so) starts a new project whose output
// folder is the first name given; otherwise the first name is the project to open. An
// argument that begins with '-' is a flag, up to "--": every argument after it is a name.
// Flags the program does not know are collected, and take no name with them.
struct CCommandLineInfo2 {
    enum ShellCommand { FileNew, FileOpen };
    ShellCommand shellCommand = FileNew;
    QString fileName;
    bool burn = false;
    QString burnFolder;
    // --make-dvd OUT PROJECT [--force]: the DVD of the project made without a window.
    bool makeDvd = false;
    QString makeDvdOutput;
    bool force = false;
    // --help (or -h) and --version: printed on standard output, and the program ends.
    bool help = false;
    bool version = false;
    QStringList unknownFlags;

    static CCommandLineInfo2 Parse(const QStringList& arguments);
};

// The document template's strings (text 127): window title, document name, filter name,
// filter extensions (';'-separated, with their dots).
struct CDocTemplateStrings {
    QString filterName;
    QString filterExt;

    static CDocTemplateStrings Load();
};

// Name filters of the project file dialogs: one entry per template with a filter (its
// patterns from its extensions), then all files. The default extension is the first
// template's first extension, without its dot.
struct CFileFilters {
    QStringList filters;
    QString defaultExt;
    int selected = 0;

    static CFileFilters Build(const std::vector<CDocTemplateStrings>& templates, const QString& allFilesText);
};

// The file dialog of the document manager (tests replace it).
class IDocFileDialog {
public:
    virtual ~IDocFileDialog() = default;
    // Asks for a file to open (open) or save; the chosen path, empty when cancelled.
    virtual QString Ask(QWidget* parent, const QString& title, bool open, const QString& fileName,
                        const QString& startFolder, const CFileFilters& filters) = 0;
};

class CKestrovaApp : public CCmdTarget, private IDocumentPrompts {
public:
    struct Options {
        // Null: the Qt file dialog.
        std::unique_ptr<IDocFileDialog> fileDialog;
        // Start and stop (waiting for it) the update check; null: the process-wide worker.
        std::function<void()> startUpdateCheck;
        std::function<void()> stopUpdateCheck;
        // The exporter plug-ins' names for the menu; none: those of the exporter manager.
        std::optional<QStringList> exporterNames;
    };

    CKestrovaApp();
    explicit CKestrovaApp(Options options);
    ~CKestrovaApp() override;
    CKestrovaApp(const CKestrovaApp&) = delete;
    CKestrovaApp& operator=(const CKestrovaApp&) = delete;

    // The program's whole run: start-up, the event loop, the exit steps. The exit steps run
    // also when the start-up fails; the exit code is then kStartFailed.
    static constexpr int kStartFailed = 1;
    int Run(const QStringList& arguments);

    // Ends the run as asked by a signal (SIGTERM, SIGINT): every modal window and the event
    // loop end at once, no question is asked (changes not saved are dropped; a save under
    // way has finished unless another program changed its file, work on a worker is stopped),
    // the main window closes and Run returns 128 + the signal's number. Later calls do nothing.
    void EndOnSignal(int signal);

    // Brings the program up; arguments without the program name. False when it is not to run.
    bool InitInstance(const QStringList& arguments);
    // Stores the recent files and stops the update check, waiting for its worker.
    void ExitInstance();

    // The start-up step before any window exists: decoder set-up, "BaseDir", the splash and
    // the update check. False when the program is not to run.
    virtual bool PrepareStartup();

    CMainFrame* GetMainFrame() const { return m_frame.get(); }
    CMainView* GetMainView() const;
    CMainDoc* GetDocument() const { return m_document.get(); }
    CRecentFileList& GetRecentFileList() { return m_recentFiles; }

    // File commands (also run by the command handlers).
    bool OnFileNew();
    void OnFileOpen();
    // Opens the project (asking first to save a changed one); false when it cannot be read,
    // and the project that was open stays. (Only the start-up falls back to a new one.)
    bool OpenDocumentFile(const QString& path);
    // Asks for a file name; true when the user confirmed (the name is then in fileName).
    bool DoPromptFileName(QString& fileName, unsigned titleId, bool open);
    // Replaces the frame's menu by the owner-drawn main menu.
    void RebuildMainMenu();

private:
    // IDocumentPrompts
    void ReportError(const QString& text) override;
    SaveAnswer AskSaveChanges(const QString& text) override;
    QString ChooseSavePath(const QString& title) override;
    OverwriteAnswer AskOverwriteChanged(const QString& text) override;

    void StopUpdateCheck();
    // What the command line asked that cannot be done goes to standard error as well.
    void ReportOnCommandLine(const QString& text) const;
    bool OpenDocumentFileNoAsk(const QString& path);
    bool NewDocumentNoAsk();
    void CreateFrame();
    void InitialUpdate();
    void OnOpenRecentFile(int index);
    void OnSave(bool saveAs);
    void OnAbout();
    void OnHelp();
    void PrepareMenu(QMenu* menu);

    class CDocCommands;

    Options m_options;
    QString m_title;
    CRecentFileList m_recentFiles;
    QString m_recentEmptyText;
    std::unique_ptr<CMainDoc> m_document;
    std::unique_ptr<CDocCommands> m_docCommands;
    std::unique_ptr<CMainFrame> m_frame;
    bool m_updateCheckStarted = false;
    bool m_commandLineOpen = false; // the project named on the command line is being opened
    int m_endSignal = 0;
};
