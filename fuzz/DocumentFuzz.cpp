// The document's reader on arbitrary bytes: a project stream from outside must end in a
// null document (the archive's exceptions), never a crash, a hang or a huge allocation.
#include "core/MainDoc.h"

#include <cstddef>
#include <cstdint>

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size)
{
    // No dialogs are installed: old files are opened and no album is chosen.
    std::unique_ptr<CMainDoc> document = CMainDoc::LoadDocumentFromMemory(data, size);
    return 0;
}
