#pragma once
// The AVI engine: writes an album through the media conversion library, which pulls the
// pictures and the sound through callbacks.

#include "output/EncodeEngine.h"

#include <string>

namespace mcl {
struct Handle;
}

class CAviEngine : public IEncodeEngine {
public:
    CAviEngine();
    ~CAviEngine() override;

    // A FourCC text chooses the video codec (1); null shows the codec dialog: 1 when a
    // codec was chosen, 0 without a dialog or when the user cancelled.
    int SetVideoCodec(const char* fourcc);
    // A format tag chooses the audio codec (1); -1 shows the codec dialog as above.
    int SetAudioCodec(int formatTag);
    void SetVideoFormat(int width, int height, int bits, double fps);
    // Width of a pixel over its height as players are to show it; without one the file
    // says nothing and players take square pixels.
    void SetPixelAspect(double aspect);
    double GetPixelAspect() const { return m_pixelAspect; }
    void SetAudioFormat(int rate, int channels, int bits);

    // The sub-picture source is not used.
    int Encode(IVideoSrc* video, IAudioSrc* audio, ISubpicSrc* subpics, const char* path, IProgress* progress) override;
    // The library's text of the last failure; empty (never null) when there is none.
    const char* GetErrorText() override;

    // How library picture n maps to a source frame: n x source rate / library rate.
    static int SourceFrame(int picture, double sourceFps, double libraryFps);
    // Percent for library picture n of a source of `count` frames.
    static int Percent(int picture, double sourceFps, double libraryFps, int count);

private:
    static void OnVideo(mcl::Handle* h, int picture, void* context);
    static void OnAudio(mcl::Handle* h, void* context);
    static void OnProgress(mcl::Handle* h, int kind, int value, void* context);
    static void OnError(mcl::Handle* h, int code, int* answer, void* context);

    mcl::Handle* m_handle;
    int m_result = 0;
    double m_pixelAspect = 0.0;
    std::string m_error;
    // The sources of the encode running now.
    IVideoSrc* m_video = nullptr;
    IAudioSrc* m_audio = nullptr;
    IProgress* m_progress = nullptr;
};

// Index into `fourccs` of the first codec the library can write at that size, -1 when
// none; 0 when no codec list can be had.
int FindInstalledVideoCodec(const char* const* fourccs, int count, int width, int height, int bits);
// The same for audio format tags.
int FindInstalledAudioCodec(const int* tags, int count, int rate, int channels, int bits);

// Codecs for web video: "XVID" or "DIVX" at 320x240x24, tag 0x50 or 0x55 at 22050/2/16.
// 1 when both were found (written to the outputs given); 0 at once when the setting
// "UseMpegOnly" is set.
int SelectWebCodecs(const char** fourcc, int* formatTag);
