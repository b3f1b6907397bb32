#pragma once
// The video output wizard: the dialog through which a rendered album becomes a video file.
// Its one page takes the output file (Browse, which suggests the album's name; the field
// shows the choice and is read-only) and, under a More toggle, the format. Finish
// asks the format sub-page for an encode engine, starts the encoder job on a worker and
// shows its progress; the wizard ends with 12325 when the file is written, and reports a
// cancelled or failed render in a message box while it stays open for another try. Cancel
// ends an idle wizard with 2; while rendering it asks the job to stop and waits for it.
//
// The caller builds the frame source and the sound, hands them over (the wizard owns
// neither), runs the wizard with the previews paused and, on 12325, offers to open the
// file (OfferToOpenVideo). The multi-picture and clip-show wizards derive from it.
#include "dialogs/DlgWizard.h"

#include <QString>

#include <memory>

class CCtrlBtnMac;
class CCtrlBtnMacMore;
class CCtrlEdit;
class CCtrlLabel;
class CCtrlProgMac;
class CDlgRenderFmt;
class CEncoder;
class IAudioSrc;
class IEncodeEngine;
class IExporter;
class IVideoSrc;

class CDlgRenderVidOut : public CDlgWizardPage {
    Q_OBJECT
public:
    enum ControlId : int {
        kIdPageText = 4096,
        kIdOutputLabel = 4097,
        kIdOutputPath = 4098,
        kIdBrowse = 4099,
        kIdMore = 4100,
        kIdFormat = 4101,
    };

    // The page with the exporter's formats and options, or the built-in ones for null.
    explicit CDlgRenderVidOut(IExporter* exporter, QWidget* parent = nullptr);
    ~CDlgRenderVidOut() override;

    void DataToControls() override;
    void ControlsToData() override;
    virtual void EnableControls(bool enable);

    void SetPageText(const QString& text);
    // The name Browse suggests for a new file (the album's), made fit for a file name.
    void SetDefaultName(const QString& name) { m_defaultName = name; }
    const QString& GetOutputPath() const { return m_outputPath; }
    void SetOutputPath(const QString& path) { m_outputPath = path; }

    CDlgRenderFmt* GetFormatPage() const { return m_format; }
    CCtrlEdit* GetPathField() const { return m_path; }
    CCtrlBtnMac* GetBrowseButton() const { return m_browse; }
    CCtrlBtnMacMore* GetMoreButton() const { return m_more; }
    CCtrlLabel* GetPageTextLabel() const { return m_pageText; }

protected:
    void resizeEvent(QResizeEvent* event) override;
    void paintEvent(QPaintEvent* event) override;

private:
    void OnBrowse();
    void OnMore();

    CCtrlLabel* m_pageText;
    CCtrlLabel* m_outputLabel;
    CCtrlEdit* m_path;
    CCtrlBtnMac* m_browse;
    CCtrlBtnMacMore* m_more;
    CDlgRenderFmt* m_format; // owned as a child widget
    IExporter* m_exporter;
    QString m_pageTextString;
    QString m_defaultName;
    QString m_outputPath;
};

class CDlgRenderVid : public CDlgWizard {
    Q_OBJECT
public:
    // The message the encoder job reports with.
    static constexpr unsigned kJobMessage = 0;
    static constexpr int kIdProgress = 4096;
    static constexpr int kFixedWidth = 744;
    static constexpr int kFixedHeight = 630;

    // The wizard for the built-in formats.
    CDlgRenderVid(const QString& caption, QWidget* parent, int startPage);
    // The wizard for an exporter's formats, titled with the exporter's name.
    CDlgRenderVid(IExporter* exporter, QWidget* parent, int startPage);
    ~CDlgRenderVid() override;

    void SetDefaultName(const QString& name);
    void SetVideoSource(IVideoSrc* video) { m_video = video; }
    void SetAudioSource(IAudioSrc* audio) { m_audio = audio; }
    void SetPageText(const QString& text);
    void SetOutputPath(const QString& path);
    QString GetOutputPath() const;

    bool IsRendering() const { return m_rendering; }
    CDlgRenderVidOut* GetOutputPage() const { return m_page; }
    CCtrlProgMac* GetProgressBar() const { return m_progress; }
    // The percentage beside the bar.
    CCtrlLabel* GetPercentLabel() const { return m_percent; }

    // The wizard's steps; a derived wizard may replace each.
    virtual void OnCancelRender();
    virtual void StartRender();
    virtual void OnRenderDone(const QString& path);
    virtual void OnRenderError(const QString& message);
    virtual void OnRenderCancelled();
    virtual void EndWizard(int result);
    virtual void SetRendering(bool rendering);

protected:
    void OnInitDialog() override;
    void OnCommand(int id) override;
    bool event(QEvent* event) override;
    // A page of the derived wizard takes the place of the output page (which is deleted).
    void ReplaceOutputPage(std::unique_ptr<CDlgRenderVidOut> page);

private:
    CDlgRenderVid(QWidget* parent, int startPage, const QString& caption, IExporter* exporter);
    // Builds the engine and starts the encoder job; false (after a message, unless the user
    // cancelled a choice) when it did not start.
    bool StartJob();
    void OnJobMessage(int code, qint64 value, const QString& text);
    void ShowProgress(int percent);

    CDlgRenderVidOut* m_page; // owned by the sheet
    CCtrlProgMac* m_progress;
    CCtrlLabel* m_percent;
    QString m_defaultName;
    // The job runs the engine: it goes first.
    std::unique_ptr<IEncodeEngine> m_engine;
    std::unique_ptr<CEncoder> m_job;
    IVideoSrc* m_video = nullptr;
    IAudioSrc* m_audio = nullptr;
    bool m_rendering = false;
    bool m_replacesAFile = false;
};

// Whether a video may be saved under the path: one with a control character (a line break,
// a tab) is refused with a message, since encoders read names from job files line by line.
bool AcceptsOutputName(QWidget* parent, const QString& path);

// After a finished export: asks whether to open the video and opens it as a local file
// with the desktop's application; when the desktop has no program for it, says so and
// where the file is. Nothing is offered for a path that is no regular file (a pipe). True
// when the file was handed to the desktop.
bool OfferToOpenVideo(QWidget* parent, const QString& path);
