#include "dialogs/Encoder.h"

#include "output/EncodeEngine.h"
#include "output/StagedOutput.h"

#include "util/UiText.h"

#include <QDir>
#include <QFile>

#include <new>

namespace {

constexpr unsigned kTextNoMemory = 0xE548; // %s: the video file

} // namespace

CEncoder::CEncoder(IEncodeEngine* engine)
    : CAsyncThread(kDefaultMessage)
    , m_engine(engine)
{
}

CEncoder::~CEncoder()
{
    // The worker reads the members below; what it leaves unfinished goes.
    m_abandoned = true;
    StopAndWait();
}

bool CEncoder::Start(IVideoSrc* video, IAudioSrc* audio, ISubpicSrc* subpics, const QString& path, QObject* owner,
                     unsigned message)
{
    if (IsRunning())
        return false;
    m_video = video;
    m_audio = audio;
    m_subpics = subpics;
    m_path = path;
    SetMessageId(message);
    return CAsyncThread::Start(owner);
}

int CEncoder::Run()
{
    // The file takes the target's place only once it is complete (or as far as the user let
    // it go, where no file was).
    CStagedOutput output(m_path);
    const QString refusal = output.GetRefusal();
    if (!refusal.isEmpty()) {
        SetResultText(refusal);
        SetResultCode(kResultFailed);
        return 0;
    }
    int result = kEncodeFailed;
    try {
        result = m_engine->Encode(m_video, m_audio, m_subpics, QFile::encodeName(output.GetWritePath()).constData(),
                                  this);
    } catch (const std::bad_alloc&) {
        // What was written under the passing name goes with the output.
        SetResultText(FormatUiText(kTextNoMemory, QDir::toNativeSeparators(output.GetTarget())));
        SetResultCode(kResultFailed);
        return 0;
    }
    QString error;
    if (!output.Conclude(result, m_abandoned, &error)) {
        SetResultText(error);
        SetResultCode(kResultFailed);
        return 0;
    }
    switch (result) {
    case kEncodeDone:
        SetResultCode(kResultDone);
        break;
    case kEncodeCancelled:
        SetResultCode(kResultCancelled);
        break;
    default: {
        // Any other answer is a failure: the file is not complete.
        const char* text = m_engine->GetErrorText();
        SetResultText(output.ShowingTarget(QString::fromUtf8(text ? text : "")));
        SetResultCode(kResultFailed);
        break;
    }
    }
    return 0;
}

std::unique_ptr<CEncoder> CreateEncoder(IEncodeEngine* engine)
{
    return std::make_unique<CEncoder>(engine);
}
