#pragma once
// Reads an MPEG video file as the external encoder wrote it, a video elementary stream or a
// program stream (its first video stream), and counts its coded pictures: what the file
// holds before it is taken for a video. A picture counts only after a sequence header that
// gives a picture size and a frame rate.
#include <QString>

#include <cstddef>
#include <cstdint>

class CMpegPictureScan {
public:
    struct Summary {
        bool opened = false;
        int64_t bytes = 0;
        bool program = false;        // a program stream (it starts with a pack header)
        bool sequenceHeader = false; // a sequence header with a size and a frame rate
        int64_t pictures = 0;
    };

    static Summary ScanFile(const QString& path);
    // The same for bytes in memory.
    static Summary ScanBytes(const uint8_t* data, size_t size);

    // The frame rate code (1 to 8) of the four bytes after a sequence header's start code,
    // 0 when they give no picture size or no frame rate.
    static int SequenceRateCode(const uint8_t* fields);
};
