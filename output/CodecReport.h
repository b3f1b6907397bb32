#pragma once
// How the codec library's parts report: the print functions of the caller's resource
// callback, bound to the caller's context.

#include "output/CodecLib.h"

#include <string>

namespace mcodec {

class Reporter {
public:
    Reporter() = default;
    Reporter(ResourceProc proc, void* context);

    // Missing print functions make a handle unusable: create calls fail without them.
    bool IsComplete() const { return m_err && m_alloc && m_free; }
    void Error(const std::string& text) const;
    void Warning(const std::string& text) const;
    void Info(const std::string& text) const;

    AllocFn Alloc() const { return m_alloc; }
    FreeFn Free() const { return m_free; }

private:
    PrintFn m_err = nullptr;
    PrintFn m_wrn = nullptr;
    PrintFn m_inf = nullptr;
    AllocFn m_alloc = nullptr;
    FreeFn m_free = nullptr;
    void* m_context = nullptr;
};

// "what: FFmpeg's text for code".
std::string AvText(const char* what, int code);

// Places a handle object in memory from the caller's allocator; null when that fails.
template <class T, class... Args>
T* NewHandle(const Reporter& r, Args&&... args)
{
    void* p = r.Alloc()(sizeof(T));
    if (!p)
        return nullptr;
    return new (p) T(r, std::forward<Args>(args)...);
}

template <class T>
void FreeHandle(T* h)
{
    if (!h)
        return;
    const FreeFn free = h->report.Free();
    h->~T();
    free(h);
}

} // namespace mcodec
