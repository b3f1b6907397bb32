/*
 * Maps class names stored in files to static class records, and answers kind checks by following
 * the records' base pointers. Registration takes the lock exclusively, while lookups share it.
 */
#include "core/ClassRegistry.h"

#include <cstring>
#include <mutex>

bool CRuntimeClass::IsDerivedFrom(const CRuntimeClass* base) const
{
    for (const CRuntimeClass* cls = this; cls; cls = cls->m_base) {
        if (cls == base)
            return true;
    }
    return false;
}

void CObject::Serialize(CArchive&)
{
}

bool CObject::IsKindOf(const CRuntimeClass* cls) const
{
    const CRuntimeClass* own = GetRuntimeClass();
    return own && own->IsDerivedFrom(cls);
}

CClassRegistry& CClassRegistry::Instance()
{
    // Created at the first call, so static initialisers in other files can register whatever order
    // they run in.
    static CClassRegistry registry;
    return registry;
}

bool CClassRegistry::Register(const CRuntimeClass& cls)
{
    if (!cls.m_name || !cls.m_create)
        return false;
    const std::size_t length = std::strlen(cls.m_name);
    if (length == 0 || length > 63)
        return false;
    std::unique_lock lock(m_lock);
    // emplace leaves an existing entry alone, so the first record under a name wins. Comparing
    // addresses lets the same record register again.
    auto [it, inserted] = m_classes.emplace(std::string(cls.m_name, length), &cls);
    return inserted || it->second == &cls;
}

const CRuntimeClass* CClassRegistry::Find(std::string_view name) const
{
    std::shared_lock lock(m_lock);
    const auto it = m_classes.find(std::string(name));
    return it == m_classes.end() ? nullptr : it->second;
}

std::vector<std::string> CClassRegistry::Names() const
{
    std::shared_lock lock(m_lock);
    std::vector<std::string> names;
    names.reserve(m_classes.size());
    for (const auto& [name, cls] : m_classes)
        names.push_back(name);
    return names;
}
