#include "platform/Shell.h"

#include "platform/Descriptor.h"

#include <QCoreApplication>
#include <QDeadlineTimer>
#include <QDir>
#include <QFile>
#include <QFileInfo>
#include <QSocketNotifier>
#include <QStandardPaths>
#include <QThread>
#include <QTimer>

#include <cerrno>
#include <csignal>
#include <mutex>

#include <fcntl.h>
#include <spawn.h>
#include <sys/syscall.h>
#include <sys/wait.h>
#include <unistd.h>

extern char** environ;

namespace platform {
namespace {

std::mutex g_openerLock;
UrlOpener g_opener;

// The file actions and attributes of one spawn, destroyed with it.
class CSpawnSetup {
public:
    CSpawnSetup()
        : m_hasActions(::posix_spawn_file_actions_init(&actions) == 0),
          m_hasAttributes(::posix_spawnattr_init(&attributes) == 0)
    {
    }
    ~CSpawnSetup()
    {
        if (m_hasActions)
            ::posix_spawn_file_actions_destroy(&actions);
        if (m_hasAttributes)
            ::posix_spawnattr_destroy(&attributes);
    }
    CSpawnSetup(const CSpawnSetup&) = delete;
    CSpawnSetup& operator=(const CSpawnSetup&) = delete;
    bool IsReady() const { return m_hasActions && m_hasAttributes; }

    posix_spawn_file_actions_t actions {};
    posix_spawnattr_t attributes {};

private:
    bool m_hasActions;
    bool m_hasAttributes;
};

// Starts the desktop's opener on the link as a program of its own: a session of its own (a
// browser it starts outlives the program), the signals as a new program has them, nothing
// to read, none of the program's descriptors. Its process id; -1 when there is no opener
// on PATH or it could not be started.
pid_t StartOpener(const QUrl& url)
{
    const QString opener = QStandardPaths::findExecutable(QStringLiteral("xdg-open"));
    if (opener.isEmpty())
        return -1;
    const QByteArray program = QFile::encodeName(opener);
    // An allowed link begins with its scheme, so the opener never takes it for an option.
    const QByteArray link = url.toEncoded();
    char* argv[] = {const_cast<char*>(program.constData()), const_cast<char*>(link.constData()), nullptr};

    CSpawnSetup setup;
    sigset_t everySignal;
    sigset_t noSignal;
    ::sigfillset(&everySignal);
    ::sigemptyset(&noSignal);
    if (!setup.IsReady() ||
        ::posix_spawn_file_actions_addopen(&setup.actions, STDIN_FILENO, "/dev/null", O_RDONLY, 0) != 0 ||
        ::posix_spawn_file_actions_addclosefrom_np(&setup.actions, STDERR_FILENO + 1) != 0 ||
        ::posix_spawnattr_setsigdefault(&setup.attributes, &everySignal) != 0 ||
        ::posix_spawnattr_setsigmask(&setup.attributes, &noSignal) != 0 ||
        ::posix_spawnattr_setflags(&setup.attributes,
                                   POSIX_SPAWN_SETSIGDEF | POSIX_SPAWN_SETSIGMASK | POSIX_SPAWN_SETSID) != 0)
        return -1;
    pid_t pid = -1;
    if (::posix_spawn(&pid, argv[0], &setup.actions, &setup.attributes, argv, environ) != 0)
        return -1;
    return pid;
}

// One run of the desktop's opener, watched until it ends and then reaped, so that it never
// stays behind as a zombie. An end other than exit status 0 within the answer time is a
// refusal; after that time the opener (or the browser it runs in the foreground) has taken
// the link, and its end says nothing. A run still going when the program ends is left to
// go on: nothing waits for it.
class COpenerRun : public QObject {
public:
    COpenerRun(pid_t pid, std::function<void()> refused, QObject* owner)
        : QObject(owner), m_pid(pid), m_process(int(::syscall(SYS_pidfd_open, pid, 0))),
          m_refused(std::move(refused)), m_answerBy(kOpenerAnswerTime)
    {
        if (m_process.Get() >= 0) {
            // Readable once the opener has ended.
            m_ended = new QSocketNotifier(m_process.Get(), QSocketNotifier::Read, this);
            connect(m_ended, &QSocketNotifier::activated, this, &COpenerRun::Check);
        } else {
            // A kernel without process descriptors: looked at now and then.
            auto* poll = new QTimer(this);
            connect(poll, &QTimer::timeout, this, &COpenerRun::Check);
            poll->start(100);
        }
    }
    ~COpenerRun() override
    {
        int status = 0;
        if (m_pid > 0)
            ::waitpid(m_pid, &status, WNOHANG);
    }
    COpenerRun(const COpenerRun&) = delete;
    COpenerRun& operator=(const COpenerRun&) = delete;

private:
    void Check()
    {
        if (m_pid <= 0)
            return;
        int status = 0;
        pid_t ended = 0;
        do
            ended = ::waitpid(m_pid, &status, WNOHANG);
        while (ended < 0 && errno == EINTR);
        if (ended == 0)
            return;
        m_pid = -1;
        if (m_ended)
            m_ended->setEnabled(false);
        // Reaped elsewhere (ended < 0), its answer is unknown and taken as given.
        const bool failed = ended > 0 && !(WIFEXITED(status) && WEXITSTATUS(status) == 0);
        if (failed && !m_answerBy.hasExpired() && m_refused)
            QTimer::singleShot(0, parent(), std::move(m_refused));
        deleteLater();
    }

    pid_t m_pid;
    CDescriptor m_process;
    QSocketNotifier* m_ended = nullptr; // a child of this run
    std::function<void()> m_refused;
    QDeadlineTimer m_answerBy;
};

} // namespace

bool CDesktopHandOver::IsAllowed(const QUrl& url)
{
    if (!url.isValid())
        return false;
    const QString scheme = url.scheme().toLower();
    if (scheme == QLatin1String("http") || scheme == QLatin1String("https"))
        return !url.host().isEmpty();
    if (scheme == QLatin1String("mailto"))
        return true;
    if (scheme == QLatin1String("file"))
        return url.isLocalFile() && url.host().isEmpty() && !url.toLocalFile().isEmpty();
    return false;
}

bool CDesktopHandOver::OpenUrl(const QUrl& url, std::function<void()> refused)
{
    if (!IsAllowed(url))
        return false;
    UrlOpener opener;
    {
        std::lock_guard<std::mutex> lock(g_openerLock);
        opener = g_opener;
    }
    if (opener)
        return opener(url);
    // The opener's answer is watched from the program's event loop.
    QCoreApplication* app = QCoreApplication::instance();
    if (!app || QThread::currentThread() != app->thread()) {
        qWarning("Links are handed to the desktop from the GUI thread only");
        return false;
    }
    const pid_t pid = StartOpener(url);
    if (pid < 0)
        return false;
    new COpenerRun(pid, std::move(refused), app); // owned by the application until it ends
    return true;
}

UrlOpener SetUrlOpener(UrlOpener opener)
{
    std::lock_guard<std::mutex> lock(g_openerLock);
    UrlOpener previous = std::move(g_opener);
    g_opener = std::move(opener);
    return previous;
}

bool MoveToTrash(const QString& path)
{
    if (path.isEmpty())
        return false;
    return QFile::moveToTrash(path);
}

QString GetSpecialFolder(SpecialFolder kind)
{
    QStandardPaths::StandardLocation location = QStandardPaths::DocumentsLocation;
    switch (kind) {
    case SpecialFolder::Pictures: location = QStandardPaths::PicturesLocation; break;
    case SpecialFolder::Music: location = QStandardPaths::MusicLocation; break;
    case SpecialFolder::Documents: location = QStandardPaths::DocumentsLocation; break;
    case SpecialFolder::LocalAppData: location = QStandardPaths::GenericDataLocation; break;
    case SpecialFolder::Temp: location = QStandardPaths::TempLocation; break;
    }
    const QString dir = QStandardPaths::writableLocation(location);
    return dir.isEmpty() ? QString() : QDir::cleanPath(dir);
}

} // namespace platform
