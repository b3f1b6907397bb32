/*
 * Gives the tests objects to send through an archive and a document whose answers a test can set
 * directly. Each class pairs a runtime record with a Serialize that handles both directions, so
 * the two branches must visit the same fields in the same order. Loading finds a class by the name
 * stored in the stream, which is why RegisterTestClasses has to run before objects are read.
 */
#pragma once
// Small serializable classes for archive tests.
#include "core/Archive.h"

#include <QMap>
#include <QString>
#include <QStringList>

#include <algorithm>

#include <memory>
#include <vector>

// A named value with an optional child node, written as an object.
class TestNode : public CObject {
public:
    static const CRuntimeClass kClass;
    const CRuntimeClass* GetRuntimeClass() const override { return &kClass; }

    QString name;
    std::int32_t value = 0;
    std::unique_ptr<TestNode> child;

    // A null child is stored as an empty reference, so this recursion ends at the first node
    // without one.
    void Serialize(CArchive& ar) override
    {
        if (ar.IsStoring()) {
            ar.WriteString(name);
            ar.WriteInt32(value);
            ar.WriteObject(child.get());
        } else {
            name = ar.ReadString();
            value = ar.ReadInt32();
            // The child has a single owner here, so the archive must hand out a sole pointer.
            // Passing the TestNode record still admits a TestLeaf, whose record names TestNode as
            // its base.
            child = ar.ReadObjectAs<TestNode>(&TestNode::kClass);
        }
    }
};

// A node with one more field.
class TestLeaf : public TestNode {
public:
    static const CRuntimeClass kClass;
    const CRuntimeClass* GetRuntimeClass() const override { return &kClass; }

    double weight = 0.0;

    void Serialize(CArchive& ar) override
    {
        // The base fields go first in both directions; moving this call in one branch only would
        // shift the bytes that follow.
        TestNode::Serialize(ar);
        if (ar.IsStoring())
            ar.WriteDouble(weight);
        else
            weight = ar.ReadDouble();
    }
};

// No body at all.
class TestEmpty : public CObject {
public:
    static const CRuntimeClass kClass;
    const CRuntimeClass* GetRuntimeClass() const override { return &kClass; }
};

// A counted list of shared objects (any class), which may repeat.
class TestBag : public CObject {
public:
    static const CRuntimeClass kClass;
    const CRuntimeClass* GetRuntimeClass() const override { return &kClass; }

    std::vector<std::shared_ptr<CObject>> items;

    void Serialize(CArchive& ar) override
    {
        if (ar.IsStoring()) {
            ar.WriteInt32(static_cast<std::int32_t>(items.size()));
            for (const auto& item : items)
                ar.WriteObject(item.get());
        } else {
            // The argument is the fewest bytes an item can take: a null or a back reference is 2
            // bytes. A count the remaining bytes cannot hold is refused here, before the loop
            // starts adding items.
            const std::int32_t count = ar.ReadCount(2);
            items.clear();
            for (std::int32_t i = 0; i < count; ++i)
                items.push_back(ar.ReadSharedObject(nullptr));
        }
    }
};

// A class registered with schema 1, and one never registered.
class TestSchemaOne : public CObject {
public:
    static const CRuntimeClass kClass;
    const CRuntimeClass* GetRuntimeClass() const override { return &kClass; }
};
class TestUnregistered : public CObject {
public:
    static const CRuntimeClass kClass;
    const CRuntimeClass* GetRuntimeClass() const override { return &kClass; }
};

// These records are inline because several test sources include this header; without it the linker
// would see duplicate definitions.
inline const CRuntimeClass TestNode::kClass{"TestNode", 0, &CreateObjectOf<TestNode>, nullptr};
inline const CRuntimeClass TestLeaf::kClass{"TestLeaf", 0, &CreateObjectOf<TestLeaf>, &TestNode::kClass};
inline const CRuntimeClass TestEmpty::kClass{"TestEmpty", 0, &CreateObjectOf<TestEmpty>, nullptr};
inline const CRuntimeClass TestBag::kClass{"TestBag", 0, &CreateObjectOf<TestBag>, nullptr};
inline const CRuntimeClass TestSchemaOne::kClass{"TestSchemaOne", 1, &CreateObjectOf<TestSchemaOne>, nullptr};
inline const CRuntimeClass TestUnregistered::kClass{"TestUnregistered", 0, &CreateObjectOf<TestUnregistered>,
                                                    nullptr};

// May be called repeatedly, since registering the same record again succeeds. TestUnregistered is
// absent from the list, so its objects can be written but not read back.
inline void RegisterTestClasses()
{
    for (const CRuntimeClass* cls : {&TestNode::kClass, &TestLeaf::kClass, &TestEmpty::kClass, &TestBag::kClass,
                                     &TestSchemaOne::kClass})
        CClassRegistry::Instance().Register(*cls);
}

// A document stand-in for the archive.
class FakeArchiveDocument : public IArchiveDocument {
public:
    double version = kProjectVersion;
    bool packaged = false;
    QString savedFolder;
    QMap<QString, QString> replacements; // upper-case path -> replacement
    QStringList missing;

    double GetLoadingVersion() const override { return version; }
    bool IsPackaged() const override { return packaged; }
    QString GetSavedFolder() const override { return savedFolder; }
    QString GetPackagedPath(const QString& path) override
    {
        // Either separator may come last, so the later one wins. With none, both searches give -1
        // and the whole path is kept from position 0.
        const qsizetype slash = std::max(path.lastIndexOf(QLatin1Char('/')), path.lastIndexOf(QLatin1Char('\\')));
        return QStringLiteral("Z:\\Files\\") + path.mid(slash + 1);
    }
    bool LookupReplacement(const QString& path, QString& replacement) const override
    {
        // Keys must be stored in upper case to be found. An empty value counts as no entry, and
        // then the caller's replacement is left untouched.
        const QString value = replacements.value(path.toUpper());
        if (value.isEmpty())
            return false;
        replacement = value;
        return true;
    }
    void AddMissingMedia(const QString& path) override { missing.append(path); }
};
