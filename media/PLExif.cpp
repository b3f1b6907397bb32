/*
 * Turns an APP1 payload into a map from prefixed short tag names to display text. ReadData empties
 * the map, lets libexif parse the block and walks two of its directories; for each entry NameOf
 * forms the key and ValueText the value. GetTag and GetOrientation look only at that map, so they
 * report nothing until ReadData has filled it.
 */
#include "media/PLExif.h"

#include <libexif/exif-data.h>
#include <libexif/exif-utils.h>

#include <QStringList>

#include <algorithm>
#include <cstring>
#include <memory>

namespace {

// Drops the reference that exif_data_new hands out, so an early return in ReadData frees the
// parsed tree too.
struct ExifDataDeleter {
    void operator()(ExifData* d) const { exif_data_unref(d); }
};

struct ShortName {
    ExifTag tag;
    const char* name;
};

constexpr ShortName kMainNames[] = {
    {EXIF_TAG_IMAGE_DESCRIPTION, "Desc"}, {EXIF_TAG_MAKE, "Make"},         {EXIF_TAG_MODEL, "Model"},
    {EXIF_TAG_ORIENTATION, "Orient"},     {EXIF_TAG_X_RESOLUTION, "XRes"}, {EXIF_TAG_Y_RESOLUTION, "YRes"},
    {EXIF_TAG_RESOLUTION_UNIT, "ResUnit"}, {EXIF_TAG_SOFTWARE, "Software"}, {EXIF_TAG_DATE_TIME, "ModTime"},
    {EXIF_TAG_ARTIST, "Artist"},          {EXIF_TAG_COPYRIGHT, "Copyright"},
};

constexpr ShortName kSubNames[] = {
    {EXIF_TAG_EXPOSURE_TIME, "ExpTime"},        {EXIF_TAG_FNUMBER, "FNumber"},
    {EXIF_TAG_ISO_SPEED_RATINGS, "ISO"},        {EXIF_TAG_DATE_TIME_ORIGINAL, "OrigTime"},
    {EXIF_TAG_DATE_TIME_DIGITIZED, "DigTime"},  {EXIF_TAG_EXPOSURE_BIAS_VALUE, "ExpBias"},
    {EXIF_TAG_METERING_MODE, "Metering"},       {EXIF_TAG_FLASH, "Flash"},
    {EXIF_TAG_FOCAL_LENGTH, "FocalLen"},        {EXIF_TAG_USER_COMMENT, "Comment"},
    {EXIF_TAG_PIXEL_X_DIMENSION, "Width"},      {EXIF_TAG_PIXEL_Y_DIMENSION, "Height"},
    {EXIF_TAG_WHITE_BALANCE, "WhiteBal"},
};

template <size_t N>
QString NameOf(const ShortName (&table)[N], ExifTag tag, ExifIfd ifd)
{
    // The table wins over libexif's own name, which keeps the keys callers ask for fixed. A tag
    // neither knows gets four padded hex digits, such as 0x0001.
    for (const auto& entry : table)
        if (entry.tag == tag)
            return QString::fromLatin1(entry.name);
    const char* name = exif_tag_get_name_in_ifd(tag, ifd);
    return name ? QString::fromLatin1(name) : QStringLiteral("0x%1").arg(unsigned(tag), 4, 16, QLatin1Char('0'));
}

QString ValueText(const ExifEntry* e, ExifByteOrder order)
{
    if (!e->data || e->size == 0)
        return QString();
    const size_t unit = exif_format_get_size(e->format);
    if (e->format == EXIF_FORMAT_ASCII) {
        // The terminating zero may be missing, so the scan is bounded by the entry's size as well.
        size_t len = 0;
        while (len < e->size && e->data[len])
            ++len;
        return QString::fromUtf8(reinterpret_cast<const char*>(e->data), qsizetype(len)).trimmed();
    }
    // libexif gives size 0 for a format it doesn't know; returning here avoids dividing by it
    // below.
    if (unit == 0)
        return QString();
    // The component count is limited to the whole values the data holds: 20 bytes of 8-byte
    // rationals give at most 2.
    const size_t count = std::min<size_t>(e->components, e->size / unit);
    QStringList parts;
    // Longer arrays are cut after 16 values.
    for (size_t i = 0; i < count && i < 16; ++i) {
        const unsigned char* p = e->data + i * unit;
        switch (e->format) {
        case EXIF_FORMAT_BYTE: parts << QString::number(*p); break;
        case EXIF_FORMAT_SBYTE: parts << QString::number(int(int8_t(*p))); break;
        // Multi-byte values still lie in the byte order of the block, hence the order argument.
        case EXIF_FORMAT_SHORT: parts << QString::number(exif_get_short(p, order)); break;
        case EXIF_FORMAT_SSHORT: parts << QString::number(exif_get_sshort(p, order)); break;
        case EXIF_FORMAT_LONG: parts << QString::number(exif_get_long(p, order)); break;
        case EXIF_FORMAT_SLONG: parts << QString::number(exif_get_slong(p, order)); break;
        case EXIF_FORMAT_RATIONAL: {
            const ExifRational r = exif_get_rational(p, order);
            // The fraction stays text and unreduced, as in "10/600", so a zero denominator does no
            // harm.
            parts << QStringLiteral("%1/%2").arg(r.numerator).arg(r.denominator);
            break;
        }
        case EXIF_FORMAT_SRATIONAL: {
            const ExifSRational r = exif_get_srational(p, order);
            parts << QStringLiteral("%1/%2").arg(r.numerator).arg(r.denominator);
            break;
        }
        // Other formats, such as undefined or floating point, yield empty text, and ReadData then
        // leaves the tag out.
        default: return QString();
        }
    }
    return parts.join(QLatin1Char(' '));
}

} // namespace

bool PLExif::ReadData(const uint8_t* data, size_t size)
{
    m_tags.clear();
    static const uint8_t kHeader[] = {'E', 'x', 'i', 'f', 0, 0};
    if (!data || size <= sizeof(kHeader) || std::memcmp(data, kHeader, sizeof(kHeader)) != 0)
        return false;
    std::unique_ptr<ExifData, ExifDataDeleter> ed(exif_data_new());
    if (!ed)
        return false;
    // Has to precede loading, because with this option set libexif alters entries to fit the
    // specification while it loads.
    exif_data_unset_option(ed.get(), EXIF_DATA_OPTION_FOLLOW_SPECIFICATION);
    exif_data_load_data(ed.get(), data, unsigned(size));
    // Known only after loading, since the TIFF header states it.
    const ExifByteOrder order = exif_data_get_byte_order(ed.get());
    const struct {
        ExifIfd ifd;
        const char* prefix;
    } dirs[] = {{EXIF_IFD_0, "Main."}, {EXIF_IFD_EXIF, "Sub."}};
    for (const auto& dir : dirs) {
        const ExifContent* content = ed->ifd[dir.ifd];
        if (!content)
            continue;
        for (unsigned i = 0; i < content->count; ++i) {
            const ExifEntry* e = content->entries[i];
            if (!e)
                continue;
            const QString name = dir.ifd == EXIF_IFD_0 ? NameOf(kMainNames, e->tag, dir.ifd)
                                                       : NameOf(kSubNames, e->tag, dir.ifd);
            const QString value = ValueText(e, order);
            // Entries without text are skipped, and a repeated tag keeps its last non-empty value.
            if (!value.isEmpty())
                m_tags[QString::fromLatin1(dir.prefix) + name] = value;
        }
    }
    return !m_tags.empty();
}

QString PLExif::GetTag(const QString& name) const
{
    const auto it = m_tags.find(name);
    return it == m_tags.end() ? QString() : it->second;
}

int PLExif::GetOrientation() const
{
    bool ok = false;
    // Only the first of several values counts: "6 1" gives 6, while "9" or an absent tag gives 0.
    const int v = GetTag(QStringLiteral("Main.Orient")).section(QLatin1Char(' '), 0, 0).toInt(&ok);
    return ok && v >= 1 && v <= 8 ? v : 0;
}
