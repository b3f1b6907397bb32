// Burn-driver libraries for the list's tests. TEST_BURN_BOTH exports both functions,
// TEST_BURN_NAME_ONLY only GetDriverName, TEST_BURN_LONG_NAME both with a name of 300
// bytes and no terminator.
#include <cstring>

#define BURN_EXPORT extern "C" __attribute__((visibility("default")))

#if defined(TEST_BURN_LONG_NAME)
namespace {
struct LongName {
    LongName() { std::memset(text, 'B', sizeof text); }
    char text[300];
} g_name;
} // namespace
BURN_EXPORT const char* GetDriverName()
{
    return g_name.text;
}
#else
BURN_EXPORT const char* GetDriverName()
{
    return "Test Burner";
}
#endif

#if !defined(TEST_BURN_NAME_ONLY)
BURN_EXPORT void* BurnCreate()
{
    return nullptr;
}
#endif
