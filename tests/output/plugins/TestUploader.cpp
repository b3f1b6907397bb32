// Uploader libraries for the tests. TEST_UPLOADER_FIRST offers "PhotoShare" and "ClipHost",
// TEST_UPLOADER_SECOND another "PhotoShare" and one with an unterminated name,
// TEST_UPLOADER_NO_CREATE lacks CreateUploader. The objects are static: the program never
// releases uploaders.
//
// Upload answers by user name: "cancel" gives 1, "fail" 2 with an error text, "quiet" 2
// without one, "hang" sleeps for 20 seconds without a report (EndHang ends it), "odd" 7,
// "stop" reports progress and gives 1 when the sink says stop; anyone else reports 50 and
// 100 percent and gives 0. The page address is "https://photos.example/v/1" unless the user
// was "script", whose address is "javascript:alert(1)". "PhotoShare" takes any file and
// videos of up to 600 seconds; "ClipHost" files of up to 2000 bytes and videos of up to
// 2 seconds. The last call's arguments are kept
// for GetLastUpload.
#include "output/Uploader.h"

#include <atomic>
#include <chrono>
#include <cstdio>
#include <cstring>
#include <string>
#include <thread>

namespace {

std::string g_last;
int g_calls = 0;
std::atomic<bool> g_hanging{false};
std::atomic<bool> g_release{false};

class CTestUploader final : public IUploader {
public:
    CTestUploader(const char* name, const char* library, bool unterminated)
        : m_name(name), m_library(library), m_unterminated(unterminated)
    {
    }
    void Release() override {}
    void GetName(char* buffer, int size) override
    {
        if (m_unterminated)
            std::memset(buffer, 'U', static_cast<size_t>(size));
        else
            std::snprintf(buffer, static_cast<size_t>(size), "%s", m_name);
    }
    int Upload(const char* file, const char* user, const char* password, IProgress* progress) override
    {
        ++g_calls;
        g_last = std::string(m_library) + "|" + file + "|" + user + "|" + password;
        m_user = user;
        if (m_user == "cancel")
            return 1;
        if (m_user == "fail" || m_user == "quiet")
            return 2;
        if (m_user == "hang") {
            g_hanging = true;
            const auto end = std::chrono::steady_clock::now() + std::chrono::seconds(20);
            while (!g_release && std::chrono::steady_clock::now() < end)
                std::this_thread::sleep_for(std::chrono::milliseconds(10));
            g_hanging = false;
            return 0;
        }
        if (m_user == "odd")
            return 7;
        if (progress && progress->Progress(50) == 0)
            return 1;
        if (progress && progress->Progress(100) == 0)
            return 1;
        return 0;
    }
    void GetErrorText(char* buffer, int size) override
    {
        if (m_user == "quiet")
            std::snprintf(buffer, static_cast<size_t>(size), "%s", " ");
        else
            std::snprintf(buffer, static_cast<size_t>(size), "The service refused %s.", m_user.c_str());
    }
    void GetAddress(int kind, char* buffer, int size) override
    {
        const char* address = kind == kAddressService ? "https://photos.example/"
                              : m_user == "script"    ? "javascript:alert(1)"
                                                      : "https://photos.example/v/1";
        std::snprintf(buffer, static_cast<size_t>(size), "%s", address);
    }
    uint64_t GetMaxFileSize() override { return std::strcmp(m_name, "ClipHost") == 0 ? 2000 : 0; }
    uint64_t GetMaxLength() override { return std::strcmp(m_name, "ClipHost") == 0 ? 2 : 600; }

private:
    const char* m_name;
    const char* m_library;
    bool m_unterminated;
    std::string m_user;
};

#if defined(TEST_UPLOADER_SECOND)
CTestUploader g_uploaders[] = {{"PhotoShare", "second", false}, {"", "second", true}};
#else
CTestUploader g_uploaders[] = {{"PhotoShare", "first", false}, {"ClipHost", "first", false}};
#endif

} // namespace

// The arguments of the last upload as "library|file|user|password", and the number of calls.
QUILLARY_UPLOADER_EXPORT const char* GetLastUpload(int* calls)
{
    *calls = g_calls;
    return g_last.c_str();
}

// Ends a hanging upload and waits until it has left the library.
QUILLARY_UPLOADER_EXPORT void EndHang()
{
    g_release = true;
    while (g_hanging)
        std::this_thread::sleep_for(std::chrono::milliseconds(5));
    g_release = false;
}

QUILLARY_UPLOADER_EXPORT int GetNumUploaders()
{
    return 2;
}

#if !defined(TEST_UPLOADER_NO_CREATE)
QUILLARY_UPLOADER_EXPORT IUploader* CreateUploader(int index)
{
    return index >= 0 && index < 2 ? &g_uploaders[index] : nullptr;
}
#endif
