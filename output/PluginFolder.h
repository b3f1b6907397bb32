#pragma once
// Plug-in libraries of the program's own folders ("export/", "upload/", "burn/") and the
// texts they hand back.
#include "core/EffectMgr.h"

#include <QString>
#include <QStringList>

#include <cstring>
#include <memory>
#include <vector>

using PluginLibraries = std::vector<std::unique_ptr<CEffectLibrary>>;

// The "*.so" files (never folders) of a folder, sorted by name. An empty or relative
// folder lists nothing: a program folder that is unknown never means the current one.
QStringList ListPluginLibraries(const QString& folder);

// A text that a plug-in writes into a buffer of `size` bytes. The buffer starts zeroed and
// its last byte is zeroed again afterwards, so an unterminated text ends inside it.
template <class Fill>
QString ReadPluginText(int size, Fill&& fill)
{
    std::vector<char> buffer(static_cast<size_t>(size), 0);
    fill(buffer.data(), size);
    buffer.back() = 0;
    return QString::fromUtf8(buffer.data());
}

// A text that a plug-in returns, read up to its terminator or `limit` bytes.
inline QString ReadPluginText(const char* text, int limit)
{
    return text ? QString::fromUtf8(text, static_cast<qsizetype>(::strnlen(text, static_cast<size_t>(limit))))
                : QString();
}

// Loads every library of the folder whose count export gives a positive number and whose
// create export gives at least one object for the indices below it (asked within the bounds
// of CEffectLibrary::AskForObjects). The objects are appended in library and index order,
// the libraries that gave any are kept; all others are freed again.
template <class T>
void LoadPluginObjects(const QString& folder, const char* countExport, const char* createExport,
                       std::vector<T*>& objects, PluginLibraries& libraries)
{
    for (const QString& path : ListPluginLibraries(folder)) {
        std::unique_ptr<CEffectLibrary> library = CEffectLibrary::Open(path);
        if (!library)
            continue;
        const auto count = reinterpret_cast<int (*)()>(library->Symbol(countExport));
        const int n = count ? count() : 0;
        const auto create = reinterpret_cast<T* (*)(int)>(library->Symbol(createExport));
        if (n <= 0 || !create)
            continue;
        const size_t before = objects.size();
        CEffectLibrary::AskForObjects(path, n, [&](int index) {
            T* object = create(index);
            if (object)
                objects.push_back(object);
            return object != nullptr;
        });
        if (objects.size() > before)
            libraries.push_back(std::move(library));
    }
}
