#pragma once
// The encoder job: runs one encode engine on a worker thread for the video output wizard
// and the wizards derived from it, and reports through the job protocol of CAsyncThread
// (percent, status text, then done, cancelled or failed with the engine's error text).
//
// The job owns nothing: the engine and the sources belong to the caller, who keeps them
// alive until the job has reported its end (or has been destroyed, which waits for it).
#include "util/AsyncThread.h"

#include <QString>

#include <atomic>
#include <memory>

class IAudioSrc;
class IEncodeEngine;
class ISubpicSrc;
class IVideoSrc;
class QObject;

class CEncoder : public CAsyncThread {
public:
    explicit CEncoder(IEncodeEngine* engine);
    ~CEncoder() override;

    // Stores the sources and the output path, takes the message id, then starts the worker
    // with the owner. False, changing nothing, while a run is in progress.
    bool Start(IVideoSrc* video, IAudioSrc* audio, ISubpicSrc* subpics, const QString& path, QObject* owner,
               unsigned message);

    IEncodeEngine* GetEngine() const { return m_engine; }

protected:
    int Run() override;

private:
    using CAsyncThread::Start;

    IEncodeEngine* m_engine;
    IVideoSrc* m_video = nullptr;
    IAudioSrc* m_audio = nullptr;
    ISubpicSrc* m_subpics = nullptr;
    QString m_path;
    std::atomic<bool> m_abandoned{false};
};

// A new job for the engine; the caller owns it.
std::unique_ptr<CEncoder> CreateEncoder(IEncodeEngine* engine);
