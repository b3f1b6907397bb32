/*
 * Turns values, strings and object trees into the bytes of a project stream and back. The typed
 * reads and writes all end in ReadRaw or WriteRaw, where a short or failed transfer becomes an
 * exception. An object is a tag, perhaps a class record, then a body that its own Serialize
 * handles by calling back into the archive, so nested objects recurse. Classes and objects share
 * one series of numbers from 1, which writer and reader count separately. The steps of WriteObject
 * and ReadObjectImpl must therefore stay in the same order, or later references point at the wrong
 * entry.
 */
#include "core/Archive.h"

#include "core/ArchiveFile.h"
#include "util/PathUtil.h"

#include <QStringDecoder>
#include <QtEndian>

#include <bit>
#include <cstring>
#include <new>

namespace {

// A 16-bit tag below 0x7FFF is an object number, and with the top bit set a class number: 0x8001
// is class 1. Larger numbers follow kBigObjectTag as 32 bits, where kBigClassTag marks a class.
constexpr std::uint16_t kNullTag = 0x0000;
constexpr std::uint16_t kBigObjectTag = 0x7FFF;
constexpr std::uint16_t kClassTag = 0x8000;
constexpr std::uint16_t kNewClassTag = 0xFFFF;
constexpr std::uint32_t kBigClassTag = 0x80000000u;
// Keeps each number clear of the kBigClassTag bit.
constexpr std::uint32_t kMaxMapCount = 0x3FFFFFFEu;
constexpr std::size_t kMaxClassNameLength = 63;

// Windows-1252 code points of 0x80-0x9F; the five unassigned bytes stay C1 controls.
constexpr char16_t kCp1252High[32] = {
    0x20AC, 0x0081, 0x201A, 0x0192, 0x201E, 0x2026, 0x2020, 0x2021,
    0x02C6, 0x2030, 0x0160, 0x2039, 0x0152, 0x008D, 0x017D, 0x008F,
    0x0090, 0x2018, 0x2019, 0x201C, 0x201D, 0x2022, 0x2013, 0x2014,
    0x02DC, 0x2122, 0x0161, 0x203A, 0x0153, 0x009D, 0x017E, 0x0178,
};

[[noreturn]] void Fail(CArchiveException::Cause cause)
{
    throw CArchiveException(cause);
}

// Counts the object nesting of one archive.
class DepthGuard {
public:
    explicit DepthGuard(int& depth) : m_depth(depth)
    {
        if (++m_depth > CArchive::kMaxObjectDepth) {
            // The destructor does not run when a constructor throws, so the count is taken back
            // here.
            --m_depth;
            Fail(CArchiveException::genericError);
        }
    }
    ~DepthGuard() { --m_depth; }
    DepthGuard(const DepthGuard&) = delete;
    DepthGuard& operator=(const DepthGuard&) = delete;

private:
    int& m_depth;
};

} // namespace

const char* CArchiveException::what() const noexcept
{
    switch (m_cause) {
    case none: return "archive: aborted";
    case genericError: return "archive: error";
    case endOfFile: return "archive: unexpected end of file";
    case badIndex: return "archive: bad index";
    case badClass: return "archive: bad class";
    case badSchema: return "archive: bad schema";
    }
    return "archive: error";
}

// Bytes are tried as UTF-8 first, because Windows-1252 text with accented letters is rarely valid
// UTF-8 while the fallback accepts any byte.
QString DecodeLegacyText(const QByteArray& bytes)
{
    // Stateless makes a sequence cut off at the end count as an error, and ConvertInitialBom keeps
    // a leading byte order mark as a character instead of dropping it.
    QStringDecoder utf8(QStringConverter::Utf8, QStringConverter::Flag::ConvertInitialBom | QStringConverter::Flag::Stateless);
    QString text = utf8.decode(bytes);
    if (!utf8.hasError())
        return text;
    // The fallback gives one character per byte. Only 0x80-0x9F need the table: 0x80 becomes
    // U+20AC, while 0xE9 is U+00E9 as it stands.
    text.resize(bytes.size());
    QChar* out = text.data();
    for (qsizetype i = 0; i < bytes.size(); ++i) {
        const auto byte = static_cast<unsigned char>(bytes[i]);
        out[i] = QChar(byte >= 0x80 && byte < 0xA0 ? kCp1252High[byte - 0x80] : char16_t(byte));
    }
    return text;
}

CArchive::CArchive(CArchiveFile& file, Mode mode, IArchiveDocument* document)
    : m_file(file)
    , m_mode(mode)
    , m_document(document)
{
    // The writer's count starts at 1, so this filler keeps positions in the load map equal to the
    // stored numbers.
    m_loadMap.emplace_back(); // index 0: no object
}

std::int64_t CArchive::BytesLeft() const
{
    return m_file.BytesLeft();
}

void CArchive::Need(std::int64_t bytes) const
{
    // A size too large for int64 arrives here as a negative number and fails too.
    if (bytes < 0 || bytes > m_file.BytesLeft())
        Fail(CArchiveException::endOfFile);
}

void CArchive::WriteRaw(const void* data, std::size_t size)
{
    if (!m_file.Write(data, static_cast<std::int64_t>(size)))
        Fail(CArchiveException::genericError);
}

void CArchive::WriteUInt8(std::uint8_t value)
{
    WriteRaw(&value, 1);
}

void CArchive::WriteUInt16(std::uint16_t value)
{
    const std::uint16_t le = qToLittleEndian(value);
    WriteRaw(&le, sizeof le);
}

void CArchive::WriteInt32(std::int32_t value)
{
    WriteUInt32(static_cast<std::uint32_t>(value));
}

void CArchive::WriteUInt32(std::uint32_t value)
{
    const std::uint32_t le = qToLittleEndian(value);
    WriteRaw(&le, sizeof le);
}

void CArchive::WriteUInt64(std::uint64_t value)
{
    const std::uint64_t le = qToLittleEndian(value);
    WriteRaw(&le, sizeof le);
}

void CArchive::WriteDouble(double value)
{
    // The bit pattern is stored, so a number comes back exactly as it was.
    WriteUInt64(std::bit_cast<std::uint64_t>(value));
}

// The length counts UTF-8 bytes, not characters. It takes one byte up to 254, and each wider form
// is announced by the highest value of the one before: 300 is written as FF 2C 01.
void CArchive::WriteString(const QString& text)
{
    const QByteArray bytes = text.toUtf8();
    const auto length = static_cast<std::uint64_t>(bytes.size());
    if (length < 0xFF) {
        WriteUInt8(static_cast<std::uint8_t>(length));
    } else {
        WriteUInt8(0xFF);
        // The limit is 0xFFFE, not 0xFFFF, because ReadString takes the word 0xFFFE for the
        // wide-text marker. A length of 65534 therefore goes out in the 32-bit form.
        if (length < 0xFFFE) {
            WriteUInt16(static_cast<std::uint16_t>(length));
        } else {
            WriteUInt16(0xFFFF);
            if (length < 0xFFFFFFFFu) {
                WriteUInt32(static_cast<std::uint32_t>(length));
            } else {
                WriteUInt32(0xFFFFFFFFu);
                WriteUInt64(length);
            }
        }
    }
    WriteRaw(bytes.constData(), bytes.size());
}

void CArchive::ReadRaw(void* data, std::size_t size)
{
    Need(static_cast<std::int64_t>(size));
    // The check above asks only what the file says is left; the read itself can still come up
    // short.
    if (m_file.Read(data, static_cast<std::int64_t>(size)) != static_cast<std::int64_t>(size))
        Fail(CArchiveException::endOfFile);
}

std::uint8_t CArchive::ReadUInt8()
{
    std::uint8_t value = 0;
    ReadRaw(&value, 1);
    return value;
}

std::uint16_t CArchive::ReadUInt16()
{
    std::uint16_t value = 0;
    ReadRaw(&value, sizeof value);
    return qFromLittleEndian(value);
}

std::int32_t CArchive::ReadInt32()
{
    return static_cast<std::int32_t>(ReadUInt32());
}

std::uint32_t CArchive::ReadUInt32()
{
    std::uint32_t value = 0;
    ReadRaw(&value, sizeof value);
    return qFromLittleEndian(value);
}

std::uint64_t CArchive::ReadUInt64()
{
    std::uint64_t value = 0;
    ReadRaw(&value, sizeof value);
    return qFromLittleEndian(value);
}

double CArchive::ReadDouble()
{
    return std::bit_cast<double>(ReadUInt64());
}

double CArchive::ReadDoubleIn(const ValueRange& range, double fallback)
{
    // The eight bytes are consumed either way, so the values after a replaced one are still read
    // from their right places.
    const double value = ReadDouble();
    if (range.Contains(value))
        return value;
    ReportReplacedValue();
    return fallback;
}

void CArchive::ReportReplacedValue()
{
    if (m_replacedReported)
        return;
    m_replacedReported = true;
    const QString path = m_file.GetFilePath();
    qWarning("%s: a value out of its range was replaced by its default.",
             qUtf8Printable(path.isEmpty() ? QStringLiteral("Project data") : path));
}

// Undoes the prefix of WriteString and also takes wide text, whose length counts 16-bit units: FF
// FE FF 02 48 00 69 00 gives "Hi".
QString CArchive::ReadString()
{
    bool wide = false;
    std::uint64_t length = ReadUInt8();
    if (length == 0xFF) {
        std::uint16_t word = ReadUInt16();
        if (word == 0xFFFE) {
            // Wide-text marker: a complete length prefix follows.
            wide = true;
            length = ReadUInt8();
            if (length == 0xFF)
                word = ReadUInt16();
            else
                word = 0;
        }
        // Behind the marker a second 0xFFFE is an ordinary length, since the marker is looked for
        // only once.
        if (length == 0xFF) {
            length = word;
            if (word == 0xFFFF) {
                const std::uint32_t dword = ReadUInt32();
                length = dword == 0xFFFFFFFFu ? ReadUInt64() : dword;
            }
        }
    }
    const std::uint64_t left = static_cast<std::uint64_t>(BytesLeft());
    // Halving what is left, instead of doubling the length, keeps a huge length from overflowing
    // before it is compared.
    if (length > (wide ? left / 2 : left))
        Fail(CArchiveException::endOfFile);
    if (wide) {
        QByteArray units(static_cast<qsizetype>(length * 2), Qt::Uninitialized);
        ReadRaw(units.data(), static_cast<std::size_t>(units.size()));
        QString text(static_cast<qsizetype>(length), Qt::Uninitialized);
        for (qsizetype i = 0; i < text.size(); ++i)
            text[i] = QChar(qFromLittleEndian<quint16>(units.constData() + 2 * i));
        return text;
    }
    QByteArray bytes(static_cast<qsizetype>(length), Qt::Uninitialized);
    ReadRaw(bytes.data(), static_cast<std::size_t>(bytes.size()));
    return DecodeLegacyText(bytes);
}

std::int32_t CArchive::ReadCount(std::int64_t minItemBytes)
{
    const std::int32_t count = ReadInt32();
    if (count < 0)
        Fail(CArchiveException::endOfFile);
    // Dividing avoids an overflow: with 4000 bytes left and items of at least 8, a count above 500
    // fails. A minItemBytes of 0 turns this check off.
    if (minItemBytes > 0 && count > BytesLeft() / minItemBytes)
        Fail(CArchiveException::endOfFile);
    return count;
}

std::uint32_t CArchive::NextStoreIndex()
{
    if (m_storeCount >= kMaxMapCount)
        Fail(CArchiveException::genericError);
    return m_storeCount++;
}

// Writes the class in full the first time and by number afterwards. The caller has already checked
// the name's length, so it fits the 16-bit field.
void CArchive::WriteClassOf(const CRuntimeClass* cls)
{
    const auto it = m_storeMap.find(cls);
    if (it != m_storeMap.end()) {
        const std::uint32_t index = it->second;
        if (index < kBigObjectTag) {
            WriteUInt16(static_cast<std::uint16_t>(kClassTag | index));
        } else {
            WriteUInt16(kBigObjectTag);
            WriteUInt32(kBigClassTag | index);
        }
        return;
    }
    const std::size_t length = std::strlen(cls->m_name);
    WriteUInt16(kNewClassTag);
    WriteUInt16(cls->m_schema);
    WriteUInt16(static_cast<std::uint16_t>(length));
    WriteRaw(cls->m_name, length);
    m_storeMap.emplace(cls, NextStoreIndex());
}

// Objects are known by address, so one must stay alive while the archive is being written: another
// object at the same address would go out as a reference to it. Writing an object twice gives a
// back reference, which only ReadSharedObject can read.
void CArchive::WriteObject(CObject* object)
{
    if (!object) {
        WriteUInt16(kNullTag);
        return;
    }
    const auto it = m_storeMap.find(object);
    if (it != m_storeMap.end()) {
        const std::uint32_t index = it->second;
        if (index < kBigObjectTag) {
            WriteUInt16(static_cast<std::uint16_t>(index));
        } else {
            WriteUInt16(kBigObjectTag);
            WriteUInt32(index);
        }
        return;
    }
    const CRuntimeClass* cls = object->GetRuntimeClass();
    if (!cls || !cls->m_name || std::strlen(cls->m_name) > kMaxClassNameLength)
        Fail(CArchiveException::badClass);
    WriteClassOf(cls);
    // The object takes its number after its class and before its body. The first object of a
    // stream is 2 behind its class 1, and objects nested in it get higher numbers.
    m_storeMap.emplace(object, NextStoreIndex());
    DepthGuard guard(m_depth);
    object->Serialize(*this);
}

const CRuntimeClass* CArchive::ReadClassRecord(std::uint16_t tag, std::uint32_t objectTag)
{
    if (tag != kNewClassTag) {
        const std::uint32_t index = objectTag & ~kBigClassTag;
        // Number 0 and numbers that belong to objects are refused as well as those not yet given
        // out.
        if (index == 0 || index >= m_loadMap.size() || !m_loadMap[index].isClass)
            Fail(CArchiveException::badIndex);
        return m_loadMap[index].cls;
    }
    const std::uint16_t schema = ReadUInt16();
    const std::uint16_t length = ReadUInt16();
    if (length == 0 || length > kMaxClassNameLength)
        Fail(CArchiveException::badClass);
    // The name has no terminator in the stream or here, so its length goes along to the lookup.
    char name[kMaxClassNameLength];
    ReadRaw(name, length);
    const CRuntimeClass* cls = CClassRegistry::Instance().Find(std::string_view(name, length));
    if (!cls)
        Fail(CArchiveException::badClass);
    // The schema must match exactly; an older one is not converted.
    if (cls->m_schema != schema)
        Fail(CArchiveException::badSchema);
    LoadEntry entry;
    entry.cls = cls;
    entry.isClass = true;
    m_loadMap.push_back(std::move(entry));
    return cls;
}

// A new object goes to owned for a unique read and is returned for a shared one. A null result
// thus means a null object only when the read is shared; for a unique read the caller looks at
// owned.
std::shared_ptr<CObject> CArchive::ReadObjectImpl(const CRuntimeClass* expected, Ownership ownership,
                                                  std::unique_ptr<CObject>* owned)
{
    const std::uint16_t tag = ReadUInt16();
    // Moves the class bit of a short tag to bit 31, so both forms are tested alike: 0x8001 becomes
    // 0x80000001.
    const std::uint32_t objectTag = tag == kBigObjectTag
        ? ReadUInt32()
        : (static_cast<std::uint32_t>(tag & kClassTag) << 16) | (tag & ~kClassTag);

    if (!(objectTag & kBigClassTag)) {
        // A reference to an object read before, or null.
        if (objectTag == 0)
            return nullptr;
        if (objectTag >= m_loadMap.size())
            Fail(CArchiveException::badIndex);
        const LoadEntry& entry = m_loadMap[objectTag];
        // Refuses an object whose body is still being read, so an object cannot refer to itself or
        // to one that encloses it. An object read as unique has no shared pointer and cannot be
        // referred to either.
        if (entry.isClass || !entry.readable || ownership != Ownership::shared || !entry.shared)
            Fail(CArchiveException::badIndex);
        if (expected && !entry.cls->IsDerivedFrom(expected))
            Fail(CArchiveException::badClass);
        return entry.shared;
    }

    const CRuntimeClass* cls = ReadClassRecord(tag, objectTag);
    if (expected && !cls->IsDerivedFrom(expected))
        Fail(CArchiveException::badClass);
    if (m_loadMap.size() >= kMaxMapCount)
        Fail(CArchiveException::badIndex);

    std::unique_ptr<CObject> object;
    try {
        object = cls->m_create();
    } catch (const std::bad_alloc&) {
        throw CMemoryException();
    }
    if (!object)
        throw CMemoryException();

    // The entry is added before the body is read, as the writer numbers it, so that nested objects
    // come after it.
    const std::size_t index = m_loadMap.size();
    LoadEntry entry;
    entry.cls = cls;
    m_loadMap.push_back(std::move(entry));
    {
        DepthGuard guard(m_depth);
        object->Serialize(*this);
    }
    // Reading the body may have grown the map and moved its entries, so this one is found again by
    // its index.
    m_loadMap[index].readable = true;
    if (ownership == Ownership::unique) {
        *owned = std::move(object);
        return nullptr;
    }
    std::shared_ptr<CObject> shared(std::move(object));
    // The map keeps a share too, so the object lives at least as long as the archive.
    m_loadMap[index].shared = shared;
    return shared;
}

std::unique_ptr<CObject> CArchive::ReadObject(const CRuntimeClass* expected)
{
    std::unique_ptr<CObject> owned;
    ReadObjectImpl(expected, Ownership::unique, &owned);
    return owned;
}

std::shared_ptr<CObject> CArchive::ReadSharedObject(const CRuntimeClass* expected)
{
    return ReadObjectImpl(expected, Ownership::shared, nullptr);
}

void CArchive::Flush()
{
    // Does nothing when loading. When storing, a failure to write out buffered data shows up here,
    // so call it before relying on the file.
    if (IsStoring() && !m_file.Flush())
        Fail(CArchiveException::genericError);
}

bool CArchive::CanOpenMedia(const QString& path)
{
    // Failures are remembered as well, so a missing file is looked for only once.
    const auto known = m_openable.constFind(path);
    if (known != m_openable.constEnd())
        return *known;
    const bool openable = CanOpenFile(path);
    m_openable.insert(path, openable);
    return openable;
}

double GetLoadingVersion(const CArchive& ar)
{
    return ar.GetDocument() ? ar.GetDocument()->GetLoadingVersion() : kProjectVersion;
}

void CheckLoadingVersion(const CArchive& ar)
{
    const double version = GetLoadingVersion(ar);
    // Written as a negated condition so that a NaN version fails too.
    if (!(version > 0.0 && version <= kProjectVersion))
        throw CArchiveException(CArchiveException::badSchema);
}

// Only the body is written, without a class record, so the bytes do not tell the object's class.
// There is no document either, so a Serialize that asks for one gets null.
QByteArray StoredBytes(CObject& object)
{
    CMemFile file;
    {
        CArchive ar(file, CArchive::store);
        object.Serialize(ar);
        ar.Flush();
    }
    return file.Data();
}
