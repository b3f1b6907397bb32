#pragma once
// The files just added to a slide list, read again on a thread of the checker's own, the way
// their thumbnails are read (through the thumbnail cache, so a file is decoded once for
// both): once per batch the owner hears which of them cannot be read, together with the
// files the list did not take because they are not there or not of a kind that becomes a
// slide, and tells the user in one message.
#include <QStringList>

#include <condition_variable>
#include <deque>
#include <functional>
#include <memory>
#include <mutex>
#include <thread>

class QObject;

struct SlideFileReport {
    QStringList unreadable; // became slides, but cannot be read
    QStringList missing;    // not taken: not there (a dangling link, a path that is gone)
    QStringList refused;    // not taken: not of a kind that becomes a slide
    bool IsEmpty() const { return unreadable.isEmpty() && missing.isEmpty() && refused.isEmpty(); }
};

// The message telling the user about the files of a report.
QString SlideFileReportText(const SlideFileReport& report);

// Whether the file can be read as a slide's media: a regular file that gives a thumbnail.
bool CanReadSlideFile(const QString& path);

class CSlideFileCheck {
public:
    using Reader = std::function<bool(const QString& path)>;
    using Done = std::function<void(const SlideFileReport& report)>;

    // Made on the owner's thread, which later gets the reports; the reader by default is
    // CanReadSlideFile.
    explicit CSlideFileCheck(Done done, Reader reader = {});
    // Waits for the file at hand; reports not yet given are dropped.
    ~CSlideFileCheck();
    CSlideFileCheck(const CSlideFileCheck&) = delete;
    CSlideFileCheck& operator=(const CSlideFileCheck&) = delete;

    // Reads the added files on the thread, then hands the report to done on the owner's
    // thread (the files not taken as they are). Nothing is read or reported for an empty
    // batch.
    void Check(QStringList added, SlideFileReport notTaken);

private:
    struct Batch {
        QStringList added;
        SlideFileReport report; // the files not taken; the unreadable ones join them
    };
    void Run();

    Done m_done;
    Reader m_reader;
    std::unique_ptr<QObject> m_relay; // lives on the owner's thread; reports are posted to it
    std::mutex m_lock;
    std::condition_variable m_wake;
    std::deque<Batch> m_batches;
    bool m_stop = false;
    std::thread m_thread;
};
