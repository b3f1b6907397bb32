// Ini text parsing and the lookups over what it found.
#include "util/IniFile.h"
#include "util/UiText.h"

#include <QByteArray>

#include <cstddef>
#include <cstdint>
#include <cstdlib>

// Parses the input as ini text, aborts unless every listed key and value name looks up to its own
// index, then feeds the same bytes to the string map's parser.
extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size)
{
    CIniFile ini;
    ini.ParseText(reinterpret_cast<const char*>(data), size);
    for (int k = 0; k < ini.GetKeyCount(); ++k) {
        const QString key = ini.GetKeyName(k).value_or(QString());
        // Two keys the lookup treats as equal cannot both return their own index, so a duplicate
        // left by parsing aborts here.
        if (ini.IndexOfKey(key) != k)
            std::abort();
        for (int v = 0; v < ini.GetValueCount(key); ++v) {
            const QString name = ini.GetValueName(k, v).value_or(QString());
            if (ini.IndexOfValue(k, name) != v)
                std::abort();
            ini.GetValue(key, name);
        }
    }
    CDllResourceString::CDllStringMap::FromIniText(QByteArray(reinterpret_cast<const char*>(data), static_cast<qsizetype>(size)));
    return 0;
}
