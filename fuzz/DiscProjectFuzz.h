#pragma once
// What the disc targets share: the project of an input opened as the command line's
// --make-dvd opens it. The input is a file bundle (FileBundle.h): the project stream, saved
// as a project in a folder of its own, and the files beside it, written into that folder's
// "Files" folder, where the paths of a package stream ("Z:\Files\<name>") lead. One
// document lives through all inputs, as in the program; after each input it is new again
// (File > New).
#include "FileBundle.h"
#include "FuzzApp.h"

#include "core/AppModelHooks.h"
#include "core/MainDoc.h"
#include "core/Project.h"
#include "media/AnyDecoder.h"
#include "platform/LangPack.h"

#include <QDir>
#include <QFileInfo>
#include <QTemporaryDir>

#include <cstddef>
#include <cstdint>
#include <cstdio>
#include <cstdlib>

namespace discfuzz {

// A broken rule of the disc: named on stderr, then the process ends as a crash does.
[[noreturn]] inline void Fail(const char* what, long a = 0, long b = 0)
{
    std::fprintf(stderr, "disc rule broken: %s (%ld, %ld)\n", what, a, b);
    std::abort();
}

inline void Require(bool holds, const char* what, long a = 0, long b = 0)
{
    if (!holds)
        Fail(what, a, b);
}

// The project of one input, open in the process's document while it lives.
class OpenedProject {
public:
    OpenedProject(const std::uint8_t* data, std::size_t size)
        : m_dir(QDir::tempPath() + QStringLiteral("/disc-fuzz-XXXXXX"))
    {
        const filebundle::Bundle bundle = filebundle::Split(data, size);
        if (!m_dir.isValid())
            return;
        const QString folder = QFileInfo(m_dir.path()).canonicalFilePath();
        const QString path = folder + QStringLiteral("/Project.ovt");
        if (!filebundle::WriteFile(path, bundle.main) ||
            !filebundle::WriteFiles(bundle, folder + QStringLiteral("/Files")))
            return;
        m_open = Document().OnOpenDocument(path);
    }
    ~OpenedProject() { Document().OnNewDocument(); }
    OpenedProject(const OpenedProject&) = delete;
    OpenedProject& operator=(const OpenedProject&) = delete;

    bool IsOpen() const { return m_open; }
    const CProject& Project() const { return Document().GetProject(); }
    // A folder of the input's own, removed with it.
    QString Folder() const { return m_dir.path(); }

private:
    // What the command line sets up before it opens a project, done once.
    static CMainDoc& Document()
    {
        static CMainDoc* const document = [] {
            FuzzApp::Get();
            platform::LangPack::Instance();
            InstallAppModelHooks();
            ConfigureDecoders();
            return new CMainDoc(true); // kept to the end of the process, as the program's
        }();
        return *document;
    }

    QTemporaryDir m_dir;
    bool m_open = false;
};

} // namespace discfuzz
