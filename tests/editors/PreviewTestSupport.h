#pragma once
// Helpers of the preview tests: a small album of coloured pictures with music, a recorder of
// the messages a preview reports, and a watchdog that ends a test
// that hangs.
#include "core/Album.h"
#include "core/AlbumItem.h"
#include "core/MusicFile.h"
#include "core/Slide.h"
#include "platform/PostMessage.h"
#include "tests/controls/ReviewPictures.h"
#include "tests/media/AudioTestSources.h"
#include "tests/support/TestSupport.h"

#include <QColor>
#include <QElapsedTimer>
#include <QImage>
#include <QTemporaryDir>

#include <atomic>
#include <chrono>
#include <cmath>
#include <condition_variable>
#include <cstdio>
#include <cstdlib>
#include <memory>
#include <mutex>
#include <thread>
#include <vector>

namespace previewtest {

inline const QColor kColours[3] = {QColor(220, 30, 30), QColor(30, 200, 40), QColor(40, 60, 230)};

// Slides of one coloured picture each (transition and display seconds), a fade into and out
// of the album and, with music, a tone as long as the album.
inline std::unique_ptr<CAlbum> ColourAlbum(const QTemporaryDir& dir, int slides, double transition, double display,
                                           bool music)
{
    auto album = std::make_unique<CAlbum>();
    const QString fade = QStringLiteral("Fade Plugin");
    album->SetTransition(&fade, &transition);
    for (int i = 0; i < slides; ++i) {
        QImage picture(160, 120, QImage::Format_RGB32);
        picture.fill(kColours[i % 3]);
        const QString path = dir.filePath(QStringLiteral("picture%1.png").arg(i));
        picture.save(path);
        CSlide slide;
        slide.SetTransitionDuration(transition);
        slide.SetDisplayDuration(display);
        slide.SetEffect(fade);
        slide.AddItem(CImage(path));
        album->AddSlide(slide);
    }
    if (music) {
        const int rate = 8000;
        std::vector<int> tone(static_cast<size_t>(album->GetDuration() * rate));
        for (size_t f = 0; f < tone.size(); ++f)
            tone[f] = static_cast<int>(std::lround(6000.0 * std::sin(2.0 * M_PI * 440.0 * double(f) / rate)));
        const QString path = dir.filePath(QStringLiteral("tone.wav"));
        audiotest::WriteWav(path, rate, 1, 16, tone);
        CMusicFile file;
        file.SetPath(path, true);
        album->InsertMusic(file);
    }
    return album;
}

// The preview's reports as its notification window receives them, with the time they came.
struct Report {
    unsigned message;
    qint64 wParam;
    qint64 lParam;
    qint64 ms;
};

class Recorder : public platform::MessageSink {
public:
    Recorder()
        : platform::MessageSink([this](const platform::MessageEvent& m) {
            reports.push_back({m.Message(), m.WParam(), m.LParam(), clock.elapsed()});
        })
    {
        clock.start();
    }
    std::vector<Report> Of(unsigned message) const
    {
        std::vector<Report> out;
        for (const Report& r : reports)
            if (r.message == message)
                out.push_back(r);
        return out;
    }
    // Whether a position message went back below the one before it (a loop came round).
    bool Wrapped(unsigned positionMessage) const
    {
        const std::vector<Report> positions = Of(positionMessage);
        for (size_t i = 1; i < positions.size(); ++i)
            if (positions[i].wParam < positions[i - 1].wParam)
                return true;
        return false;
    }
    QElapsedTimer clock;
    std::vector<Report> reports;
};

// Ends the process when the scope takes longer than the limit (a deadlock would otherwise
// hold the test until CTest's time-out).
class Watchdog {
public:
    explicit Watchdog(int seconds)
        : m_thread([this, seconds] {
            std::unique_lock<std::mutex> hold(m_lock);
            if (!m_done.wait_for(hold, std::chrono::seconds(seconds), [this] { return m_finished; })) {
                std::fprintf(stderr, "watchdog: the test hung for %d s\n", seconds);
                std::abort();
            }
        })
    {
    }
    ~Watchdog()
    {
        {
            std::lock_guard<std::mutex> hold(m_lock);
            m_finished = true;
        }
        m_done.notify_all();
        m_thread.join();
    }
    Watchdog(const Watchdog&) = delete;
    Watchdog& operator=(const Watchdog&) = delete;

private:
    std::mutex m_lock;
    std::condition_variable m_done;
    bool m_finished = false;
    std::thread m_thread;
};

using testsupport::Near;

} // namespace previewtest
