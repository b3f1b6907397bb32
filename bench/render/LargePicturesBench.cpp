// Pictures of many megapixels in few bytes (each packed as tightly as its format allows) and
// files claiming more than their data can fill, through the program's two roads of a picture:
// the 96 x 96 thumbnail of the lists, and a slide loaded and its first frame rendered at
// 720 x 576 (the picture asked at twice the frame). Next to them a small photo, and a real
// 50-megapixel picture in each format. "peak_MB" is the most the work held resident at once
// beyond what the process held before it (high-water mark reset before each run).
#include "bench/support/BenchFrameTarget.h"
#include "bench/support/BenchPeakFromNow.h"
#include "bench/support/BenchPhoto.h"
#include "tests/media/LargePictures.h"
#include "tests/media/PictureFixtures.h"

#include "core/AlbumItem.h"
#include "core/Slide.h"
#include "media/ThumbCache.h"
#include "platform/ProgramDir.h"
#include "render/RenderModelBuilder.h"

#include <QCoreApplication>
#include <QFileInfo>
#include <QImage>
#include <QTemporaryDir>
#include <benchmark/benchmark.h>

#include <algorithm>
#include <functional>
#include <memory>
#include <vector>

namespace {

using fixtures::Bytes;
using fixtures::Raster;

constexpr int kWidth = 720;
constexpr int kHeight = 576;

// Created on first use and kept until the program exits, so a file made for one benchmark is still
// there for the next; the folder is removed with the object.
QTemporaryDir& Dir()
{
    static QTemporaryDir dir(QStringLiteral("/tmp/pics-bench-XXXXXX"));
    return dir;
}

// An empty string stands for a failed write. Case::Path() passes it on, and both benchmarks skip
// the case when they see it.
QString Write(const QString& name, const Bytes& bytes)
{
    const QString path = Dir().filePath(name);
    return fixtures::WriteFile(path, bytes) ? path : QString();
}

// A busy picture of width x height, as a photo is; with levels colours at most per channel.
Raster Busy(int width, int height)
{
    return Raster{width, height, 3, PhotoPixels(width, height)};
}

// 256 colours for the GIF.
Raster Busy256(int width, int height)
{
    // Keeps 3 bits of red, 3 of green and 2 of blue: 8 x 8 x 4 = 256 possible colours, as many as
    // a GIF palette holds. A pixel of 200, 100, 220 becomes 192, 96, 192.
    Raster r = Busy(width, height);
    for (size_t i = 0; i < r.pixels.size(); i += 3) {
        r.pixels[i] &= 0xE0;
        r.pixels[i + 1] &= 0xE0;
        r.pixels[i + 2] &= 0xC0;
    }
    return r;
}

// Encodes through a file at path and returns its bytes, or none if Qt cannot save the format; the
// caller takes an empty result as failure.
Bytes ViaQt(const QString& path, const Raster& r, const char* format)
{
    QImage image(r.width, r.height, QImage::Format_RGB888);
    // Copied row by row because QImage aligns each row to 4 bytes while the raster is read as
    // width x 3: a row of 5 pixels has 15 bytes but takes 16 in the image.
    for (int y = 0; y < r.height; ++y)
        std::memcpy(image.scanLine(y), r.At(0, y), size_t(r.width) * 3);
    if (!image.save(path, format))
        return {};
    return fixtures::ReadFile(path);
}

// One case: a file made on first use.
struct Case {
    const char* name;
    std::function<QString()> make;
    QString path;
    // An empty path means not made yet, so make() runs once and later calls reuse the file. After
    // a failure the path stays empty and the next call tries again.
    const QString& Path()
    {
        if (path.isEmpty())
            path = make();
        return path;
    }
};

// 11585 x 11585 is 134,212,225 pixels; held whole at 4 bytes each they would take about 512 MiB, a
// yardstick for peak_MB.
constexpr int kSide = 11585;         // 134 megapixels, the most a picture may have
constexpr int kBigW = 8688, kBigH = 5792; // 50 megapixels

// The list is filled once and must not grow after main has registered the benchmarks, because they
// keep pointers to its elements.
std::vector<Case>& Cases()
{
    using namespace largepictures;
    static std::vector<Case> cases = [] {
        std::vector<Case> c;
        // Stores a recipe, not a file: name and make are copied into the closure, which outlives
        // this function's locals, and the bytes are produced when Path() is first called.
        auto file = [&](const char* name, std::function<Bytes()> make) {
            c.push_back({name, [name, make] { return Write(QString::fromLatin1(name), make()); }, {}});
        };
        file("small_photo.jpg", [] { return MakePhoto(640, 480); });
        file("screen_of_one_pixel.gif", [] { return GifScreenOfOnePixel(kSide); });
        file("frame_cut_short.gif", [] { return GifFrameCutShort(kSide); });
        file("one_colour.gif", [] { return GifOfOneColour(kSide); });
        file("one_bit_cut.png", [] { return PngCutShort(kSide); });
        file("one_bit.png", [] { return PngOfOneColour(kSide, 1, 0); });
        file("rgba.png", [] { return PngOfOneColour(kSide, 8, 6, 0x80); });
        file("rle8.bmp", [] { return BmpRle8(kSide); });
        file("rle.tga", [] { return TgaRle(kSide); });
        file("rle.pcx", [] { return PcxRle(kSide); });
        file("packed.psd", [] { return PsdPackBits(kSide); });
        file("unknown_compression.tif", [] { return TiffOfUnknownCompression(2050, 65132); });
        // Recipe for a 50-megapixel case. The encoder gets the final path, which it may use for
        // its own output, and the returned bytes are then written under that same name. The
        // raster, about 151 MB at 3 bytes a pixel, lives only while the recipe runs.
        const auto big = [](const char* name, std::function<Bytes(const QString&, const Raster&)> encode,
                            bool palette = false) {
            return Case{name,
                        [name, encode, palette] {
                            const QString path = Dir().filePath(QString::fromLatin1(name));
                            const Raster r = palette ? Busy256(kBigW, kBigH) : Busy(kBigW, kBigH);
                            const Bytes bytes = encode(path, r);
                            return bytes.empty() ? QString() : Write(QString::fromLatin1(name), bytes);
                        },
                        {}};
        };
        c.push_back(big("photo_50mp.jpg", [](const QString&, const Raster&) { return MakePhoto(kBigW, kBigH); }));
        c.push_back(big("photo_50mp.png", [](const QString& p, const Raster& r) { return ViaQt(p, r, "PNG"); }));
        c.push_back(big("photo_50mp.bmp", [](const QString& p, const Raster& r) { return ViaQt(p, r, "BMP"); }));
        c.push_back(big("photo_50mp.ppm", [](const QString& p, const Raster& r) { return ViaQt(p, r, "PPM"); }));
        // Asks for the reduced raster, so that the picture already fits a palette of 256 colours.
        c.push_back(big("photo_50mp.gif", [](const QString& p, const Raster& r) { return fixtures::EncodeGif(p, r); },
                        true));
        c.push_back(big("photo_50mp.tif", [](const QString& p, const Raster& r) { return fixtures::EncodeTiff(p, r); }));
        c.push_back(big("photo_50mp.tga", [](const QString&, const Raster& r) { return fixtures::EncodeTga(r); }));
        c.push_back(big("photo_50mp.pcx", [](const QString&, const Raster& r) { return fixtures::EncodePcx(r); }));
        c.push_back(big("photo_50mp.psd", [](const QString&, const Raster& r) { return fixtures::EncodePsd(r); }));
        return c;
    }();
    return cases;
}

// The frames of an export at 720 x 576.
struct Target : benchframes::Target {
    Target() : benchframes::Target(kWidth, kHeight, 125) {}
};

void BM_Thumbnail(benchmark::State& state, Case* c)
{
    // Making the file here, ahead of the loop, keeps its time out of the result and its memory out
    // of the peak, whose baseline is taken later in each pass.
    const QString path = c->Path();
    if (path.isEmpty()) {
        state.SkipWithError("cannot make the file");
        return;
    }
    double peak = 0.0;
    bool made = false;
    for (auto _ : state) {
        // The baseline comes before the cache is constructed, so the cache's own memory counts
        // too. A new cache in each pass starts without the thumbnail of the pass before.
        const double base = benchmemory::StartPeakFromNow();
        CExtThumbCache cache(10, 96, 96);
        made = !cache.MakeThumb(path).isNull();
        peak = std::max(peak, benchmemory::PeakMegabytes() - base);
    }
    state.counters["peak_MB"] = peak;
    // Reported as 1 or 0 rather than as an error: some of the files are cut short on purpose, and
    // the cost of turning one down is a result as well.
    state.counters["made"] = made;
    state.counters["file_KB"] = double(QFileInfo(path).size()) / 1024.0;
}

// Loads a one-picture slide, starts it and seeks to time 0, all from new objects in each pass, so
// that every pass pays for the full load.
void BM_SlideFirstFrame(benchmark::State& state, Case* c)
{
    const QString path = c->Path();
    if (path.isEmpty()) {
        state.SkipWithError("cannot make the file");
        return;
    }
    double peak = 0.0;
    int pictureWidth = 0, pictureHeight = 0;
    bool loaded = false;
    for (auto _ : state) {
        const double base = benchmemory::StartPeakFromNow();
        {
            // The order of declaration matters: the builder holds pointers to the target and is
            // given the slide, so it is declared last and destroyed first.
            CSlide slide;
            slide.SetDisplayDuration(5.0);
            slide.SetTransitionDuration(0.0);
            slide.AddItem(CImage(path));
            Target target;
            CRenderModelBuilder builder(&target.frames, 1.0, &target.clock);
            // Start() is reached only if Load() succeeded; if either fails, the seek and the size
            // query are left out.
            loaded = builder.Load(&slide, nullptr, false, true, false) && builder.Start(0);
            if (loaded) {
                target.clock.Seek(0, true);
                // The cast gives null when the clip's source is of another type, and the size is
                // then reported as 0 x 0. It is read before Stop(), while the builder is still
                // running.
                auto* source =
                    dynamic_cast<CFrameSrcImage*>(builder.GetPanZoomClips().GetElement(0)->GetSource());
                pictureWidth = source ? source->GetView().width : 0;
                pictureHeight = source ? source->GetView().height : 0;
            }
            builder.Stop();
        }
        // The slide and builder are gone by now, but the high-water mark still holds the most they
        // used, and the next pass takes its baseline after their release.
        peak = std::max(peak, benchmemory::PeakMegabytes() - base);
    }
    state.counters["peak_MB"] = peak;
    state.counters["loaded"] = loaded;
    state.counters["picture_w"] = pictureWidth;
    state.counters["picture_h"] = pictureHeight;
}

} // namespace

int main(int argc, char** argv)
{
    // Points the configuration folder at an empty temporary one before Qt starts, so the user's
    // own settings do not affect the run. Declared before the application, it is removed after it.
    QTemporaryDir profile;
    qputenv("XDG_CONFIG_HOME", profile.path().toLocal8Bit());
    QCoreApplication app(argc, argv);
    platform::SetProgramDirForTests(QCoreApplication::applicationDirPath() + QStringLiteral("/../bin"));
    // The loop variable must be a reference: &c is kept until the benchmarks run, and a copy's
    // address would dangle. Registering makes no files, so with a filter on the command line only
    // the chosen cases are built.
    for (Case& c : Cases()) {
        benchmark::RegisterBenchmark((std::string("BM_Thumbnail/") + c.name).c_str(), BM_Thumbnail, &c)
            ->Unit(benchmark::kMillisecond)
            ->Iterations(3);
        // Registered right after the thumbnail run of the same case, and given the same Case, so
        // it finds the file already made. Three fixed passes replace the library's own choice of
        // count, which keeps the huge pictures affordable.
        benchmark::RegisterBenchmark((std::string("BM_SlideFirstFrame/") + c.name).c_str(), BM_SlideFirstFrame, &c)
            ->Unit(benchmark::kMillisecond)
            ->Iterations(3);
    }
    benchmark::Initialize(&argc, argv);
    benchmark::RunSpecifiedBenchmarks();
    benchmark::Shutdown();
    return 0;
}
