#pragma once
// The media conversion library: writes AVI files from pictures and samples that it pulls
// through callbacks, with the video codec chosen by FourCC and the audio codec by format
// tag, and lists the codecs it can use. Built on libavformat and libavcodec.
//
// The conversion runs on the calling thread; every callback gets the context pointer it
// was assigned with, so conversions on several handles may run at once.

#include <cstdint>
#include <string>
#include <vector>

namespace mcl {

// The one file format the library writes.
constexpr int kFormatAvi = 6;

// Conversion results.
enum ConvertResult : int { kConvertDone = 0, kConvertAborted = 1, kConvertFailed = 2 };

// Progress kinds.
enum ProgressKind : int { kProgressDone = 0, kProgressPicture = 3 };

struct Handle;

// Asks for picture n (at the library's rate): answer with SourceSetPixels or SourceFinished.
using VideoCallback = void (*)(Handle* h, int picture, void* context);
// Asks for the next block of samples: answer with SourceSetSamples or SourceFinished.
using AudioCallback = void (*)(Handle* h, void* context);
// kind kProgressPicture: value = the picture just written; kProgressDone at the end.
using ProgressCallback = void (*)(Handle* h, int kind, int value, void* context);
// A failure (its code) before the conversion stops; *answer 1 lets it stop quietly.
using ErrorCallback = void (*)(Handle* h, int code, int* answer, void* context);

Handle* MclCreate();
void MclFree(Handle* h);

void MclVideoSetFileFormat(Handle* h, int format);
void MclAudioSetFileFormat(Handle* h, int format);
uint32_t MclFourCC(const char* text);

void MclVideoSetCodec(Handle* h, uint32_t fourcc);
void MclVideoSetBitRate(Handle* h, int bitsPerSecond);
void MclAudioSetCodec(Handle* h, int formatTag);
void MclAudioSetBitRate(Handle* h, int bitsPerSecond);
// The codec dialogs: non-zero when a chooser is installed / when the user picked a codec.
int MclVideoHasCodecDlg(Handle* h);
int MclVideoShowCodecDlg(Handle* h);
int MclAudioHasCodecDlg(Handle* h);
int MclAudioShowCodecDlg(Handle* h);

void MclVideoSetFormat(Handle* h, int width, int height, int bits);
void MclVideoSetFrameRate(Handle* h, double fps);
// Width over height of a pixel, written into the stream and codec headers; 0 (the default)
// leaves the aspect unsaid.
void MclVideoSetPixelAspect(Handle* h, double aspect);
double MclVideoGetFrameRate(Handle* h);
void MclAudioSetFormat(Handle* h, int rate, int channels, int bits);
void MclVideoSetKeepDuration(Handle* h, int keep);
void MclVideoSetFileName(Handle* h, const char* path);
void MclAudioSetFileName(Handle* h, const char* path);

void MclAssignVideoSource(Handle* h, VideoCallback cb, void* context);
void MclAssignAudioSource(Handle* h, AudioCallback cb, void* context);
void MclAssignProgress(Handle* h, ProgressCallback cb, void* context);
void MclAssignError(Handle* h, ErrorCallback cb, void* context);

// Runs the whole conversion.
int MclConvert(Handle* h);
// Called from a callback: the source has nothing more.
void MclSourceFinished(Handle* h);
// Rows in memory order from `pixels`, |stride| bytes apart (0: packed rows padded to 4
// bytes); a negative height means the first row in memory is the bottom one.
void MclSourceSetPixels(Handle* h, const uint8_t* pixels, int stride, int width, int height, int bits);
void MclSourceSetSamples(Handle* h, const uint8_t* samples, int frames, int rate, int channels, int bits);
// Called from a callback: the source failed; the conversion stops with kConvertFailed.
void MclSourceFailed(Handle* h, const char* text);
// Stops the conversion at the next picture; it then reports kConvertAborted.
void MclAbort(Handle* h);
// The text of the last failure on this handle; empty when none.
const char* MclGetErrorStr(Handle* h);

// Codec lists. The record carries the codec's FourCC (video) or format tag (audio) at
// byte 136.
#pragma pack(push, 1)
struct CodecInfo {
    char name[128];
    uint8_t reserved[8];
    uint32_t id;
    int32_t defaultBitRate;
    uint8_t reserved2[56];
};
#pragma pack(pop)
static_assert(sizeof(CodecInfo) == 200);

struct CodecList;
// Null when no list can be made.
CodecList* MclCodecsVideoCreate(int format, int width, int height, int bits);
CodecList* MclCodecsAudioCreate(int format, int rate, int channels, int bits);
int MclCodecsGetCount(CodecList* list);
int MclCodecsGetInfo(CodecList* list, CodecInfo* info, int index);
void MclCodecsFree(CodecList* list);

// The codec dialogs: the program installs one chooser at start-up (none: no dialog).
class ICodecChooser {
public:
    virtual ~ICodecChooser() = default;
    // Lets the user pick one of `codecs` (the current one first selected) and a bit rate;
    // false when cancelled.
    virtual bool Choose(bool video, const std::vector<CodecInfo>& codecs, uint32_t& id, int& bitRate) = 0;
};
void SetCodecChooser(ICodecChooser* chooser);
ICodecChooser* GetCodecChooser();

} // namespace mcl
