#pragma once
// Serializable objects and the registry of their classes. A class that is written as an
// object (with a class record) registers its run-time class record at start-up; the
// archive finds it by name when it reads the class record back.
#include <cstdint>
#include <memory>
#include <shared_mutex>
#include <string>
#include <string_view>
#include <unordered_map>
#include <vector>

class CArchive;
class CObject;

// The run-time class record: name and schema as stored in the file, a factory, and the
// base class (null for a root) for kind checks.
struct CRuntimeClass {
    const char* m_name;
    std::uint16_t m_schema;
    std::unique_ptr<CObject> (*m_create)();
    const CRuntimeClass* m_base;

    bool IsDerivedFrom(const CRuntimeClass* base) const;
};

// Base of every serializable object.
class CObject {
public:
    virtual ~CObject() = default;
    virtual const CRuntimeClass* GetRuntimeClass() const = 0;
    virtual void Serialize(CArchive& ar);
    bool IsKindOf(const CRuntimeClass* cls) const;
};

// Factory for a default-constructible class, for use in a CRuntimeClass.
template <class T>
std::unique_ptr<CObject> CreateObjectOf()
{
    return std::make_unique<T>();
}

// The names of the model classes stored in project files. They are part of the file
// format and must stay as they are; all have schema 0.
inline constexpr std::uint16_t kModelClassSchema = 0;
inline constexpr const char* kModelClassNames[] = {
    "CProject", "CAlbumGrp", "CAlbum", "CAlbumItem", "CImage", "CImageSamp",
    "CVideo", "CSlide", "CTextCaption", "CMusicFile", "CStyledString", "CProjMenu",
    "CProjMenuPage", "CProjMenuPageItem", "CBurnInfo", "CImage000", "CCustomizeRandom",
    "CMenuTmpl",
};

class CClassRegistry {
public:
    static CClassRegistry& Instance();

    CClassRegistry(const CClassRegistry&) = delete;
    CClassRegistry& operator=(const CClassRegistry&) = delete;

    // Registers a class record that lives as long as the process (a static). Registering
    // the same record again is harmless; a different record under a registered name, an
    // empty name, a name over 63 characters or a record without a factory is refused.
    bool Register(const CRuntimeClass& cls);
    // The class registered under the exact name, or null.
    const CRuntimeClass* Find(std::string_view name) const;
    // The registered names (any order).
    std::vector<std::string> Names() const;

private:
    CClassRegistry() = default;

    mutable std::shared_mutex m_lock;
    std::unordered_map<std::string, const CRuntimeClass*> m_classes;
};
