#pragma once
// Decoder front end: every picture and video file is opened through PLAnyDecoder, which picks
// the picture decoders or a video back end by the file's extension. Also the extension lists
// that classify media files, and the EXIF helpers.

#include "media/PicDecoders.h"
#include "media/VidDecoder.h"
#include "media/VidInfo.h"

#include <cstdint>
#include <memory>

// The extension lists, ';'-separated lower-case extensions without dots (see ExtInList).
enum PLExtList {
    ExtPictures,
    ExtQuickTime,
    ExtMpeg,
    ExtMpegAudio,
    ExtAvi,
    ExtVideos,
    ExtMedia,
    ExtPlugins,
    ExtPicturesShort,
    ExtSoundSources,
    ExtAudio,
    ExtListCount
};
const QString& GetExtList(PLExtList list);

// Owns at most one video back end, chosen and made by Open.
class PLAnyVidDecoder : public PLVidDecoder {
public:
    PLAnyVidDecoder();
    ~PLAnyVidDecoder() override;

    void Open(PLDataSource& src) override;
    void Close() override;
    // Still frame: the frame at 1 s (0 s for videos shorter than 1 s, or when the frame at 1 s
    // cannot be decoded), colour bytes only.
    void GetImage(PLBmp& bmp) override;

    const uint8_t* GetFrameAtTime(double seconds, int* stride) override;
    const uint8_t* GetFrame(int index, int* stride) override;
    bool CopyFrameAtTime(double seconds, uint8_t* lowestRow, int stride, int width, int height) override;
    double GetFrameRate() override;
    double GetDuration() override;
    int HasAudio() override;
    int GetFrameCount() override;
    void GetAspectRatio(int* x, int* y) override;

    PLVidDecoder* GetBackend() const { return m_decoder.get(); }

private:
    std::unique_ptr<PLVidDecoder> m_decoder;
};

class PLAnyDecoder : public PLVidDecoder {
public:
    PLAnyDecoder();
    ~PLAnyDecoder() override;

    // Opens a picture or video by path; false when a decoder reported an error.
    bool OpenFile2(const QString& path) override;
    // Opens a source (its name decides picture or video); decoder errors propagate.
    void Open(PLDataSource& src) override;
    void Close() override;
    void GetImage(PLBmp& bmp) override;
    // Stored in the embedded decoders; call before the open it should affect.
    void SetRequestedSize(int width, int height) override;
    void SetRenderFrames(bool on) override;
    void SetMemoryGate(PLMemoryGate* gate) override;
    bool GetExif(PLExif& exif) override;

    // Pictures: the whole picture with straight alpha, decoded once and kept (time and index
    // are ignored).
    const uint8_t* GetFrameAtTime(double seconds, int* stride) override;
    const uint8_t* GetFrame(int index, int* stride) override;
    bool CopyFrameAtTime(double seconds, uint8_t* lowestRow, int stride, int width, int height) override;
    double GetFrameRate() override;
    double GetDuration() override;
    int HasAudio() override;
    int GetFrameCount() override;
    void GetAspectRatio(int* x, int* y) override;

    bool IsVideo() const { return m_current == &m_vid; }
    bool IsOpen() const { return m_current != nullptr; }

    // The facts of a file from the process-wide cache; null when it cannot be opened.
    static std::shared_ptr<const PLVidInfo> GetInfo(const QString& path);

private:
    PLAnyPicDecoder m_pic;
    PLAnyVidDecoder m_vid;
    PLPicDecoder* m_current = nullptr;
    std::unique_ptr<PLAnyInvBmp> m_copy;
};

// Sends "mpg;mpeg" files to the DirectShow back end instead of the MPEG one.
void SetMpegViaDShow(bool flag);
bool GetMpegViaDShow();

// Start-up configuration of the decoders: the video back ends registered, MPEG through
// DirectShow, and the filter list of the setting "DShowFilt" handed to the DirectShow back end.
void ConfigureDecoders();
// Pieces of a filter list, each ending with ','; text after the last ',' is ignored.
QStringList SplitDShowFilters(const QString& text);

// A tag of the file's EXIF data by name ("Main.Desc", "Sub.OrigTime", ...); empty when absent.
QString GetExifTag(const QString& path, const QString& tagName);
// The file's date as seconds since 1970: the EXIF shooting date when valid, else the
// modification time. False (time untouched) when the file has no status.
bool GetExifDate(const QString& path, int64_t* time);
// Local date and time of an EXIF date text "YYYY:MM:DD hh:mm:ss"; false when invalid.
bool ParseExifDate(const QString& text, int64_t* time);
