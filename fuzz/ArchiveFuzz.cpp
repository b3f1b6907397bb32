// Project stream reading on arbitrary bytes: the first byte chooses the answer to the
// old-file question, the rest is a file header followed by a script of reads, each
// introduced by one operation byte (objects of two small classes, strings, media paths,
// counts). Every input must end in the archive's exceptions, never a crash.
#include "core/Archive.h"
#include "core/ArchiveFile.h"
#include "core/DialogServices.h"
#include "core/DocHeader.h"
#include "core/MemFile2.h"
#include "core/ProjPath.h"

#include <cstddef>
#include <cstdint>
#include <memory>
#include <vector>

namespace {

// Reads a child of its own class from within its own Serialize, so the input decides how deeply
// nodes nest.
class FuzzNode : public CObject {
public:
    static const CRuntimeClass kClass;
    const CRuntimeClass* GetRuntimeClass() const override { return &kClass; }
    void Serialize(CArchive& ar) override
    {
        name = ar.ReadString();
        value = ar.ReadInt32();
        child = ar.ReadObject(&kClass);
    }
    QString name;
    std::int32_t value = 0;
    std::unique_ptr<CObject> child;
};

// Holds its items by shared pointer, where FuzzNode owns its child alone. A count of zero leaves
// the bag empty.
class FuzzBag : public CObject {
public:
    static const CRuntimeClass kClass;
    const CRuntimeClass* GetRuntimeClass() const override { return &kClass; }
    void Serialize(CArchive& ar) override
    {
        const std::int32_t count = ar.ReadCount(2);
        for (std::int32_t i = 0; i < count; ++i)
            items.push_back(ar.ReadSharedObject(nullptr));
    }
    std::vector<std::shared_ptr<CObject>> items;
};

const CRuntimeClass FuzzNode::kClass{"FuzzNode", 0, &CreateObjectOf<FuzzNode>, nullptr};
const CRuntimeClass FuzzBag::kClass{"FuzzBag", 0, &CreateObjectOf<FuzzBag>, nullptr};

// Answers at once without opening a window, so a run never waits for a user.
class ScriptedDialogs : public IDialogServices {
public:
    // Outlives each input, so it must be set again before the next archive is read.
    int answer = kIdYes;
    int ShowQuestion(const QString&, const QString&, const QString&, const QString&, bool, QWidget*) override
    {
        return answer;
    }
    std::unique_ptr<CSelectSetBase> CreateSelectSet(const QString&, const QString&, QWidget*, bool) override
    {
        return nullptr;
    }
    int RunMissingSearch(CReplaceMap&, QWidget*) override { return kIdCancel; }
};

// Answers the archive from the header; until the header has been read and assigned, the answers
// come from a default one. Missing media go into the same map that replacements are looked up in.
class Document : public IArchiveDocument {
public:
    CDocHeader header;
    CReplaceMap replaceMap;
    double GetLoadingVersion() const override { return header.version; }
    bool IsPackaged() const override { return header.packaged; }
    QString GetSavedFolder() const override { return header.savedFolder; }
    QString GetPackagedPath(const QString& path) override { return path; }
    bool LookupReplacement(const QString& path, QString& replacement) const override
    {
        return replaceMap.Lookup(path, replacement);
    }
    void AddMissingMedia(const QString& path) override { replaceMap.AddMissing(path); }
};

// The static initialiser runs once per process, so the services are set and both classes
// registered a single time. Ownership passes to SetDialogServices; the raw pointer kept here lets
// each input change the answer.
ScriptedDialogs* InstallDialogs()
{
    static ScriptedDialogs* dialogs = [] {
        auto owned = std::make_unique<ScriptedDialogs>();
        ScriptedDialogs* raw = owned.get();
        SetDialogServices(std::move(owned));
        CClassRegistry::Instance().Register(FuzzNode::kClass);
        CClassRegistry::Instance().Register(FuzzBag::kClass);
        return raw;
    }();
    return dialogs;
}

} // namespace

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size)
{
    ScriptedDialogs* dialogs = InstallDialogs();
    if (size < 1)
        return 0;
    // The lowest bit decides: 0x03 answers No, 0x02 answers Yes.
    dialogs->answer = (data[0] & 1) ? kIdNo : kIdYes;
    CMemFile2 file(data + 1, size - 1);
    Document document;
    // Declared after the file and the document it refers to, so it is destroyed before them.
    CArchive ar(file, CArchive::load, &document);
    // Just these two exception types count as a normal end; another type would escape and stop the
    // fuzzer.
    try {
        // Stored before the script runs, so that version, packaging and folder queries answer from
        // this input's header.
        document.header = ReadDocHeader(ar);
        while (ar.BytesLeft() > 0) {
            // Each round uses up at least this byte, so the loop ends. For example, 7 % 6 is 1 and
            // reads a FuzzNode, while 5 and 11 both reach the default case.
            switch (ar.ReadUInt8() % 6) {
            case 0: ar.ReadSharedObject(nullptr); break;
            case 1: ar.ReadObject(&FuzzNode::kClass); break;
            case 2: ar.ReadString(); break;
            case 3: ReadProjPath(ar); break;
            case 4: {
                const std::int32_t count = ar.ReadCount(8);
                for (std::int32_t i = 0; i < count; ++i)
                    ar.ReadDouble();
                break;
            }
            default: CheckLoadingVersion(ar); ar.ReadInt32(); break;
            }
        }
    } catch (const CArchiveException&) {
    } catch (const CMemoryException&) {
    }
    return 0;
}
