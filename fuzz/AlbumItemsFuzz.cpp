// The album-items block that paste reads from the clipboard (any process may have put it
// there): the slides are read whole, inserted into an album as paste inserts them, and
// copied again. A block that reads gives slides that copy and read back alike.
#include "app/SlideClipboard.h"
#include "core/Album.h"
#include "core/Slide.h"

#include <QByteArray>
#include <QStringList>

#include <cstdint>
#include <cstdlib>
#include <memory>
#include <vector>

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size)
{
    const QByteArray block(reinterpret_cast<const char*>(data), static_cast<qsizetype>(size));
    std::vector<std::unique_ptr<CSlide>> slides;
    if (!ReadAlbumItems(block, slides)) {
        if (!slides.empty())
            std::abort();
        return 0;
    }
    CAlbum album;
    std::vector<CSlide*> pasted;
    for (const auto& slide : slides) {
        slide->GetFilePath();
        slide->GetTotalDuration();
        if (CSlide* added = album.AddSlide(*slide))
            pasted.push_back(added);
    }
    QStringList paths;
    album.ListPaths(paths);

    // Copied again, the pasted slides read back as they are.
    if (pasted.empty())
        return 0;
    const QByteArray again = WriteAlbumItems(pasted);
    std::vector<std::unique_ptr<CSlide>> reread;
    if (!ReadAlbumItems(again, reread) || reread.size() != pasted.size())
        std::abort();
    for (size_t i = 0; i < pasted.size(); ++i)
        if (reread[i]->GetFilePath() != pasted[i]->GetFilePath())
            std::abort();
    return 0;
}
