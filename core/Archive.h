#pragma once
// The archive of project streams: little-endian primitives, length-prefixed strings
// (UTF-8 on writing; reading also takes UTF-16 behind the wide-text marker and
// Windows-1252 for bytes that are not valid UTF-8) and the persistent object protocol
// with class records. A stream from outside is untrusted: every length and count is
// checked against what remains before anything is allocated, and a bad stream ends in a
// CArchiveException.
#include "core/ClassRegistry.h"
#include "util/NumberRange.h"

#include <QByteArray>
#include <QHash>
#include <QString>

#include <cstdint>
#include <exception>
#include <memory>
#include <unordered_map>
#include <vector>

class CArchiveFile;

class CArchiveException : public std::exception {
public:
    enum Cause {
        none = 0,        // silent abort (the user declined)
        genericError = 1, // write failure, nesting too deep
        endOfFile = 3,   // truncated stream, or a length or count beyond its end
        badIndex = 5,    // wrong magic, reference to nothing
        badClass = 6,    // unknown class or an object of the wrong kind
        badSchema = 7,   // schema or version out of range
    };
    explicit CArchiveException(Cause cause) : m_cause(cause) {}
    Cause GetCause() const { return m_cause; }
    const char* what() const noexcept override;

private:
    Cause m_cause;
};

// An object could not be allocated.
class CMemoryException : public std::exception {
public:
    const char* what() const noexcept override { return "out of memory"; }
};

// What the archive needs of the document it reads or writes for (implemented by the
// document; tests use a fake).
class IArchiveDocument {
public:
    virtual ~IArchiveDocument() = default;
    // Version of the file being read (from its header).
    virtual double GetLoadingVersion() const = 0;
    // The stream is (or was) written for a package.
    virtual bool IsPackaged() const = 0;
    // Saving folder read from the header.
    virtual QString GetSavedFolder() const = 0;
    // The path under which a media file is stored in a package.
    virtual QString GetPackagedPath(const QString& path) = 0;
    // Replacement chosen for a missing media path; false when there is none.
    virtual bool LookupReplacement(const QString& path, QString& replacement) const = 0;
    // Records a media path that cannot be opened.
    virtual void AddMissingMedia(const QString& path) = 0;
};

// The version of the current project format.
inline constexpr double kProjectVersion = 18.0;

class CArchive {
public:
    enum Mode { load, store };

    // Objects nested deeper than this fail to read.
    static constexpr int kMaxObjectDepth = 256;

    CArchive(CArchiveFile& file, Mode mode, IArchiveDocument* document = nullptr);
    CArchive(const CArchive&) = delete;
    CArchive& operator=(const CArchive&) = delete;

    bool IsLoading() const { return m_mode == load; }
    bool IsStoring() const { return m_mode == store; }
    CArchiveFile& GetFile() const { return m_file; }
    IArchiveDocument* GetDocument() const { return m_document; }
    void SetDocument(IArchiveDocument* document) { m_document = document; }
    // Bytes left to read.
    std::int64_t BytesLeft() const;

    void WriteUInt8(std::uint8_t value);
    void WriteUInt16(std::uint16_t value);
    void WriteInt32(std::int32_t value);
    void WriteUInt32(std::uint32_t value);
    void WriteUInt64(std::uint64_t value);
    void WriteDouble(double value);
    void WriteRaw(const void* data, std::size_t size);
    // Length prefix, then the text as UTF-8.
    void WriteString(const QString& text);
    // Null, a back reference, or a class record (or class reference) and the body.
    void WriteObject(CObject* object);

    std::uint8_t ReadUInt8();
    std::uint16_t ReadUInt16();
    std::int32_t ReadInt32();
    std::uint32_t ReadUInt32();
    std::uint64_t ReadUInt64();
    double ReadDouble();
    // A number the range holds (finite and inside it), else the fallback; a value replaced
    // is reported (see ReportReplacedValue).
    double ReadDoubleIn(const ValueRange& range, double fallback);
    // Exactly size bytes, else endOfFile.
    void ReadRaw(void* data, std::size_t size);
    QString ReadString();
    // An int32 item count; endOfFile when negative or when that many items of at least
    // minItemBytes each cannot fit in the rest of the stream.
    std::int32_t ReadCount(std::int64_t minItemBytes);

    // A new object (owned by the caller) or null. The object must be of the expected
    // class or derived from it (badClass). A reference to an object read before fails
    // with badIndex: one object cannot have two owners.
    std::unique_ptr<CObject> ReadObject(const CRuntimeClass* expected);
    template <class T>
    std::unique_ptr<T> ReadObjectAs(const CRuntimeClass* expected)
    {
        std::unique_ptr<CObject> object = ReadObject(expected);
        if (object && !dynamic_cast<T*>(object.get()))
            throw CArchiveException(CArchiveException::badClass);
        return std::unique_ptr<T>(static_cast<T*>(object.release()));
    }
    // As ReadObject, for streams that refer to one object more than once: a back
    // reference gives the object read before.
    std::shared_ptr<CObject> ReadSharedObject(const CRuntimeClass* expected);

    // Writes what is buffered in the file.
    void Flush();

    // Whether a media file opens; the file system is asked once per path and archive (a
    // read takes each file as it found it first).
    bool CanOpenMedia(const QString& path);

    // A value read was out of its range and was replaced: the first one of a stream is
    // written to the log.
    void ReportReplacedValue();

private:
    struct LoadEntry {
        const CRuntimeClass* cls = nullptr;   // the class, or the object's class
        bool isClass = false;
        bool readable = false;                // a finished object that may be referenced
        std::shared_ptr<CObject> shared;      // set for shared reads
    };
    enum class Ownership { unique, shared };

    void Need(std::int64_t bytes) const;
    void WriteClassOf(const CRuntimeClass* cls);
    const CRuntimeClass* ReadClassRecord(std::uint16_t tag, std::uint32_t objectTag);
    std::shared_ptr<CObject> ReadObjectImpl(const CRuntimeClass* expected, Ownership ownership,
                                            std::unique_ptr<CObject>* owned);
    std::uint32_t NextStoreIndex();

    CArchiveFile& m_file;
    Mode m_mode;
    IArchiveDocument* m_document;
    std::unordered_map<const void*, std::uint32_t> m_storeMap;
    std::uint32_t m_storeCount = 1;
    std::vector<LoadEntry> m_loadMap;
    int m_depth = 0;
    QHash<QString, bool> m_openable;
    bool m_replacedReported = false;
};

// The version of the stream being read: the document's header version, or the current
// version for a stream without a document (clipboard data).
double GetLoadingVersion(const CArchive& ar);
// Fails with badSchema unless 0 < loading version <= current version.
void CheckLoadingVersion(const CArchive& ar);

// Legacy 8-bit text: valid UTF-8 as such, anything else as Windows-1252.
QString DecodeLegacyText(const QByteArray& bytes);

// The object's bytes as the project file stores it: two of them compare equal when an edit
// changed nothing that is saved.
QByteArray StoredBytes(CObject& object);
