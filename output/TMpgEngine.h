#pragma once
// The external-encoder engine: disc encodes (DVD, SVCD, VCD) run by the external MPEG
// encoder program, which pulls the pictures and sound from the frame server over the
// channel. Beside the output the engine writes its work files under one short unique stem
// (output/EncoderSideFiles.h): an empty stub (".ovs") that the encoder's frame-serving
// plug-in opens as its source (the channel is named after the stub's file name) and a job
// file (".tbe") from the job template of the disc type and the user's own encoder template;
// it runs the encoder in batch mode and waits for it. For DVD with multiplexing the encoder
// writes only the video (".MPV") and the internal pipeline multiplexes it with the sound.
// Custom sizes, stills and encodes without video go to the internal pipeline at once.
//
// A cancel of the encode's job ends the encoder wherever it stands (output/ExternalEncoder.h);
// the encode then reports "cancelled" and leaves no work file and nothing the encoder wrote.
// Paths go into the job in its quoting (single quotes, a quote inside doubled); a path with a
// control character is refused, since it would add or change lines of the job.
//
// Job templates ("TBE" resources 232 DVD, 233 SVCD, 231 VCD) are CR LF lines of
// "key = value"; a value that names a placeholder ("$$...", quotes allowed around it) is
// replaced by the placeholder's value; a key that the user's template sets takes the
// user's value, and when that line opens a block ('<' without '>'), the block's lines up
// to the one holding '>' are dropped.
#include "output/EncodeEngine.h"
#include "output/FrameServe.h"

#include <QByteArray>
#include <QString>

#include <cstdint>
#include <map>
#include <memory>

class CMcMpgEngine;

class CTMpgEngine : public CMpgEncodeEngine {
public:
    enum JobTemplate : int { kTemplateVcd = 231, kTemplateDvd = 232, kTemplateSvcd = 233 };
    using TextMap = std::map<QByteArray, QByteArray>;

    CTMpgEngine();
    ~CTMpgEngine() override;

    int Encode(IVideoSrc* video, IAudioSrc* audio, ISubpicSrc* subpics, const char* path, IProgress* progress) override;
    // The inner pipeline's text when one ran, else the engine's own; null when there is none.
    const char* GetErrorText() override;

    // Finds the encoder, writes the job beside the stub (".tbe" for ".ovs") and runs the
    // encoder on it until it ends or the encode is to stop; 1 when it ran and ended (its
    // exit status in GetExitStatus), 0 when it could not be found or started or the job
    // could not be written.
    int RunExternalEncoder(const QString& stub, const QString& output, bool videoOnly);
    // 1 when the job file was written from the template resource; else 0 with a text.
    int WriteJobFile(const QString& jobPath, int templateId);
    // Writes the job file from a job template's text; 0 with a text when it cannot be written.
    int WriteJob(const QString& jobPath, const QByteArray& text);
    // Reads the user's encoder template into the user-template map ("JOB." + key); 0 when
    // the file cannot be read.
    int ReadUserTemplate(const QString& path);
    // Rewrites one template line (with its line end) in place; 1 when it opens a block
    // that is to be dropped.
    int ProcessTemplateLine(QByteArray& line) const;
    // The placeholder map for the engine's type and TV system.
    void FillPlaceholders(const QString& stub, const QString& output, bool videoOnly);

    const TextMap& GetPlaceholders() const { return m_placeholders; }
    const TextMap& GetUserTemplate() const { return m_userTemplate; }
    int GetExitStatus() const { return m_exitStatus; }
    // The setting naming the user's template for the engine's type and TV system.
    QString UserTemplateSetting() const;

private:
    int EncodeInternally(IVideoSrc* video, IAudioSrc* audio, ISubpicSrc* subpics, const char* path,
                         IProgress* progress);
    CMcMpgEngine& MakeInner();
    // True once the encode is to stop: cancelled through the frame server or its job.
    bool StopRequested();
    void SetError(const QString& text);
    // Why what the encoder wrote is no video of `frames` pictures, ready to show; empty when it is one.
    QString CheckEncoderOutput(const QString& output, int64_t frames) const;

    CFrameServe m_server;
    QByteArray m_errorText;
    TextMap m_placeholders;
    TextMap m_userTemplate;
    QString m_encoderPath; // the program last run
    std::unique_ptr<CMcMpgEngine> m_inner;
    int m_exitStatus = 0;
    IProgress* m_sink = nullptr; // the running encode's, not owned
    bool m_stopRequested = false;
};
