// The web render job end to end: a small project album (generated pictures, a tone as music)
// rendered by the MPEG and the AVI road and read back with FFmpeg, cancel and the failures,
// then the finished video handed to a test uploader.
#include "output/WebEngine.h"

#include "core/Project.h"
#include "output/UploadEngine.h"
#include "output/UploadMgr.h"
#include "tests/media/AudioTestSources.h"
#include "tests/output/JobOwner.h"
#include "tests/output/Probe.h"
#include "util/Settings.h"
#include "util/UiText.h"

extern "C" {
#include <libswscale/swscale.h>
}

#include <QColor>
#include <QDir>
#include <QFile>
#include <QFileInfo>
#include <QImage>
#include <QTemporaryDir>
#include <gtest/gtest.h>

#include <dlfcn.h>

#include <cmath>
#include <functional>

namespace {

using jobtest::Msg;
using jobtest::Owner;

// The mean colour of the middle of every decoded picture (a square of an eighth of the
// height), in display order.
std::vector<QColor> CentreColours(const std::string& path)
{
    std::vector<QColor> out;
    std::vector<uint8_t> rgb;
    probe::ForEachVideoFrame(path, [&](const AVFrame& frame) {
        const int w = frame.width, h = frame.height;
        // One buffer serves all the pictures and is sized anew for each.
        rgb.resize(static_cast<size_t>(w) * h * 3 + 64); // the scaler writes vectors past the last row
        uint8_t* dst[4] = {rgb.data(), nullptr, nullptr, nullptr};
        const int dstStride[4] = {3 * w, 0, 0, 0};
        // Source and target have the same size, so this converts the pixel format alone and blends
        // no neighbouring pixels into the colour.
        SwsContext* sws = sws_getContext(w, h, AVPixelFormat(frame.format), w, h, AV_PIX_FMT_RGB24, SWS_POINT, nullptr,
                                         nullptr, nullptr);
        sws_scale(sws, frame.data, frame.linesize, 0, h, dst, dstStride);
        sws_freeContext(sws);
        // Half the side of the square: a height of 240 gives 15, so 30 by 30 pixels, or 900
        // samples, are averaged. The height must be at least 16, or the square is empty and n
        // stays 0.
        const int half = h / 16;
        long sum[3] = {};
        long n = 0;
        for (int y = h / 2 - half; y < h / 2 + half; ++y)
            for (int x = w / 2 - half; x < w / 2 + half; ++x, ++n)
                for (int c = 0; c < 3; ++c)
                    sum[c] += rgb[(static_cast<size_t>(y) * w + x) * 3 + c];
        out.emplace_back(int(sum[0] / n), int(sum[1] / n), int(sum[2] / n));
    });
    return out;
}

// Compares channel by channel, leaving room for what lossy coding and the colour conversion
// change. Against a red of 220, 196 still passes and 195 does not; the red and blue of the slides
// lie 190 apart, so they can't be mistaken for each other.
bool Near(const QColor& a, const QColor& b, int tolerance = 24)
{
    return std::abs(a.red() - b.red()) <= tolerance && std::abs(a.green() - b.green()) <= tolerance &&
           std::abs(a.blue() - b.blue()) <= tolerance;
}

class WebEngineTest : public ::testing::Test {
protected:
    // Two slides, red then blue: each a 0.4 s transition and 1.2 s of display, with a closing
    // 0.4 s transition: 3.6 s, 90 frames. Music: 2 s of a tone, when asked for.
    void SetUp() override
    {
        ASSERT_TRUE(m_dir.isValid());
        Reset();
    }

    // Builds the same project from nothing each time, so a test can call it between cases. The
    // photos are written again under the same names, which also brings back removed ones.
    void Reset()
    {
        m_project.Clear();
        // This setting lives outside the project, so clearing the project does not undo a case
        // that switched it on.
        WriteSettingInt(QStringLiteral("UseMpegOnly"), 0);
        auto group = std::make_unique<CAlbumGrp>();
        group->SetName(QStringLiteral("Holiday"));
        // The pointer stays good when the group is handed over below: moving a unique_ptr passes
        // on ownership and leaves the object where it is. After another Reset the album is a new
        // one, so no test may keep an older pointer.
        m_album = group->AddAlbum(std::make_unique<CAlbum>());
        ASSERT_EQ(m_project.AddGroup(std::move(group)), 1);
        ASSERT_EQ(m_project.SetCurrentAlbum(m_album), 1);

        const QString fade = QStringLiteral("Fade Plugin");
        const double closing = 0.4;
        m_album->SetTransition(&fade, &closing);
        const QColor colours[] = {kRed, kBlue};
        for (int i = 0; i < 2; ++i) {
            // The picture has the 4:3 shape of the 320x240 video, so its colour is expected at the
            // centre that CentreColours samples.
            QImage picture(160, 120, QImage::Format_RGB32);
            picture.fill(colours[i]);
            const QString path = m_dir.filePath(QStringLiteral("photo%1.png").arg(i));
            ASSERT_TRUE(picture.save(path));
            CSlide slide;
            slide.SetTransitionDuration(0.4);
            slide.SetDisplayDuration(1.2);
            slide.SetEffect(fade);
            slide.AddItem(CImage(path));
            m_album->AddSlide(slide);
        }
    }

    void AddMusic()
    {
        // Two seconds of mono at 8000 Hz. That is shorter than the 3.6 s album and differs in rate
        // and channels from both outputs, so the sound has to be lengthened, resampled and made
        // stereo to pass the checks.
        std::vector<int> tone(2 * 8000);
        for (size_t f = 0; f < tone.size(); ++f)
            tone[f] = static_cast<int>(std::lround(8000.0 * std::sin(2.0 * M_PI * 440.0 * double(f) / 8000.0)));
        const QString path = m_dir.filePath(QStringLiteral("tone.wav"));
        ASSERT_TRUE(audiotest::WriteWav(path, 8000, 1, 16, tone));
        CMusicFile music;
        music.SetPath(path, true);
        m_album->InsertMusic(music);
    }

    // The engine gets no path of its own, just the project, so the name is stored in the project's
    // burn information. Call this after Reset and before Render.
    QString Output(const QString& name)
    {
        const QString path = m_dir.filePath(name);
        m_project.GetBurnInfo()->SetVideoFile(path);
        return path;
    }

    // Runs the job to its end (cancelled at once when asked); the final message.
    Msg Render(CWebEngine& job, bool cancel = false)
    {
        Owner owner;
        // The owner is local to this call, so the job must have ended before the function returns.
        EXPECT_TRUE(job.Start(&owner.sink));
        if (cancel)
            job.Cancel();
        EXPECT_TRUE(owner.WaitForEnd(120000));
        const std::vector<Msg> finals = owner.Finals();
        EXPECT_EQ(finals.size(), 1u);
        // Keeps every message, not just the final one, for tests that look at the status and
        // progress; the next render replaces them.
        m_owner = owner.got;
        return finals.empty() ? Msg{-1, 0, {}} : finals.back();
    }
    Msg Render(bool cancel = false)
    {
        // A new engine for each render, so nothing of an earlier run or cancel carries over into
        // the next case.
        CWebEngine job;
        job.SetProject(&m_project);
        return Render(job, cancel);
    }

    static inline const QColor kRed{220, 30, 30};
    static inline const QColor kBlue{30, 30, 220};
    QTemporaryDir m_dir;
    CProject m_project;
    CAlbum* m_album = nullptr;
    std::vector<Msg> m_owner;
};

TEST_F(WebEngineTest, TheCurrentAlbumBecomesAWebVideoByTheRoadOfItsExtension)
{
    // One row for each road, with what FFmpeg should find in the finished file.
    struct Case {
        const char* file;
        bool music;
        const char* format;
        const char* video;
        int rate; // 0: no sound
    };
    // The extension is compared in lower case; an album without sound gives a video alone.
    for (const Case& c : {Case{"web.mpg", true, "mpeg", "mpeg1video", 32000},
                          Case{"web.AVI", true, "avi", "mpeg4", 22050}, Case{"silent.avi", false, "avi", "mpeg4", 0}}) {
        SCOPED_TRACE(c.file);
        if (c.music && m_album->GetMusicCount() == 0)
            AddMusic();
        // The cases share one album: the music added for the first is still there for the second
        // and is taken out for the silent one.
        if (!c.music)
            m_album->RemoveAllMusic();
        const std::string path = QFile::encodeName(Output(QString::fromLatin1(c.file))).toStdString();
        const Msg end = Render();
        ASSERT_EQ(end.code, CAsyncThread::kCodeDone) << end.text.toStdString();

        std::vector<QString> status;
        for (const Msg& m : m_owner) {
            if (m.code == CAsyncThread::kCodeStatus)
                status.push_back(m.text);
        }
        // Exactly one status message is expected for a whole run, and it names the album.
        ASSERT_EQ(status.size(), 1u);
        EXPECT_TRUE(status[0].contains(QLatin1String("[Holiday]"))) << status[0].toStdString();
        std::vector<qint64> percents;
        for (const Msg& m : m_owner) {
            if (m.code == CAsyncThread::kCodeProgress)
                percents.push_back(m.value);
        }
        ASSERT_FALSE(percents.empty());
        EXPECT_EQ(percents.back(), 100);

        const probe::Result r = probe::Open(path);
        ASSERT_TRUE(r.ok);
        EXPECT_EQ(r.format, c.format);
        const probe::Stream* v = r.Find(AVMEDIA_TYPE_VIDEO);
        ASSERT_NE(v, nullptr);
        EXPECT_EQ(v->codec, c.video);
        EXPECT_EQ(v->width, 320);
        EXPECT_EQ(v->height, 240);
        EXPECT_NEAR(v->fps, 25.0, 0.01);
        const probe::Stream* a = r.Find(AVMEDIA_TYPE_AUDIO);
        // Without music the audio stream must be missing altogether, not merely silent.
        if (c.rate) {
            ASSERT_NE(a, nullptr);
            EXPECT_EQ(a->rate, c.rate);
            EXPECT_EQ(a->channels, 2);
            // Coded sound comes in whole frames and can't end exactly with the last picture, hence
            // the wider margin.
            EXPECT_NEAR(a->Duration(), 3.6, 0.15);
        } else {
            EXPECT_EQ(a, nullptr);
        }

        // The album's pictures in their places: red, the cross-fade, blue.
        const std::vector<QColor> colours = CentreColours(path);
        // 3.6 s at 25 pictures a second are 90. Red is shown alone from 0.4 to 1.6 s (pictures 10
        // to 39) and blue from 2.0 to 3.2 s (50 to 79), so 25 and 65 lie well inside each.
        ASSERT_EQ(colours.size(), 90u);
        EXPECT_TRUE(Near(colours[25], kRed)) << colours[25].name().toStdString();
        EXPECT_TRUE(Near(colours[65], kBlue)) << colours[65].name().toStdString();
        // Picture 45 is at 1.8 s, halfway through the fade from 1.6 to 2.0 s: red and blue are
        // each (220 + 30) / 2 = 125 there, and green stays at 30.
        EXPECT_TRUE(Near(colours[45], QColor(125, 30, 125))) << colours[45].name().toStdString();
    }
}

TEST_F(WebEngineTest, AnAlbumWhosePhotosAreGoneStillBecomesAVideoOfItsLength)
{
    // The slides keep their backgrounds (black): the video is as long as the album.
    for (int i = 0; i < 2; ++i)
        ASSERT_TRUE(QFile::remove(m_dir.filePath(QStringLiteral("photo%1.png").arg(i))));
    // The slides were added while the photos existed, so the files are first found missing during
    // the render.
    const QString path = Output(QStringLiteral("gone.mpg"));
    const Msg end = Render();
    ASSERT_EQ(end.code, CAsyncThread::kCodeDone) << end.text.toStdString();
    const std::vector<QColor> colours = CentreColours(QFile::encodeName(path).toStdString());
    ASSERT_EQ(colours.size(), 90u);
    // With its photo in place this same picture is red, so black shows that the slide kept its
    // time without its image.
    EXPECT_TRUE(Near(colours[25], Qt::black)) << colours[25].name().toStdString();
}

TEST_F(WebEngineTest, ACancelEndsTheRunAsCancelledAndKeepsTheEarlierVideo)
{
    const QString path = Output(QStringLiteral("web.mpg"));
    {
        // The inner block closes the file, so its text is on disk before the render starts.
        QFile earlier(path);
        ASSERT_TRUE(earlier.open(QIODevice::WriteOnly));
        earlier.write("the earlier video");
    }
    EXPECT_EQ(Render(true).code, CAsyncThread::kCodeCancelled);
    QFile left(path);
    ASSERT_TRUE(left.open(QIODevice::ReadOnly));
    EXPECT_EQ(left.readAll(), "the earlier video");
    // The pattern also catches a partial file whose name begins like the video's; the earlier
    // video must be the sole match.
    EXPECT_TRUE(QDir(m_dir.path()).entryList({QStringLiteral("web*")}, QDir::Files) == QStringList{"web.mpg"});
}

TEST_F(WebEngineTest, WhatCannotBeRenderedFailsWithAText)
{
    struct Case {
        const char* name;
        // Run after Reset. The lambdas capture this and read m_album when called, so they change
        // the album just built and not the one that was there when the table was made.
        std::function<void()> arrange;
        QString file;
        QString text; // part of the result text
    };
    // The folder is never created, and the result text has to name it.
    const QString folder = m_dir.filePath(QStringLiteral("no-such-folder"));
    const Case cases[] = {
        {"no current album", [this] { m_project.SetCurrentAlbum(nullptr); }, QStringLiteral("a.mpg"),
         QStringLiteral("no slides")},
        {"an album without slides", [this] { m_album->RemoveAllSlides(); }, QStringLiteral("b.mpg"),
         QStringLiteral("no slides")},
        {"an unwritable folder", [] {}, QStringLiteral("no-such-folder/c.mpg"), folder},
        {"a file of another type", [] {}, QStringLiteral("d.mov"), QStringLiteral("d.mov")},
        {"AVI with MPEG only", [] { WriteSettingInt(QStringLiteral("UseMpegOnly"), 1); }, QStringLiteral("e.avi"),
         QStringLiteral("No suitable codec found.")},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        // The order matters: a fresh project, then the one thing that is wrong, then the file
        // name. Without the Reset the second case would still have no current album and would pass
        // for the wrong reason.
        Reset();
        c.arrange();
        const QString path = Output(c.file);
        const Msg end = Render();
        EXPECT_EQ(end.code, CAsyncThread::kCodeFailed);
        EXPECT_TRUE(end.text.contains(c.text)) << end.text.toStdString();
        // A failed run must leave nothing under the video's name, not even an empty file.
        EXPECT_FALSE(QFileInfo::exists(path));
    }

    // No SetProject here: the job still starts and reports the missing project through its final
    // message.
    CWebEngine noProject;
    const Msg end = Render(noProject);
    EXPECT_EQ(end.code, CAsyncThread::kCodeFailed);
    EXPECT_TRUE(end.text.contains(QLatin1String("no project"))) << end.text.toStdString();
}

// The web video is made under the very name given, whatever characters it holds, up to the
// longest name the file system takes; a longer one is refused with its reason.
TEST_F(WebEngineTest, TheVideoIsMadeUnderTheNameAsGiven)
{
    // A folder "x" is there: a '\' read as a separator would put the video into it.
    ASSERT_TRUE(QDir(m_dir.path()).mkdir(QStringLiteral("x")));
    // 251 letters and ".mpg" make 255 bytes, the longest name common Linux file systems take.
    // Anything added to it, such as a suffix for a temporary file, would no longer fit.
    const QString longName = QString(QLatin1Char('w')).repeated(251) + QStringLiteral(".mpg");
    // The leading '-' would show up a name taken for an option on the way to the file.
    for (const QString& name : {QStringLiteral("x\\web.mpg"), QStringLiteral("-web.mpg"), longName}) {
        SCOPED_TRACE(name.toStdString());
        const QString path = Output(name);
        const Msg end = Render();
        ASSERT_EQ(end.code, CAsyncThread::kCodeDone) << end.text.toStdString();
        const probe::Result r = probe::Open(QFile::encodeName(path).toStdString());
        ASSERT_TRUE(r.ok);
        EXPECT_EQ(r.format, "mpeg");
        EXPECT_TRUE(QDir(m_dir.filePath(QStringLiteral("x"))).isEmpty(QDir::AllEntries | QDir::NoDotAndDotDot));
        // Removed first, so that the empty listing below proves no other file was left beside the
        // video; it also clears the folder for the next name.
        EXPECT_TRUE(QFile::remove(path));
        EXPECT_EQ(QDir(m_dir.path()).entryList({QStringLiteral("*web*"), QStringLiteral("w*")}, QDir::Files),
                  QStringList());
    }
    // One letter more makes 256 bytes, which the file system refuses.
    const QString tooLong = Output(QString(QLatin1Char('w')).repeated(252) + QStringLiteral(".mpg"));
    const Msg end = Render();
    EXPECT_EQ(end.code, CAsyncThread::kCodeFailed);
    // Compares the whole text, so the message must hold the full path and nothing else besides the
    // table's wording.
    EXPECT_EQ(end.text, FormatUiText(0xE540, tooLong));
    EXPECT_EQ(QDir(m_dir.path()).entryList({QStringLiteral("w*")}, QDir::Files), QStringList());
}

TEST_F(WebEngineTest, TheRenderedVideoIsUploaded)
{
    const QString built =
        QString::fromLocal8Bit(qgetenv("QUILLARY_BIN_DIR")) + QStringLiteral("/../testplugins/test_uploader_first.so");
    // Declared before the manager and the upload job, so the folder with the library is the last
    // of the three to go.
    QTemporaryDir uploaders;
    const QString library = uploaders.filePath(QStringLiteral("first.so"));
    ASSERT_TRUE(QFile::copy(built, library));
    CUploadMgr mgr(uploaders.path());

    const QString path = Output(QStringLiteral("web.mpg"));
    // The upload reads the finished file, so there is no point in going on unless the render is
    // done.
    ASSERT_EQ(Render().code, CAsyncThread::kCodeDone);
    CUploadEngine upload(mgr.FindUploader(QStringLiteral("PhotoShare")));
    // The path is taken back from the project, where Output stored it, so the render and the
    // upload share one source for the name.
    upload.SetUpload(m_project.GetBurnInfo()->GetVideoFile(), QStringLiteral("anna"), QStringLiteral("pw"));
    Owner owner;
    ASSERT_TRUE(upload.Start(&owner.sink));
    ASSERT_TRUE(owner.WaitForEnd());
    EXPECT_EQ(owner.Finals().back().code, CAsyncThread::kCodeDone);

    // Finds the copy the manager has loaded without loading another, as the record of the last
    // call is kept inside it.
    void* handle = ::dlopen(QFile::encodeName(library).constData(), RTLD_NOW | RTLD_NOLOAD);
    ASSERT_NE(handle, nullptr);
    auto last = reinterpret_cast<const char* (*)(int*)>(::dlsym(handle, "GetLastUpload"));
    int calls = 0;
    // The record must hold the full path of the rendered video, which shows that it reached the
    // uploader unchanged.
    EXPECT_EQ(QString::fromUtf8(last(&calls)), QStringLiteral("first|") + path + QStringLiteral("|anna|pw"));
    ::dlclose(handle);
    EXPECT_EQ(upload.GetResultUrl(), QStringLiteral("https://photos.example/v/1"));
}

} // namespace
