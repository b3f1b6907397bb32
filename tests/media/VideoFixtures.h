#pragma once
// Test videos made with the ffmpeg tool: flat grey frames whose left half encodes the frame
// index divided by 16 and whose right half the index modulo 16 (luma 20 + 12 x digit).

#include <QDir>
#include <QFile>
#include <QProcess>
#include <QStringList>
#include <QTemporaryDir>

#include <cmath>
#include <cstdint>
#include <cstdlib>

namespace vidfix {

inline QString Dir()
{
    static QTemporaryDir dir;
    return dir.path();
}

struct Shape {
    int width = 160;
    int height = 120;
    double seconds = 4.0;
    int fps = 25;
    bool audio = false;
};

// Makes (once per process) the file `name` with the given encoder arguments; empty on failure.
inline QString Make(const QString& name, const Shape& shape, const QStringList& encodeArgs)
{
    const QString path = Dir() + QLatin1Char('/') + name;
    if (QFile::exists(path))
        return path;
    const QString source =
        QStringLiteral("color=c=black:s=%1x%2:r=%3:d=%4,format=yuv420p,"
                       "geq=lum='if(lt(X,W/2),20+12*floor(N/16),20+12*mod(N,16))':cb=128:cr=128")
            .arg(shape.width)
            .arg(shape.height)
            .arg(shape.fps)
            .arg(shape.seconds);
    QStringList args{"-v", "error", "-nostdin", "-y", "-f", "lavfi", "-i", source};
    if (shape.audio)
        args << "-f" << "lavfi" << "-i" << QStringLiteral("sine=frequency=440:duration=%1").arg(shape.seconds);
    args << encodeArgs << path;
    QProcess ffmpeg;
    ffmpeg.start(QStringLiteral("ffmpeg"), args);
    if (!ffmpeg.waitForFinished(120000) || ffmpeg.exitStatus() != QProcess::NormalExit || ffmpeg.exitCode() != 0)
        return {};
    return path;
}

inline bool HasEncoder(const QString& name)
{
    QProcess ffmpeg;
    ffmpeg.start(QStringLiteral("ffmpeg"), {"-v", "error", "-hide_banner", "-encoders"});
    if (!ffmpeg.waitForFinished(30000))
        return false;
    return QString::fromUtf8(ffmpeg.readAllStandardOutput()).contains(QLatin1Char(' ') + name + QLatin1Char(' '));
}

// Index encoded in a BGRA frame (rows in either order: every row is the same); -1 when unclear.
inline int FrameNumber(const uint8_t* lowest, int stride, int width, int height)
{
    const uint8_t* row = lowest + std::ptrdiff_t(height / 2) * std::abs(stride);
    auto digit = [&](int x) {
        const double y = row[x * 4 + 1] * 219.0 / 255.0 + 16.0;
        const double d = (y - 20.0) / 12.0;
        const long r = std::lround(d);
        return std::fabs(d - double(r)) < 0.4 ? int(r) : -100;
    };
    const int hi = digit(width / 4), lo = digit(width * 3 / 4);
    return hi < 0 || lo < 0 ? -1 : hi * 16 + lo;
}

// Encoder arguments of the test formats.
inline QStringList Mpeg2Ps(const QString& aspect = QStringLiteral("4:3"))
{
    return {"-c:v", "mpeg2video", "-q:v", "2", "-g", "12", "-bf", "2", "-aspect", aspect, "-c:a", "mp2", "-f", "vob"};
}
inline QStringList Mp4(const QString& muxer = QStringLiteral("mp4"))
{
    if (HasEncoder(QStringLiteral("libx264")))
        return {"-c:v", "libx264", "-crf", "8", "-g", "12", "-pix_fmt", "yuv420p", "-c:a", "aac", "-f", muxer};
    return {"-c:v", "mpeg4", "-q:v", "2", "-g", "12", "-c:a", "aac", "-f", muxer};
}
inline QStringList Avi() { return {"-c:v", "mpeg4", "-q:v", "2", "-g", "12", "-c:a", "mp2", "-f", "avi"}; }

// A small silent AVI of 64 x 48 at 25 frames a second, as clips and layers play it.
inline QString SmallAvi(const QString& name, double seconds = 4.0)
{
    Shape shape;
    shape.width = 64;
    shape.height = 48;
    shape.seconds = seconds;
    return Make(name, shape, Avi());
}

} // namespace vidfix

namespace vidfix {

// Runs ffmpeg with arguments ending in the output name; the path, empty on failure.
inline QString MakeRaw(const QString& name, QStringList args)
{
    const QString path = Dir() + QLatin1Char('/') + name;
    if (QFile::exists(path))
        return path;
    args.prepend(QStringLiteral("-nostdin"));
    args.prepend(QStringLiteral("error"));
    args.prepend(QStringLiteral("-v"));
    args << QStringLiteral("-y") << path;
    QProcess ffmpeg;
    ffmpeg.start(QStringLiteral("ffmpeg"), args);
    if (!ffmpeg.waitForFinished(120000) || ffmpeg.exitCode() != 0)
        return {};
    return path;
}

// Writes bytes (or the first `keep` bytes of another file) under a name.
inline QString WriteFile(const QString& name, const QByteArray& bytes)
{
    const QString path = Dir() + QLatin1Char('/') + name;
    QFile f(path);
    if (!f.open(QIODevice::WriteOnly))
        return {};
    f.write(bytes);
    return path;
}

inline QByteArray Head(const QString& path, qint64 keep)
{
    QFile f(path);
    if (!f.open(QIODevice::ReadOnly))
        return {};
    return f.read(keep);
}

} // namespace vidfix

namespace vidfix {

// A moving colour test picture (every channel varies), 160 x 120, 25 frames a second, 2 s.
inline QString MakeColour(const QString& name, const QStringList& encodeArgs)
{
    QStringList args{"-f", "lavfi", "-i", "testsrc2=s=160x120:r=25:d=2"};
    args << encodeArgs;
    return MakeRaw(name, args);
}

// Frame `index` of a file as the ffmpeg tool decodes it: top-down BGRA rows; empty on failure.
inline QByteArray FfmpegFrame(const QString& path, int index)
{
    QProcess ffmpeg;
    ffmpeg.start(QStringLiteral("ffmpeg"),
                 {"-v", "error", "-nostdin", "-i", path, "-map", "0:v:0", "-vf",
                  QStringLiteral("select=eq(n\\,%1)").arg(index), "-fps_mode", "passthrough", "-frames:v", "1",
                  "-f", "rawvideo", "-pix_fmt", "bgra", "-"});
    if (!ffmpeg.waitForFinished(60000) || ffmpeg.exitCode() != 0)
        return {};
    return ffmpeg.readAllStandardOutput();
}

} // namespace vidfix

namespace vidfix {

// Files that claim pictures far bigger than their bytes fill (empty when ffmpeg cannot make
// them): five flat 8192 x 8192 frames of H.264 (198 KB), and the first bytes of flat MPEG
// program streams (the first picture cut short).
inline QString Flat8192H264()
{
    if (!HasEncoder(QStringLiteral("libx264")))
        return {};
    return MakeRaw("flat8192.mp4", {"-f", "lavfi", "-i", "color=c=gray:s=8192x8192:r=25", "-frames:v", "5", "-c:v",
                                    "libx264", "-preset", "ultrafast", "-pix_fmt", "yuv420p"});
}

inline QString CutMpeg(const QString& name, int width, int height, const QString& codec, qint64 keep)
{
    const QString whole = MakeRaw(QStringLiteral("whole-") + name,
                                  {"-f", "lavfi", "-i", QStringLiteral("color=c=gray:s=%1x%2:r=25").arg(width).arg(height),
                                   "-frames:v", "2", "-c:v", codec, "-q:v", "31", "-f",
                                   codec == QLatin1String("mpeg1video") ? "mpeg" : "vob"});
    return whole.isEmpty() ? QString() : WriteFile(name, Head(whole, keep));
}

// A numbered clip (see FrameNumber) of real 4K size, coded as cameras and editors do it
// (H.264 with B-frames and several reference pictures).
inline QString Numbered4K(const QString& name, int frames)
{
    if (!HasEncoder(QStringLiteral("libx264")))
        return {};
    const QString source =
        QStringLiteral("color=c=black:s=32x18:r=25,format=yuv420p,"
                       "geq=lum='if(lt(X,W/2),20+12*floor(N/16),20+12*mod(N,16))':cb=128:cr=128,"
                       "scale=3840:2160:flags=neighbor");
    return MakeRaw(name, {"-f", "lavfi", "-i", source, "-frames:v", QString::number(frames), "-c:v", "libx264",
                          "-crf", "8", "-pix_fmt", "yuv420p"});
}

// A numbered clip (see FrameNumber) of side x side pictures in few bytes.
inline QString NumberedSquare(const QString& name, int side, int frames)
{
    if (!HasEncoder(QStringLiteral("libx264")))
        return {};
    const QString source =
        QStringLiteral("color=c=black:s=32x32:r=25,format=yuv420p,"
                       "geq=lum='if(lt(X,W/2),20+12*floor(N/16),20+12*mod(N,16))':cb=128:cr=128,"
                       "scale=%1:%1:flags=neighbor")
            .arg(side);
    return MakeRaw(name, {"-f", "lavfi", "-i", source, "-frames:v", QString::number(frames), "-c:v", "libx264",
                          "-preset", "ultrafast", "-pix_fmt", "yuv420p"});
}

} // namespace vidfix
