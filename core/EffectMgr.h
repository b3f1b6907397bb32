#pragma once
// The effect manager: loads effect libraries (shared libraries exporting GetNumEffects and
// CreateEffect) from a plug-in folder and from files the user chose, lists and finds their
// effects by reference name, and wraps each effect object in a CEffect with its clones.
//
// Reference names: the effect's fixed name, or, for an effect loaded from an explicitly
// chosen library, the library's path, ':' and the fixed name. A library is loaded by path
// only when it lies inside the manager's folder or the program's plug-in folder, or the user
// chose it on this machine (RememberChosenLibrary); a document naming any other library
// never makes the program load it: the effect is then missing.
//
// The manager may be used from several threads at once (a render thread looks effects up
// while the interface lists them): its list and the loading of libraries are under its lock,
// and each prototype's clone chain is under a lock of the prototype. Prototypes stay until the
// manager goes, so the pointers it hands out stay valid. An effect object itself is driven by
// one thread at a time.
#include "Effects/IEffect.h"
#include "core/EffectConf.h"

#include <QString>
#include <QStringList>

#include <atomic>
#include <functional>

#include <map>
#include <memory>
#include <mutex>
#include <set>
#include <vector>

// A loaded shared library, closed when destroyed.
class CEffectLibrary {
public:
    // Null when the library cannot be loaded.
    static std::unique_ptr<CEffectLibrary> Open(const QString& path);
    ~CEffectLibrary();
    CEffectLibrary(const CEffectLibrary&) = delete;
    CEffectLibrary& operator=(const CEffectLibrary&) = delete;

    void* Symbol(const char* name) const;

    // What a library is asked for: at most kMaxObjects indices, and none after
    // kMaxMissesInARow in a row made no object.
    static constexpr int kMaxObjects = 1024;
    static constexpr int kMaxMissesInARow = 32;
    // Calls make(index) for index 0 up to the count the library at path claims, within those
    // bounds; make tells whether the library made an object. A cut is reported in the log.
    static void AskForObjects(const QString& path, int claimed, const std::function<bool(int)>& make);

private:
    explicit CEffectLibrary(void* handle) : m_handle(handle) {}
    void* m_handle;
};

// The program's wrapper of one effect object. A prototype (made by the manager) owns the
// clones made from it, which hang behind it in creation order; users release clones with
// Release (or hold them in an EffectClone), on any thread. Clones still alive go with the
// manager.
class CEffect {
public:
    CEffect(IEffect* object, const CEffectLibrary* module, int index, const QString& sourcePath);
    ~CEffect();
    CEffect(const CEffect&) = delete;
    CEffect& operator=(const CEffect&) = delete;

    int GetKind() const { return m_kind; }
    int GetIndex() const { return m_index; }
    bool IsClone() const { return m_prototype != nullptr; }

    // At most this many records of an effect are used.
    static constexpr int kMaxSettingRecords = 256;

    // Forwarded to the effect object. Operations of another kind do nothing (and give 0 or null).
    // An effect that publishes more records than the limit, or any malformed record, is used
    // without settings (null, count 0), reported once.
    CEffectSetting* GetSettings(int* count);
    int Render(int frame, std::uint8_t* pixels, int stride);
    const EffectBitmap* GetBitmap();
    void SetFrameSize(int width, int height);
    void SetFrameCount(int frames);
    void SetSources(IEffectTranSrc* outgoing, IEffectTranSrc* incoming); // transitions
    void Reset();                                                        // transitions
    void GetPictureRange(int* minimum, int* maximum);                   // multi-picture
    int GetDefaultPictureCount();                                        // multi-picture
    CEffectSetting* GetPictureKeyframes(int pictures, int* count);       // multi-picture

    // The object itself when it is of that kind, else null.
    IEffectTransition* GetTransitionEffect();
    IEffectMulti* GetMultiEffect();
    IEffectText* GetTextEffect();

    // Reference name: "source path:name" or the fixed name alone.
    QString GetName() const;
    // Name to show: "library title:" for an effect from a chosen file, then the translated
    // display name.
    QString GetDisplayName() const;
    QString GetSourcePath() const { return m_sourcePath; }
    void SetSourcePath(const QString& path) { m_sourcePath = path; }

    // A new object from the same library and index, appended to this effect's clone chain;
    // null when it cannot be made.
    CEffect* Clone();
    // On a clone: unlinks it and deletes it. On a prototype: nothing.
    void Release();

    // Puts every record of the effect back to its default, then assigns the stored values
    // whose key names match (through the value rule). Null takes the list the settings store
    // keeps for this effect's reference name.
    void ApplySettings(const CEffectSettingList* stored);

    struct Releaser {
        void operator()(CEffect* effect) const { effect->Release(); }
    };

private:
    QString CallName(void (IEffect::*get)(char*, int)) const;

    IEffect* m_object;
    const CEffectLibrary* m_module;
    int m_index;
    QString m_sourcePath;
    int m_kind;
    // The clone chain: set on clones, which never outlive their prototype.
    CEffect* m_prototype = nullptr;
    // Guarded by the prototype's m_chainLock.
    CEffect* m_next = nullptr;
    CEffect* m_prev = nullptr;
    std::mutex m_chainLock; // used on prototypes
    std::atomic<bool> m_reportedBadSettings{false};
    std::atomic<bool> m_reportedBadLayout{false};
};

using EffectClone = std::unique_ptr<CEffect, CEffect::Releaser>;

class CEffectMgr {
public:
    // Loads the libraries of the folder, or of the program's plug-in folder when empty.
    explicit CEffectMgr(const QString& folder = QString());
    ~CEffectMgr();
    CEffectMgr(const CEffectMgr&) = delete;
    CEffectMgr& operator=(const CEffectMgr&) = delete;

    QString GetFolder() const { return m_folder; }

    // Loads the effects of one library whose kind matches (every kind when below 0), with
    // the path as their source path. Returns how many effects of that library and kind the
    // manager holds; 0 when the library is not allowed, cannot be loaded or has none. A
    // library is loaded once per manager: later calls find what the first one took.
    int LoadEffectFile(const QString& path, int kind);
    // For a library the user picked: remembers it as chosen on this machine, then loads it.
    int LoadChosenEffectFile(const QString& path, int kind);
    // Remembers a library the user chose (setting "PluginChosen"); false when it does not
    // exist or cannot be remembered.
    static bool RememberChosenLibrary(const QString& path);
    // True when a library at that path may be loaded.
    bool IsLibraryAllowed(const QString& path) const;

    CEffect* GetEffectByKind(int kind, int n) const;
    CEffect* GetFirstEffect(int kind) const { return GetEffectByKind(kind, 0); }
    // With includeFiles false only effects of the plug-in folder count.
    int GetEffectCount(int kind, bool includeFiles) const;
    void GetNames(int kind, QStringList& names, bool includeFiles) const;
    // Number of prototypes of every kind.
    int GetSize() const;

    // The first effect of that kind whose reference name matches without regard to case;
    // with load set, a "path:name" not found is looked up in that library (newest first).
    CEffect* FindEffect(int kind, const QString& name, bool load);
    // Replaces the library path of a "path:name" reference name; false (name unchanged)
    // when it has no ':'.
    static bool ReplaceLibraryPath(QString& name, const QString& newPath);

    // The settings store's operations.
    std::shared_ptr<const CEffectSettingList> GetCustomSettings(const QString& name) const;
    bool SetCustomSettings(const QString& name, const CEffectSetting* records, int count);
    // Reference names of every transition in load order, less the excluded ones.
    void GetTransitionNames(QStringList& names) const;
    bool ExcludeEffect(const QString& name);
    bool ClearExcluded();

private:
    // Callers hold m_lock.
    void LoadFolder();
    int LoadEffectFileLocked(const QString& path, int kind);
    // Loads one library's effects into list; null (library freed) when none was made.
    static std::unique_ptr<CEffectLibrary> LoadLibrary(const QString& path,
                                                       std::vector<std::unique_ptr<CEffect>>& list);
    CEffect* LoadAndFind(const QString& name, int kind);
    int CountFrom(const QString& path, int kind) const;

    QString m_folder; // fixed at construction
    mutable std::mutex m_lock;
    std::vector<std::unique_ptr<CEffect>> m_effects;
    std::vector<std::unique_ptr<CEffectLibrary>> m_modules;
    bool m_loaded = false;
    // Libraries already loaded by path, with the kinds taken from them (-1: all).
    std::map<QString, std::set<int>> m_files;
};
