/*
 * Reads newly added slide files on a background thread and words the outcome as one message. Check
 * queues a batch and wakes Run, which takes the batches in order, tries each file and posts a
 * report through the relay, so the callback runs on the thread that made the checker. The queue
 * and the stop flag are the state both threads share, and both are touched only under m_lock.
 */
#include "app/PanelMainFileCheck.h"

#include "media/ThumbCache.h"
#include "util/UiText.h"

#include <QDir>
#include <QFile>
#include <QObject>

#include <filesystem>

namespace {

constexpr unsigned kTextUnreadable = 10583;
constexpr unsigned kTextRefused = 10584;
constexpr unsigned kTextMore = 10585;
constexpr unsigned kTextMissing = 10588;
// Files named in one list; the rest are counted.
constexpr int kMaxNamed = 12;

QString Section(unsigned textId, const QStringList& paths)
{
    QString text = LoadUiText(textId);
    for (int i = 0; i < std::min(int(paths.size()), kMaxNamed); ++i)
        text += QLatin1Char('\n') + QDir::toNativeSeparators(paths[i]);
    // With 15 paths, 12 are named and the closing line counts the other 3.
    if (paths.size() > kMaxNamed)
        text += QLatin1Char('\n') + FormatUiText(kTextMore, QString::number(paths.size() - kMaxNamed));
    return text;
}

} // namespace

QString SlideFileReportText(const SlideFileReport& report)
{
    QStringList sections;
    if (!report.unreadable.isEmpty())
        sections << Section(kTextUnreadable, report.unreadable);
    if (!report.missing.isEmpty())
        sections << Section(kTextMissing, report.missing);
    if (!report.refused.isEmpty())
        sections << Section(kTextRefused, report.refused);
    return sections.join(QStringLiteral("\n\n"));
}

bool CanReadSlideFile(const QString& path)
{
    // With an error code the test does not throw for a path that cannot be queried; it returns
    // false.
    std::error_code error;
    if (!std::filesystem::is_regular_file(std::filesystem::path(QFile::encodeName(path).toStdString()), error))
        return false;
    return !GetExtThumbCache().Get(path).isNull();
}

// The thread is the last member declared, so the lock, the queue and the flag exist before Run
// uses them.
CSlideFileCheck::CSlideFileCheck(Done done, Reader reader)
    : m_done(std::move(done)), m_reader(reader ? std::move(reader) : Reader(CanReadSlideFile)),
      m_relay(std::make_unique<QObject>()), m_thread([this] { Run(); })
{
}

CSlideFileCheck::~CSlideFileCheck()
{
    {
        // Set under the lock, so Run cannot miss it between testing its condition and going to
        // sleep.
        const std::lock_guard<std::mutex> hold(m_lock);
        m_stop = true;
    }
    m_wake.notify_all();
    m_thread.join();
    // Reports posted but not delivered go with the relay.
    m_relay.reset();
}

void CSlideFileCheck::Check(QStringList added, SlideFileReport notTaken)
{
    if (added.isEmpty() && notTaken.IsEmpty())
        return;
    {
        const std::lock_guard<std::mutex> hold(m_lock);
        m_batches.push_back({std::move(added), std::move(notTaken)});
    }
    m_wake.notify_all();
}

void CSlideFileCheck::Run()
{
    for (;;) {
        Batch batch;
        {
            std::unique_lock<std::mutex> hold(m_lock);
            m_wake.wait(hold, [this] { return m_stop || !m_batches.empty(); });
            // Stopping wins over waiting batches, which are dropped unread.
            if (m_stop)
                return;
            batch = std::move(m_batches.front());
            m_batches.pop_front();
        }
        // From the last file back: the thumbnail worker starts at the first, so the two
        // meet in the middle and each file is decoded once.
        std::vector<bool> readable(std::size_t(batch.added.size()), true);
        for (qsizetype i = batch.added.size() - 1; i >= 0; --i) {
            {
                // Asked before each file and released for the read: Check is not held up by a slow
                // file, and the destructor waits for one read at most.
                const std::lock_guard<std::mutex> hold(m_lock);
                if (m_stop)
                    return;
            }
            readable[std::size_t(i)] = m_reader(batch.added[i]);
        }
        SlideFileReport report = std::move(batch.report);
        // A forward pass, so the report names the files in the order they were added.
        for (qsizetype i = 0; i < batch.added.size(); ++i)
            if (!readable[std::size_t(i)])
                report.unreadable << batch.added[i];
        if (report.IsEmpty())
            continue;
        // The relay outlives this thread: the destructor joins before it lets it go.
        QMetaObject::invokeMethod(
            m_relay.get(), [this, report] { m_done(report); }, Qt::QueuedConnection);
    }
}
