#pragma once
// Helpers for package tests: fakes of the control and side-bar services, small files, and
// a second zip implementation (Python's zipfile, started from an argument list) to check
// and build archives.
#include "core/ControlServices.h"

#include <QByteArray>
#include <QFile>
#include <QProcess>
#include <QStandardPaths>
#include <QString>
#include <QStringList>

#include <memory>
#include <utility>
#include <vector>

namespace packagetest {

class FakeMsgBox : public IMsgBoxService {
public:
    struct Message {
        QString text;
        unsigned type = 0;
    };
    std::vector<Message> messages;

    int MsgBox(const QString& text, unsigned type, unsigned) override
    {
        messages.push_back(Message{text, type});
        return 1;
    }
};

class FakeControlServices : public IControlServices {
public:
    QString savePath; // the answer of the save dialog
    QStringList saveRequests;

    QString AskSaveFileOfType(const QString& extension, const QString& typeText, const QString& defaultExtension,
                              unsigned) override
    {
        saveRequests << extension + QLatin1Char('|') + typeText + QLatin1Char('|') + defaultExtension;
        return savePath;
    }
};

class FakeSideBarServices : public ISideBarServices {
public:
    QStringList chosen;
    QString startFolder;
    QStringList extensions;

    QStringList BrowseFiles(const QString& folder, const QStringList& exts, const QStringList&) override
    {
        startFolder = folder;
        extensions = exts;
        return chosen;
    }
};

// Installs the fakes for the lifetime of a test.
class ScopedFakeServices {
public:
    ScopedFakeServices()
    {
        auto msgBox = std::make_unique<FakeMsgBox>();
        auto controls = std::make_unique<FakeControlServices>();
        auto bars = std::make_unique<FakeSideBarServices>();
        m_msgBox = msgBox.get();
        m_controls = controls.get();
        m_bars = bars.get();
        SetMsgBoxService(std::move(msgBox));
        SetControlServices(std::move(controls));
        SetSideBarServices(std::move(bars));
    }
    ~ScopedFakeServices()
    {
        SetMsgBoxService(nullptr);
        SetControlServices(nullptr);
        SetSideBarServices(nullptr);
    }
    FakeMsgBox& msgBox() const { return *m_msgBox; }
    FakeControlServices& controls() const { return *m_controls; }
    FakeSideBarServices& bars() const { return *m_bars; }

private:
    FakeMsgBox* m_msgBox;
    FakeControlServices* m_controls;
    FakeSideBarServices* m_bars;
};

inline bool WriteFile(const QString& path, const QByteArray& bytes)
{
    QFile file(path);
    return file.open(QIODevice::WriteOnly) && file.write(bytes) == bytes.size();
}

inline QByteArray ReadFile(const QString& path)
{
    QFile file(path);
    return file.open(QIODevice::ReadOnly) ? file.readAll() : QByteArray();
}

// Runs a Python script with arguments; the exit code and standard output.
inline std::pair<int, QString> RunPython(const QString& script, const QStringList& args)
{
    const QString python = QStandardPaths::findExecutable(QStringLiteral("python3"));
    if (python.isEmpty())
        return {-1, QString()};
    QProcess process;
    process.start(python, QStringList{QStringLiteral("-c"), script} + args);
    if (!process.waitForFinished(60000) || process.exitStatus() != QProcess::NormalExit)
        return {-1, QString()};
    return {process.exitCode(), QString::fromUtf8(process.readAllStandardOutput())};
}

inline bool HavePython()
{
    return !QStandardPaths::findExecutable(QStringLiteral("python3")).isEmpty();
}

// Checks the archive with zipfile: one line per entry, "<name> <compress type> <size>"; exit
// code 0 only when every entry's checksum is right.
inline std::pair<int, QString> ListZip(const QString& path)
{
    static const QString script = QStringLiteral(
        "import sys, zipfile\n"
        "z = zipfile.ZipFile(sys.argv[1])\n"
        "bad = z.testzip()\n"
        "for i in z.infolist(): print(i.filename, i.compress_type, i.file_size)\n"
        "sys.exit(1 if bad else 0)\n");
    return RunPython(script, {path});
}

// Unpacks the archive into the folder with zipfile.
inline bool UnpackZip(const QString& path, const QString& folder)
{
    static const QString script = QStringLiteral(
        "import sys, zipfile\n"
        "zipfile.ZipFile(sys.argv[1]).extractall(sys.argv[2])\n");
    return RunPython(script, {path, folder}).first == 0;
}

// Writes an archive of stored entries with the names exactly as given; each argument after
// the path is "name=file" (the file's bytes) or "name:text".
inline bool WriteRawZip(const QString& path, const QStringList& entries)
{
    static const QString script = QStringLiteral(
        "import sys, zipfile\n"
        "with zipfile.ZipFile(sys.argv[1], 'w', zipfile.ZIP_STORED) as z:\n"
        "    for e in sys.argv[2:]:\n"
        "        if '=' in e:\n"
        "            n, f = e.split('=', 1)\n"
        "            z.writestr(zipfile.ZipInfo(n), open(f, 'rb').read())\n"
        "        else:\n"
        "            n, t = e.split(':', 1)\n"
        "            z.writestr(zipfile.ZipInfo(n), t.encode())\n");
    return RunPython(script, QStringList{path} + entries).first == 0;
}

// A package of the project entry and, for each of `count` sounds "Files/s<k>.wav": with
// "shared", records that all point at one deflated block of 1 MiB; with "large", entries that
// each declare 1 GiB over just enough deflated bytes for it.
inline bool WriteHostilePackage(const QString& path, const QString& project, const char* mode, int count)
{
    static const QString script = QStringLiteral(
        "import sys, struct, zlib\n"
        "out, ovt, mode, n = sys.argv[1], sys.argv[2], sys.argv[3], int(sys.argv[4])\n"
        "body = bytearray(); central = bytearray()\n"
        "def local(name, method, crc, csize, usize, data):\n"
        "    off = len(body)\n"
        "    body.extend(struct.pack('<IHHHHHIIIHH', 0x04034b50, 20, 0, method, 0, 0x21, crc, csize, usize, len(name), 0))\n"
        "    body.extend(name); body.extend(data)\n"
        "    return off\n"
        "def record(name, method, crc, csize, usize, off):\n"
        "    central.extend(struct.pack('<IHHHHHHIIIHHHHHII', 0x02014b50, 20, 20, 0, method, 0, 0x21, crc, csize, usize,\n"
        "                               len(name), 0, 0, 0, 0, 0, off))\n"
        "    central.extend(name)\n"
        "o = open(ovt, 'rb').read()\n"
        "record(b'show.ovt', 0, zlib.crc32(o), len(o), len(o), local(b'show.ovt', 0, zlib.crc32(o), len(o), len(o), o))\n"
        "if mode == 'shared':\n"
        "    plain = bytes(1 << 20); c = zlib.compressobj(9, zlib.DEFLATED, -15); d = c.compress(plain) + c.flush()\n"
        "    off = local(b'Files/s0.wav', 8, zlib.crc32(plain), len(d), len(plain), d)\n"
        "    for k in range(n): record(b'Files/s%d.wav' % k, 8, zlib.crc32(plain), len(d), len(plain), off)\n"
        "else:\n"
        "    junk = bytes((1 << 30) // 1032 + 1)\n"
        "    for k in range(n):\n"
        "        name = b'Files/s%d.wav' % k\n"
        "        record(name, 8, 0, len(junk), 1 << 30, local(name, 8, 0, len(junk), 1 << 30, junk))\n"
        "start = len(body); body.extend(central)\n"
        "body.extend(struct.pack('<IHHHHIIH', 0x06054b50, 0, 0, n + 1, n + 1, len(central), start, 0))\n"
        "open(out, 'wb').write(body)\n");
    return RunPython(script, {path, project, QString::fromLatin1(mode), QString::number(count)}).first == 0;
}

} // namespace packagetest
