#pragma once
// The contract between the program and exporter libraries. An exporter library is a shared
// library in the program's "export/" folder that exports GetNumExporters and
// CreateExporter (extern "C"); each exporter offers file formats, option records and an
// encode engine. Operations are declared in their slot order: do not reorder or insert
// virtual functions. Text is UTF-8; every text operation writes into the caller's buffer of
// the given size (kExporterTextSize), terminated within it.
#include "Effects/EffectSetting.h"
#include "output/EncodeEngine.h"

constexpr int kExporterTextSize = 256;

class IExporter {
public:
    // Destroys the object; called once, by the manager at exit.
    virtual void Release() = 0;
    // The exporter's name, shown in the menu.
    virtual void GetName(char* buffer, int size) = 0;
    virtual int GetFormatCount() = 0;
    virtual void GetFormatDescription(int index, char* buffer, int size) = 0;
    // The file extension of the format, without the dot.
    virtual void GetFormatExtension(int index, char* buffer, int size) = 0;
    // *count option records, back to back at a stride of sizeof(CEffectSetting); they stay
    // the exporter's and live as long as it does. Callers may change a record's value (the
    // chosen index of a list option, a number within a range) before CreateEngine.
    virtual CEffectSetting* GetOptions(int* count) = 0;
    // 1 when the user must confirm the export first; any other value asks nothing.
    virtual int GetResolutionWarning() = 0;
    // A new engine made with the options' current values, or null. It opens the video
    // source itself; the caller deletes it. `reserved` is always null.
    virtual IEncodeEngine* CreateEngine(IVideoSrc* video, IAudioSrc* audio, const char* reserved,
                                        const char* title) = 0;

protected:
    ~IExporter() = default;
};

extern "C" {
typedef int (*PFN_GetNumExporters)();
typedef IExporter* (*PFN_CreateExporter)(int index);
}

#define QUILLARY_EXPORTER_EXPORT extern "C" __attribute__((visibility("default")))
