#pragma once
// The web side bar: makes a web video of the current album and hands it to the upload
// service chosen on the web panel. Three modes: render only, render and upload, upload an
// existing video of the output folder. Go checks everything first (each failed check shows
// its box and nothing starts), then runs the render and upload jobs under the job progress
// dialog and reports the result; an uploaded video's page is offered only as a web link.
// Its menu button opens the preferences at their Video page.
#include "bars/WebLogin.h"
#include "controls/CtrlBtnMenu.h"
#include "platform/PostMessage.h"

#include <QString>
#include <QStringList>
#include <QWidget>

#include <array>
#include <memory>
#include <vector>

class CAsyncThread;
class CBurnInfo;
class CCtrlBtnMac;
class CCtrlBtnMacRadio;
class CCtrlLabel;
class CProject;
class CUploadMgr;
class IUploader;
class QLineEdit;

class CBarWeb : public platform::MessageHandler<QWidget>, public IWebServiceLabels {
    Q_OBJECT
public:
    // The menu button: its caption drawn beside its picture.
    class CBtn : public CCtrlBtnMenu {
    public:
        using CCtrlBtnMenu::CCtrlBtnMenu;

    protected:
        void DrawButton(QPainter& p) override;
    };

    enum Id {
        kIdRenderOnly = 4224,
        kIdRenderUpload = 4225,
        kIdUploadOnly = 4226,
        kIdCodecs = 4227,
        kIdGo = 4228,
        kIdFolderCaption = 4229,
        kIdFolder = 4230,
        kIdBrowse = 4231,
        kIdDefaultFolder = 4233,
        kIdMenu = 4232,
        kMenuWeb = 144,
        kCmdPreferences = 32943,
    };
    enum Mode { kModeRender = 0, kModeRenderUpload = 1, kModeUpload = 2 };

    // Takes context slot 3 (routed). The project is the context's current one; the
    // services are those of the process's uploader manager unless another is given (not
    // owned; it must outlive the bar).
    explicit CBarWeb(QWidget* parent = nullptr, CUploadMgr* uploaders = nullptr);
    ~CBarWeb() override;

    int GetMode() const { return m_mode; }
    // The folder field follows the output folder; the same for every hint.
    void OnUpdate(int hint, void* hintObject);
    void UpdateServiceLabels() override;

    // The commands of the bar.
    void OnMode(int command);
    void OnCodecsQuestion();
    void OnGo();
    void OnBrowse();
    void OnDefaultFolder();
    // The preferences at their Video page; on OK the views are told that slides changed.
    void OnPreferences();

    // Checks the road and fills the job list (render, upload or both, as the mode says);
    // false, with the list empty, when a check failed (its box was shown). Rendering alone
    // needs no upload service; without one the modes that upload say so.
    bool PrepareJobs(std::vector<std::unique_ptr<CAsyncThread>>& jobs);

    CCtrlBtnMacRadio* GetRadio(int mode) const { return m_radios[std::size_t(mode)]; }
    CCtrlBtnMac* GetGoButton() const { return m_go; }
    QLineEdit* GetFolderEdit() const { return m_folder; }
    CCtrlBtnMac* GetDefaultFolderButton() const { return m_defaultFolder; }
    CCtrlLabel* GetFolderCaption() const { return m_caption; }
    CBtn* GetMenuButton() const { return m_menu; }
    // The rounded box drawn around the controls.
    QRect FrameRect() const;
    // Wide enough for the choices beside the Go button.
    QSize minimumSizeHint() const override;

protected:
    // A message box (the program's box); tests answer here.
    virtual int Ask(const QString& text, const QString& caption, unsigned type);
    // The video choice among several files; the chosen name, empty when cancelled.
    virtual QString ChooseVideo(const QStringList& names);
    // Runs the job list under the job progress dialog; its result (1 done, 2 cancelled,
    // 3 failed).
    virtual int RunJobs(const std::vector<CAsyncThread*>& jobs);
    // Opens a web page (http or https only).
    virtual void OpenPage(const QString& address);

    // The commands of the menu button.
    void OnMessage(const platform::MessageEvent& message) override;
    void paintEvent(QPaintEvent* event) override;
    void resizeEvent(QResizeEvent* event) override;

private:
    IWebLoginPanel* Panel() const;
    CBurnInfo* Output() const;
    bool PrepareOutput();
    bool FindExistingVideo(const QString& service, IUploader* uploader);
    void Warn(unsigned text, unsigned caption = 0);
    void Report(int result, bool upload, const QString& address);
    // Places the controls; the captions and radios as wide as their texts, inside the frame.
    void Layout();

    CUploadMgr& m_uploaders;
    CProject* m_project;
    std::array<CCtrlBtnMacRadio*, 4> m_radios{};
    CCtrlBtnMac* m_go;
    QLineEdit* m_folder;
    CCtrlLabel* m_caption;
    CCtrlBtnMac* m_browse;
    CCtrlBtnMac* m_defaultFolder;
    CBtn* m_menu;
    int m_mode = kModeRenderUpload;
};
