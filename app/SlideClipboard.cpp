/*
 * Turns slides into a byte block and back through an in-memory archive: a 32-bit count, then the
 * slide objects. WriteAlbumItems and ReadAlbumItems must agree on this order. Reading works on a
 * private vector, so the caller's slides change only after the entire block has been read.
 */
#include "app/SlideClipboard.h"

#include "core/Archive.h"
#include "core/ArchiveFile.h"
#include "core/Slide.h"

#include <QMimeData>

#include <new>

namespace {

// The least a slide object takes in a block: a class reference and the slide's fields.
constexpr std::int64_t kMinSlideBytes = 8;

} // namespace

QByteArray WriteAlbumItems(const std::vector<CSlide*>& slides)
{
    if (slides.empty())
        return QByteArray();
    CMemFile file(4096);
    CArchive ar(file, CArchive::store);
    ar.WriteInt32(static_cast<std::int32_t>(slides.size()));
    for (CSlide* slide : slides)
        ar.WriteObject(slide);
    // Empties the archive's buffer into the memory file before its bytes are taken; without it the
    // block could lack its end.
    ar.Flush();
    return file.Data();
}

bool ReadAlbumItems(const QByteArray& block, std::vector<std::unique_ptr<CSlide>>& slides)
{
    std::vector<std::unique_ptr<CSlide>> read;
    try {
        CMemFile file(block.constData(), static_cast<std::size_t>(block.size()));
        CArchive ar(file, CArchive::load);
        const std::int32_t count = ar.ReadCount(kMinSlideBytes);
        for (std::int32_t i = 0; i < count; ++i) {
            std::unique_ptr<CSlide> slide;
            ar >> slide;
            // Null objects are left out, so the result can be shorter than the count.
            if (slide)
                read.push_back(std::move(slide));
        }
    } catch (const CArchiveException&) {
        return false;
    } catch (const CMemoryException&) {
        return false;
    } catch (const std::bad_alloc&) {
        return false;
    }
    slides = std::move(read);
    return true;
}

std::unique_ptr<QMimeData> MakeAlbumItemsData(const std::vector<CSlide*>& slides)
{
    auto data = std::make_unique<QMimeData>();
    data->setData(QString::fromLatin1(kAlbumItemsFormat), WriteAlbumItems(slides));
    return data;
}
