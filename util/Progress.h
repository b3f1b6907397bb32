#pragma once
// IProgress is the progress sink every engine, decoder and plug-in reports through. Its
// operation order is part of the uploader plug-in contract: destructor, Progress,
// SetStatusText. Do not reorder or insert virtual functions. Plug-ins include this header
// alone.

class IProgress {
public:
    virtual ~IProgress() = default;
    // Reports progress; nonzero to go on, 0 when the work is to stop.
    virtual int Progress(int percent) = 0;
    // Reports a status text (UTF-8, zero-terminated); the base does nothing.
    virtual void SetStatusText(const char* text) { (void)text; }
};
