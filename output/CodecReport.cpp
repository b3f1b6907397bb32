/*
 * Fetches the caller's print and memory functions by name once, at construction, and passes
 * finished messages to them; a message whose print function is null is dropped.
 */
#include "output/CodecReport.h"

#include "media/FFmpegSupport.h"

namespace mcodec {

Reporter::Reporter(ResourceProc proc, void* context) : m_context(context)
{
    // Every function pointer then stays null, so IsComplete() is false and VideoCreate returns
    // null.
    if (!proc)
        return;
    m_err = reinterpret_cast<PrintFn>(proc("err_printf"));
    m_wrn = reinterpret_cast<PrintFn>(proc("wrn_printf"));
    m_inf = reinterpret_cast<PrintFn>(proc("inf_printf"));
    m_alloc = reinterpret_cast<AllocFn>(proc("malloc"));
    m_free = reinterpret_cast<FreeFn>(proc("free"));
}

void Reporter::Error(const std::string& text) const
{
    // The text goes through "%s" so that a percent sign in it is not read as a format.
    if (m_err)
        m_err(m_context, "%s", text.c_str());
}

void Reporter::Warning(const std::string& text) const
{
    if (m_wrn)
        m_wrn(m_context, "%s", text.c_str());
}

void Reporter::Info(const std::string& text) const
{
    if (m_inf)
        m_inf(m_context, "%s", text.c_str());
}

std::string AvText(const char* what, int code)
{
    return std::string(what) + ": " + FfErrorText(code);
}

} // namespace mcodec
