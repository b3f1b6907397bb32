// Exporter libraries for the manager's tests. Variants:
// TEST_EXPORTER_GAPPED: three indices, the middle one making no object, one name unterminated;
// TEST_EXPORTER_ALL_NULL: two indices, no objects; TEST_EXPORTER_NO_CREATE: lacks
// CreateExporter; TEST_EXPORTER_TWELVE: twelve exporters; TEST_EXPORTER_CLAIMS_MANY: claims
// two billion, makes one (index 0) and counts the calls; TEST_EXPORTER_LYING: one exporter
// claiming two billion formats, with an option record that has no key name. Each exporter
// reports its release
// through the hook the test installs with SetReleaseHook.
#include "output/Exporter.h"

#include <cstdio>
#include <cstring>

namespace {

void (*g_releaseHook)(const char*) = nullptr;

// An engine that reports the option values it was made with as its error text.
class CValuesEngine final : public IEncodeEngine {
public:
    CValuesEngine(int list, int range, const char* title)
    {
        std::snprintf(m_text, sizeof m_text, "list=%d range=%d title=%s", list, range, title ? title : "");
    }
    int Encode(IVideoSrc*, IAudioSrc*, ISubpicSrc*, const char*, IProgress*) override { return kEncodeFailed; }
    const char* GetErrorText() override { return m_text; }

private:
    char m_text[128];
};

class CTestExporter final : public IExporter {
public:
    CTestExporter(const char* name, bool unterminated, bool lying = false)
        : m_unterminated(unterminated), m_lying(lying)
    {
        std::snprintf(m_name, sizeof m_name, "%s", name);
        m_options[0].SetNames("Quality", "quality");
        m_options[0].SetOptions({"Low", "High"}, 0);
        m_options[1].SetNames("Bit rate", lying ? "" : "rate");
        m_options[1].SetRange(10, 50, 20);
    }
    void Release() override
    {
        if (g_releaseHook)
            g_releaseHook(m_name);
        delete this;
    }
    void GetName(char* buffer, int size) override
    {
        if (m_unterminated)
            std::memset(buffer, 'N', static_cast<size_t>(size));
        else
            std::snprintf(buffer, static_cast<size_t>(size), "%s", m_name);
    }
    int GetFormatCount() override { return m_lying ? 2000000000 : 1; }
    void GetFormatDescription(int, char* buffer, int size) override
    {
        std::snprintf(buffer, static_cast<size_t>(size), "Test movie");
    }
    void GetFormatExtension(int, char* buffer, int size) override
    {
        std::snprintf(buffer, static_cast<size_t>(size), "tst");
    }
    CEffectSetting* GetOptions(int* count) override
    {
        *count = 2;
        return m_options;
    }
    int GetResolutionWarning() override { return 1; }
    IEncodeEngine* CreateEngine(IVideoSrc*, IAudioSrc*, const char*, const char* title) override
    {
        return new CValuesEngine(m_options[0].m_value, m_options[1].m_value, title);
    }

private:
    char m_name[32];
    bool m_unterminated;
    bool m_lying;
    CEffectSetting m_options[2];
};

} // namespace

QUILLARY_EXPORTER_EXPORT void SetReleaseHook(void (*hook)(const char*))
{
    g_releaseHook = hook;
}

#if defined(TEST_EXPORTER_ALL_NULL)
QUILLARY_EXPORTER_EXPORT int GetNumExporters()
{
    return 2;
}
QUILLARY_EXPORTER_EXPORT IExporter* CreateExporter(int)
{
    return nullptr;
}
#elif defined(TEST_EXPORTER_NO_CREATE)
QUILLARY_EXPORTER_EXPORT int GetNumExporters()
{
    return 1;
}
#elif defined(TEST_EXPORTER_CLAIMS_MANY)
int g_createCalls = 0;
QUILLARY_EXPORTER_EXPORT int TestCreateCalls()
{
    return g_createCalls;
}
QUILLARY_EXPORTER_EXPORT int GetNumExporters()
{
    return 2000000000;
}
QUILLARY_EXPORTER_EXPORT IExporter* CreateExporter(int index)
{
    ++g_createCalls;
    return index == 0 ? new CTestExporter("Only", false) : nullptr;
}
#elif defined(TEST_EXPORTER_LYING)
QUILLARY_EXPORTER_EXPORT int GetNumExporters()
{
    return 1;
}
QUILLARY_EXPORTER_EXPORT IExporter* CreateExporter(int)
{
    return new CTestExporter("Liar", false, true);
}
#elif defined(TEST_EXPORTER_TWELVE)
QUILLARY_EXPORTER_EXPORT int GetNumExporters()
{
    return 12;
}
QUILLARY_EXPORTER_EXPORT IExporter* CreateExporter(int index)
{
    char name[16];
    std::snprintf(name, sizeof name, "E%02d", index);
    return new CTestExporter(name, false);
}
#else
QUILLARY_EXPORTER_EXPORT int GetNumExporters()
{
    return 3;
}
QUILLARY_EXPORTER_EXPORT IExporter* CreateExporter(int index)
{
    switch (index) {
    case 0: return new CTestExporter("Alpha", false);
    case 2: return new CTestExporter("Gamma", true);
    default: return nullptr;
    }
}
#endif
