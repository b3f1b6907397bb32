#pragma once
// Another program on the same project file: a process of its own that opens the project at
// once and, when told to, saves it with slide 0 of the first album at 11 s.
#include "core/Album.h"
#include "core/MainDoc.h"
#include "core/Slide.h"
#include "tests/output/ChildProcess.h"

#include <QString>
#include <gtest/gtest.h>

#include <unistd.h>

namespace apptest {

// Sets a slide's display length in the document's first album, as a change.
inline void SetLength(CMainDoc& document, int slide, double seconds)
{
    CAlbum* album = document.GetProject().GetAlbum(0);
    album->GetSlide(slide)->SetDisplayDuration(seconds);
    album->NotifyChanged();
}

class OtherProgram {
public:
    explicit OtherProgram(const QString& project)
        : m_pipe(MakePipe()), m_process([this, project] {
              ::close(m_pipe[1]);
              CMainDoc document(false);
              if (!document.OnOpenDocument(project))
                  return 2;
              char go = 0;
              if (::read(m_pipe[0], &go, 1) != 1)
                  return 3;
              SetLength(document, 0, 11.0);
              return document.OnSaveDocument(project) ? 0 : 4;
          })
    {
        ::close(m_pipe[0]);
    }
    ~OtherProgram() { ::close(m_pipe[1]); }
    OtherProgram(const OtherProgram&) = delete;
    OtherProgram& operator=(const OtherProgram&) = delete;

    // Tells it to save and waits until it has; its exit status (0: saved).
    int SaveAndEnd()
    {
        const char go = 'g';
        if (::write(m_pipe[1], &go, 1) != 1)
            return -1;
        return m_process.Wait();
    }

private:
    struct Pipe {
        int ends[2] = {-1, -1};
        int& operator[](int i) { return ends[i]; }
    };
    static Pipe MakePipe()
    {
        Pipe pipe;
        EXPECT_EQ(::pipe(pipe.ends), 0);
        return pipe;
    }

    Pipe m_pipe;
    testsupport::ChildProcess m_process;
};

} // namespace apptest
