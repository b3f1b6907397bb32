#pragma once
// The contract between the program and uploader libraries. An uploader library is a shared
// library in the program's "upload/" folder that exports GetNumUploaders and
// CreateUploader (extern "C"); each uploader sends finished web videos to one service.
// Operations are declared in their slot order: do not reorder or insert virtual functions.
// Text is UTF-8; every text operation writes into the caller's buffer of the given size,
// terminated within it. Uploader objects live as long as their library: the program never
// releases them.
#include "util/Progress.h"

#include <cstdint>

constexpr int kUploaderNameSize = 256;
constexpr int kUploaderErrorSize = 1024;
constexpr int kUploaderAddressSize = 4096;

class IUploader {
public:
    enum AddressKind : int {
        kAddressUploaded = 0, // the page of the video just uploaded
        kAddressService = 1,  // the service's own page
    };

    // Not called by the program.
    virtual void Release() = 0;
    // The service name shown to the user and used to find the uploader.
    virtual void GetName(char* buffer, int size) = 0;
    // Sends the file, reporting percentages to the sink and stopping when it answers 0.
    // Returns 0 done, 1 cancelled, 2 failed.
    virtual int Upload(const char* file, const char* user, const char* password, IProgress* progress) = 0;
    // The text of the last failure.
    virtual void GetErrorText(char* buffer, int size) = 0;
    virtual void GetAddress(int kind, char* buffer, int size) = 0;
    // Largest accepted file in bytes and longest accepted video in seconds; 0: no limit.
    virtual uint64_t GetMaxFileSize() = 0;
    virtual uint64_t GetMaxLength() = 0;

protected:
    ~IUploader() = default;
};

extern "C" {
typedef int (*PFN_GetNumUploaders)();
typedef IUploader* (*PFN_CreateUploader)(int index);
}

#define QUILLARY_UPLOADER_EXPORT extern "C" __attribute__((visibility("default")))
