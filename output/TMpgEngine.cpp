/*
 * Encodes a disc video by running an outside MPEG encoder on a generated job file, and hands
 * everything else to an inner pipeline. Encode creates the side files, starts the frame server
 * that the encoder reads from, and then lets RunExternalEncoder fill the placeholder map, write
 * the job and wait for the program. The user's template has to be read before that, because
 * ProcessTemplateLine draws on both maps. The output counts only once the stop flag, the exit
 * status and a picture scan have been checked; a DVD that is to be multiplexed then goes through
 * the inner pipeline.
 */
#include "output/TMpgEngine.h"

#include "output/EncoderSideFiles.h"
#include "output/ExternalEncoder.h"
#include "output/McMpgEngine.h"
#include "output/MpegPictureScan.h"
#include "output/MpgEngine.h"
#include "output/OutputTexts.h"
#include "platform/LangPack.h"
#include "util/PathUtil.h"
#include "util/NameCheck.h"
#include "util/Settings.h"
#include "util/UiText.h"

#include <QFile>
#include <QFileInfo>

namespace {

QByteArray Utf8(const QString& text)
{
    return text.toUtf8();
}

// The line's own end (its trailing CR and LF bytes).
QByteArray LineEnd(const QByteArray& line)
{
    qsizetype n = line.size();
    while (n > 0 && (line[n - 1] == '\r' || line[n - 1] == '\n'))
        --n;
    return line.mid(n);
}

// Takes off every single quote at both ends, so a quoted '$$VIDEO_WIDTH' is looked up as
// $$VIDEO_WIDTH. A text made of quotes alone ends up empty.
QByteArray StripQuotes(QByteArray text)
{
    while (text.startsWith('\''))
        text.remove(0, 1);
    while (text.endsWith('\''))
        text.chop(1);
    return text;
}

bool RemoveFile(const QString& path)
{
    return QFile::remove(path);
}

// The placeholders whose values are paths: written whole, in the job's quoting.
bool IsPathPlaceholder(const QByteArray& key)
{
    return key == "$$VIDEO_SRC_FNAME" || key == "$$VIDEO_OUT_FNAME" || key == "$$AUDIO_SRC_FNAME";
}

// The job file's quoting: the text in single quotes, each quote inside doubled.
QByteArray QuoteJobValue(QByteArray text)
{
    return '\'' + text.replace('\'', "''") + '\'';
}

// The job file beside the stub, an absolute path (never taken for an option).
QString JobPathFor(const QString& stub)
{
    const QString stem = stub.endsWith(QLatin1String(".ovs")) ? stub.chopped(4) : stub;
    return QFileInfo(stem + QStringLiteral(".tbe")).absoluteFilePath();
}

} // namespace

// The constructor and destructor are defined here because the header only declares CMcMpgEngine,
// and the unique_ptr to it needs the complete type to delete it.
CTMpgEngine::CTMpgEngine() = default;

CTMpgEngine::~CTMpgEngine()
{
    m_server.Stop();
}

// The pointer leads into a text held by this object or its inner pipeline, so it must not be kept
// past the next Encode.
const char* CTMpgEngine::GetErrorText()
{
    if (m_inner)
        return m_inner->GetErrorText();
    return m_errorText.isEmpty() ? nullptr : m_errorText.constData();
}

void CTMpgEngine::SetError(const QString& text)
{
    m_errorText = Utf8(text);
}

// Replaces any earlier inner pipeline. The settings are copied at this moment, so they must be
// final before the call.
CMcMpgEngine& CTMpgEngine::MakeInner()
{
    m_inner = std::make_unique<CMcMpgEngine>();
    CopyMpgSettings(*this, *m_inner);
    return *m_inner;
}

int CTMpgEngine::EncodeInternally(IVideoSrc* video, IAudioSrc* audio, ISubpicSrc* subpics, const char* path,
                                  IProgress* progress)
{
    return MakeInner().Encode(video, audio, subpics, path, progress);
}

bool CTMpgEngine::StopRequested()
{
    // The frame server hears of a cancel only as it reports a picture; the encode's own job
    // can be asked at any time, so that an encoder that asks for no picture is stopped too.
    const auto* job = dynamic_cast<const CAsyncThread*>(m_sink);
    // The answer is latched: once a stop has been seen it stays true until the next Encode. A sink
    // that is null or no CAsyncThread makes the cast null, and then only the frame server is
    // asked.
    if (m_server.WasCancelled() || (job && job->IsStopped()))
        m_stopRequested = true;
    return m_stopRequested;
}

int CTMpgEngine::Encode(IVideoSrc* video, IAudioSrc* audio, ISubpicSrc* subpics, const char* path, IProgress* progress)
{
    // State of an earlier encode is cleared first. An inner pipeline left in place would go on
    // answering GetErrorText instead of this engine's own text.
    m_inner.reset();
    m_errorText.clear();
    m_exitStatus = 0;
    m_stopRequested = false;
    m_sink = progress;
    // Only the disc types go to the external encoder.
    const bool discType = m_outputType == kOutDvd || m_outputType == kOutSvcd || m_outputType == kOutVcd;
    if (!video || video->GetFrameCount() == 1 || !discType)
        return EncodeInternally(video, audio, subpics, path, progress);

    const QString requested = QFile::decodeName(path ? path : "");
    // The paths go into the encoder's job file line by line: a line break would add a line.
    if (HasControlChars(requested)) {
        SetError(FormatUiText(kTextControlCharsInName, WithControlCharsShown(requested)));
        return kEncodeFailed;
    }
    // What encodes killed with this program left behind goes first.
    CEncoderSideFiles::SweepStale(QFileInfo(requested).absolutePath());
    CIPC::RemoveStaleChannels();

    CEncoderSideFiles side;
    if (!side.Create(requested)) {
        SetError(FormatUiText(kTextCannotCreateFile, requested));
        return kEncodeFailed;
    }
    // Only a multiplexed DVD takes the detour over a side file; in the other cases the encoder
    // writes straight to the requested path.
    const bool muxAfter = m_mux != 0 && m_outputType == kOutDvd;
    const QString encoderOutput = muxAfter ? side.Video() : requested;
    const QString stub = side.Stub();

    // The channel is named after the stub's file name (a backslash is a character of it).
    m_server.Setup(Utf8(QFileInfo(stub).fileName()).toStdString(), video, audio, progress);
    // The server has to be ready before the encoder starts, since the encoder gets its pictures
    // from it as soon as it opens the stub.
    if (!m_server.Start(nullptr) || !m_server.WaitReady()) {
        m_server.Stop();
        SetError(LoadUiText(kTextCannotServeFrames));
        return kEncodeFailed;
    }

    // Cleared even when no template is set, so that values of an earlier encode do not leak into
    // this job. A template that cannot be read leaves the map empty and the encode goes on.
    m_userTemplate.clear();
    const QString userTemplate = GetSettingString(UserTemplateSetting());
    if (!userTemplate.isEmpty())
        ReadUserTemplate(userTemplate);

    // True without multiplexing and for a DVD that is multiplexed afterwards. It is false only for
    // SVCD and VCD with multiplexing, where the encoder itself writes the sound and video
    // together.
    const bool videoOnly = !(m_mux != 0 && !muxAfter);
    const int ran = RunExternalEncoder(stub, encoderOutput, videoOnly);
    // The encoder is done with the sources by now; stopping the server here also comes before the
    // audio source is passed on to the inner pipeline.
    m_server.Stop();
    if (!ran)
        return kEncodeFailed;
    // Asked before the exit status and the output are judged, so that an encoder ended by a cancel
    // is reported as cancelled and not as a failure.
    if (StopRequested()) {
        // What a stopped encoder wrote is no video to keep.
        RemoveFile(encoderOutput);
        return kEncodeCancelled;
    }
    // A crashed encoder, or one that wrote no whole video, is a failure whatever it reported,
    // and what it wrote is not left as the video.
    const QString unusable = m_exitStatus != 0 ? FormatUiText(kTextEncoderFailed, QString::number(m_exitStatus))
                                               : CheckEncoderOutput(encoderOutput, video->GetFrameCount());
    if (!unusable.isEmpty()) {
        RemoveFile(encoderOutput);
        SetError(unusable);
        return kEncodeFailed;
    }
    if (!muxAfter)
        return kEncodeDone;

    const int result = MakeInner().MuxExisting(Utf8(encoderOutput).constData(), audio, subpics, path, progress);
    // A multiplexing that failed leaves the encoder's video to the user.
    if (result != kEncodeDone && result != kEncodeCancelled)
        side.KeepVideo();
    return result;
}

// The checks run from the coarsest to the finest, so the text names the most basic fault. With 250
// frames expected, 249 pictures are too few, while 250 or more pass.
QString CTMpgEngine::CheckEncoderOutput(const QString& output, int64_t frames) const
{
    const CMpegPictureScan::Summary wrote = CMpegPictureScan::ScanFile(output);
    if (wrote.bytes <= 0)
        return LoadUiText(kTextEncoderWroteNothing);
    QString what;
    if (!wrote.sequenceHeader)
        what = LoadUiText(kTextEncoderWroteNoMpeg).arg(wrote.bytes);
    else if (wrote.pictures == 0)
        what = LoadUiText(kTextEncoderWroteNoPicture).arg(wrote.bytes);
    else if (wrote.pictures < frames)
        what = LoadUiText(kTextEncoderWroteTooFew).arg(wrote.pictures).arg(frames);
    else
        return QString();
    // Both values go in with one arg call, so a percent sign and digit in the encoder's path are
    // not taken for the next marker.
    return LoadUiText(kTextEncoderWroteUnusable).arg(m_encoderPath, what);
}

QString CTMpgEngine::UserTemplateSetting() const
{
    const char* disc = m_outputType == kOutDvd ? "Dvd" : m_outputType == kOutSvcd ? "Svcd" : "Vcd";
    return QStringLiteral("TMpgEnc%1%2")
        .arg(QLatin1String(disc), m_tvSystem == kPal ? QStringLiteral("PAL") : QStringLiteral("NTSC"));
}

// Must run before the job is written. Values such as $$DVD_PAL look like placeholders but reach
// the job as they are, because a line is replaced only once. The audio source is empty for a
// video-only job and is written as two quotes.
void CTMpgEngine::FillPlaceholders(const QString& stub, const QString& output, bool videoOnly)
{
    const bool pal = m_tvSystem == kPal;
    const bool wide = m_wide != 0;
    TextMap& p = m_placeholders;
    p.clear();
    p["$$VIDEO_SRC_FNAME"] = Utf8(stub);
    p["$$VIDEO_OUT_FNAME"] = Utf8(output);
    p["$$VIDEO_FRAMERATE"] = pal ? "3" : "4";
    p["$$VIDEO_FORMAT"] = pal ? "1" : "2";
    p["$$VIDEO_SRC_ASPECT"] = wide ? "14" : "13";
    p["$$VIDEO_OUTPUT"] = videoOnly ? "MPEG_OutputStreamType_VideoOnly" : "MPEG_OutputStreamType_System_VideoAudio";
    p["$$AUDIO_SRC_FNAME"] = videoOnly ? QByteArray() : Utf8(stub);
    switch (m_outputType) {
    case kOutDvd:
        p["$$VIDEO_TYPE"] = pal ? "$$DVD_PAL" : "$$DVD_NTSC";
        p["$$VIDEO_WIDTH"] = "720";
        p["$$VIDEO_HEIGHT"] = pal ? "576" : "480";
        p["$$VIDEO_ASPRATIO"] = wide ? "3" : "2";
        p["$$GOP_P_FRAMECNT"] = pal ? "4" : "5";
        p["$$GOP_MAXFRAME"] = pal ? "15" : "18";
        break;
    case kOutSvcd:
        p["$$VIDEO_TYPE"] = pal ? "$$SVCD_PAL" : "$$SVCD_NTSC";
        p["$$VIDEO_WIDTH"] = "480";
        p["$$VIDEO_HEIGHT"] = pal ? "576" : "480";
        p["$$VIDEO_ASPRATIO"] = wide ? "3" : "2";
        break;
    default:
        p["$$VIDEO_TYPE"] = pal ? "$$VCD_PAL" : "$$VCD_NTSC";
        p["$$VIDEO_WIDTH"] = "352";
        p["$$VIDEO_HEIGHT"] = pal ? "288" : "240";
        p["$$VIDEO_ASPRATIO"] = wide ? (pal ? "3" : "6") : (pal ? "8" : "12");
        break;
    }
}

int CTMpgEngine::RunExternalEncoder(const QString& stub, const QString& output, bool videoOnly)
{
    QString exe;
    if (!FindExternalEncoder(&exe))
        return 0;
    m_encoderPath = exe;
    FillPlaceholders(stub, output, videoOnly);
    // A file already at this path must go before the run, or CheckEncoderOutput could take an old
    // video for what this encoder wrote.
    RemoveFile(output);
    const QString job = JobPathFor(stub);
    const int id = m_outputType == kOutDvd ? kTemplateDvd : m_outputType == kOutSvcd ? kTemplateSvcd : kTemplateVcd;
    if (!WriteJobFile(job, id))
        return 0;
    // The job's path is passed as an argument of its own. The callback lets RunProgram notice a
    // cancel while it waits.
    const int status =
        RunProgram({QFile::encodeName(exe).toStdString(), "/batch", "/close", QFile::encodeName(job).toStdString()},
                   [this] { return StopRequested(); });
    // The job file goes whether the program ran or could not be started.
    RemoveFile(job);
    if (status == kProgramNotStarted)
        return 0;
    m_exitStatus = status;
    return 1;
}

int CTMpgEngine::WriteJobFile(const QString& jobPath, int templateId)
{
    const QByteArray text = platform::LangPack::Instance().Resource(QStringLiteral("TBE"), templateId);
    if (text.isEmpty()) {
        SetError(LoadUiText(kTextNoJobTemplate));
        return 0;
    }
    return WriteJob(jobPath, text);
}

int CTMpgEngine::WriteJob(const QString& jobPath, const QByteArray& text)
{
    // All paths are checked before the file is opened, so a refused one leaves no truncated or
    // half-written job behind.
    for (const auto& [key, value] : m_placeholders) {
        const QString path = QString::fromUtf8(value);
        if (IsPathPlaceholder(key) && HasControlChars(path)) {
            SetError(FormatUiText(kTextControlCharsInName, WithControlCharsShown(path)));
            return 0;
        }
    }
    QFile job(jobPath);
    if (!job.open(QIODevice::WriteOnly | QIODevice::Truncate)) {
        SetError(LoadUiText(kTextCannotWriteJob));
        return 0;
    }
    // Set while the lines of a block replaced by the user's value are skipped; the line holding
    // the closing '>' is skipped as well.
    bool dropping = false;
    bool ok = true;
    qsizetype start = 0;
    for (qsizetype end = text.indexOf("\r\n"); end >= 0; end = text.indexOf("\r\n", start)) {
        QByteArray line = text.mid(start, end + 2 - start);
        start = end + 2;
        if (dropping) {
            dropping = !line.contains('>');
            continue;
        }
        dropping = ProcessTemplateLine(line) == 1;
        // The size is that of the rewritten line, since ProcessTemplateLine has changed it in
        // place. After one failed write, no further line is written.
        ok = ok && job.write(line) == line.size();
    }
    // Buffered data may fail to reach the disk only at the flush, so it is part of the check. The
    // file is closed before it is removed because Windows does not delete an open one.
    if (!ok || !job.flush()) {
        job.close();
        RemoveFile(jobPath);
        SetError(LoadUiText(kTextCannotWriteJob));
        return 0;
    }
    return 1;
}

// A known placeholder wins over the user's template, as its branch returns before the user's map
// is searched. A value with an unknown $$ name falls through to that map.
int CTMpgEngine::ProcessTemplateLine(QByteArray& line) const
{
    const qsizetype eq = line.indexOf('=');
    const QByteArray end = LineEnd(line);
    // A line without '=' or with nothing after it stays as it is: for "key=" with CR LF, eq is 3
    // and 4 >= 6 - 2 holds.
    if (eq < 0 || eq + 1 >= line.size() - end.size())
        return 0;
    const qsizetype open = line.indexOf('<');
    // Tested on the template's line before any rewriting, and reported only if the user's value
    // replaces it; otherwise the block has to stay in the job.
    const int opensBlock = open >= 0 && line.indexOf('>', open) < 0 ? 1 : 0;
    const QByteArray value = line.mid(eq + 1).trimmed();
    if (value.contains("$$")) {
        const QByteArray key = StripQuotes(value);
        const auto placeholder = m_placeholders.find(key);
        if (placeholder != m_placeholders.end()) {
            if (IsPathPlaceholder(key)) {
                // The whole value, its quotes included, becomes the quoted path.
                line = line.left(line.indexOf(value, eq + 1)) + QuoteJobValue(placeholder->second) + end;
            } else {
                // Only the name is exchanged, so quotes around it survive: '$$VIDEO_WIDTH' becomes
                // '720' for a DVD.
                line.replace(key, placeholder->second);
            }
            return 0;
        }
    }
    const QByteArray key = line.left(eq).trimmed();
    const auto user = m_userTemplate.find(key);
    if (user == m_userTemplate.end())
        return 0;
    line = key + " = " + user->second + end;
    return opensBlock;
}

int CTMpgEngine::ReadUserTemplate(const QString& path)
{
    m_userTemplate.clear();
    QFile file(path);
    if (!file.open(QIODevice::ReadOnly))
        return 0;
    QList<QByteArray> lines = file.readAll().split('\n');
    for (QByteArray& line : lines) {
        if (line.endsWith('\r'))
            line.chop(1);
    }
    for (qsizetype i = 0; i < lines.size(); ++i) {
        const qsizetype eq = lines[i].indexOf('=');
        if (eq < 0)
            continue;
        // The prefix makes the keys match those of the job template: a user line "A = 1" replaces
        // the value of JOB.A.
        const QByteArray key = "JOB." + lines[i].left(eq).trimmed();
        QByteArray value = lines[i].mid(eq + 1).trimmed();
        // A brace that is not closed on its line continues until the line that closes it.
        if (value.startsWith('{') && !value.contains('}')) {
            // Moves the outer loop's index along, so that continuation lines are not read again as
            // keys of their own. An unclosed brace takes in the rest of the file.
            while (++i < lines.size()) {
                const qsizetype close = lines[i].indexOf('}');
                value += ' ' + (close >= 0 ? lines[i].left(close) : lines[i]);
                if (close >= 0)
                    break;
            }
        }
        // A key that occurs twice keeps its last value.
        m_userTemplate[key] = value;
    }
    return 1;
}
