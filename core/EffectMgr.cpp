/*
 * Loads effect plug-in libraries, wraps the objects they make, and finds, clones and configures
 * those effects by kind and name. The manager scans its folder once on construction and opens
 * further libraries when asked or when a name carries a library path. Its list holds the
 * prototypes; clones hang in a chain on their prototype and go back through Release. An effect's
 * code lives in its library, so effects must be destroyed before the library is closed. The
 * manager's lock guards its lists, and each prototype has its own lock for its chain.
 */
#include "core/EffectMgr.h"

#include "util/Folders.h"
#include "util/Settings.h"
#include "util/UiText.h"

#include <QDir>
#include <QFileInfo>

#include <algorithm>

#include <dlfcn.h>

namespace {

const QString kChosenKey = QStringLiteral("PluginChosen");

// Paths are native: a '\' from a document written elsewhere becomes '/'.
QString NormalPath(const QString& path)
{
    QString out = path;
    out.replace(QLatin1Char('\\'), QLatin1Char('/'));
    return out;
}

// Resolves links and "..", and gives an empty string for a folder that doesn't exist. The closing
// '/' makes a prefix test stop at a folder boundary: "/p/fx/" doesn't match "/p/fx-old/a.so".
QString CanonicalFolder(const QString& folder)
{
    const QString canonical = QFileInfo(folder).canonicalFilePath();
    return canonical.isEmpty() ? QString() : canonical + QLatin1Char('/');
}

bool KindMatches(int wanted, int kind)
{
    // A negative wanted kind matches every kind.
    return wanted < 0 || wanted == kind;
}

} // namespace

// ---------------------------------------------------------------------------------------

std::unique_ptr<CEffectLibrary> CEffectLibrary::Open(const QString& path)
{
    // RTLD_NOW makes a library with unresolved symbols fail here rather than at a later call;
    // RTLD_LOCAL keeps its symbols from resolving those of libraries loaded later.
    void* handle = ::dlopen(QFile::encodeName(path).constData(), RTLD_NOW | RTLD_LOCAL);
    if (!handle)
        return nullptr;
    return std::unique_ptr<CEffectLibrary>(new CEffectLibrary(handle));
}

CEffectLibrary::~CEffectLibrary()
{
    ::dlclose(m_handle);
}

void* CEffectLibrary::Symbol(const char* name) const
{
    return ::dlsym(m_handle, name);
}

void CEffectLibrary::AskForObjects(const QString& path, int claimed, const std::function<bool(int)>& make)
{
    const int count = std::min(claimed, kMaxObjects);
    if (count < claimed)
        qWarning("Plug-in library %s claims %d objects: only the first %d are asked for", qPrintable(path), claimed,
                 count);
    // Only misses in a row count: a single index without an object is passed over, and the next
    // success starts the count again.
    int misses = 0;
    for (int index = 0; index < count; ++index) {
        if (make(index)) {
            misses = 0;
        } else if (++misses == kMaxMissesInARow) {
            qWarning("Plug-in library %s made no object for %d indices in a row: it is not asked for more",
                     qPrintable(path), misses);
            return;
        }
    }
}

// ---------------------------------------------------------------------------------------

CEffect::CEffect(IEffect* object, const CEffectLibrary* module, int index, const QString& sourcePath)
    : m_object(object), m_module(module), m_index(index), m_sourcePath(sourcePath), m_kind(object->GetKind())
{
}

// The object came from a library, so it goes back through its own Release and is not deleted here.
CEffect::~CEffect()
{
    // A clone skips this block, so deleting one inside the loop doesn't touch the chain or take
    // the lock again.
    if (!m_prototype) {
        // A prototype takes the clones still in its chain with it.
        std::lock_guard<std::mutex> hold(m_chainLock);
        CEffect* clone = m_next;
        while (clone) {
            CEffect* next = clone->m_next;
            delete clone;
            clone = next;
        }
        m_next = nullptr;
    }
    if (IEffectTransition* effect = GetTransitionEffect())
        effect->Release();
    else if (IEffectMulti* effect = GetMultiEffect())
        effect->Release();
    else if (IEffectText* effect = GetTextEffect())
        effect->Release();
    // An object of an unknown kind has no release operation in the contract: it is left alone.
    m_object = nullptr;
}

IEffectTransition* CEffect::GetTransitionEffect()
{
    // The kind is read once at construction and decides the cast, so the object must really be of
    // the class its kind names.
    return m_kind == kEffectTransition ? static_cast<IEffectTransition*>(m_object) : nullptr;
}

IEffectMulti* CEffect::GetMultiEffect()
{
    return m_kind == kEffectMulti ? static_cast<IEffectMulti*>(m_object) : nullptr;
}

IEffectText* CEffect::GetTextEffect()
{
    return m_kind == kEffectText ? static_cast<IEffectText*>(m_object) : nullptr;
}

// Returns the effect's own records, not copies, so changing a value through the pointer changes
// the effect. It is all or nothing: a bad count or one malformed record gives null and a count of
// 0.
CEffectSetting* CEffect::GetSettings(int* count)
{
    int n = 0;
    CEffectSetting* records = m_object->GetSettings(&n);
    if (!records || n < 0 || n > kMaxSettingRecords)
        n = 0;
    for (int i = 0; i < n; ++i) {
        if (!records[i].IsWellFormed()) {
            // Listed without settings: a malformed record is never copied, shown or stored.
            if (!m_reportedBadSettings.exchange(true))
                qWarning("Effect %s publishes a malformed setting record (%d); its settings are not used.",
                         qUtf8Printable(GetName()), i);
            n = 0;
            break;
        }
    }
    if (count)
        *count = n;
    return n > 0 ? records : nullptr;
}

int CEffect::Render(int frame, std::uint8_t* pixels, int stride)
{
    // Other kinds, text effects among them, have no frame to draw here and give -1.
    if (m_kind != kEffectTransition && m_kind != kEffectMulti)
        return -1;
    return m_object->Render(frame, pixels, stride);
}

const EffectBitmap* CEffect::GetBitmap()
{
    return m_kind == kEffectTransition ? m_object->GetBitmap() : nullptr;
}

void CEffect::SetFrameSize(int width, int height)
{
    m_object->SetFrameSize(width, height);
}

void CEffect::SetFrameCount(int frames)
{
    m_object->SetFrameCount(frames);
}

void CEffect::SetSources(IEffectTranSrc* outgoing, IEffectTranSrc* incoming)
{
    if (IEffectTransition* effect = GetTransitionEffect())
        effect->SetSources(outgoing, incoming);
}

void CEffect::Reset()
{
    if (IEffectTransition* effect = GetTransitionEffect())
        effect->Reset();
}

void CEffect::GetPictureRange(int* minimum, int* maximum)
{
    // For other kinds the outputs stay untouched, so the caller must set them beforehand.
    if (IEffectMulti* effect = GetMultiEffect())
        effect->GetPictureRange(minimum, maximum);
}

int CEffect::GetDefaultPictureCount()
{
    IEffectMulti* effect = GetMultiEffect();
    return effect ? effect->GetDefaultPictureCount() : 0;
}

CEffectSetting* CEffect::GetPictureKeyframes(int pictures, int* count)
{
    int n = 0;
    IEffectMulti* effect = GetMultiEffect();
    CEffectSetting* records = effect ? effect->GetPictureKeyframes(pictures, &n) : nullptr;
    if (!records || n < 0 || n > kMaxSettingRecords)
        n = 0;
    for (int i = 0; i < n; ++i) {
        // Only keyframe records are checked here; records of other types pass as they are.
        if (records[i].m_type == CEffectSetting::kKeyframes && !records[i].HasWellFormedKeyframes()) {
            // A layout with a malformed record is not used: the effect draws the pictures.
            if (!m_reportedBadLayout.exchange(true))
                qWarning("Effect %s publishes a malformed picture layout record (%d); its layout is not used.",
                         qUtf8Printable(GetName()), i);
            n = 0;
            break;
        }
    }
    if (count)
        *count = n;
    return n > 0 ? records : nullptr;
}

QString CEffect::CallName(void (IEffect::*get)(char*, int)) const
{
    // The library's text is cut at the buffer's end whatever it wrote.
    char buffer[kEffectNameBuffer] = {};
    (m_object->*get)(buffer, kEffectNameBuffer - 1);
    buffer[kEffectNameBuffer - 1] = '\0';
    return QString::fromUtf8(buffer);
}

// Effects from the plug-in folder have a bare name, those from a separately loaded file
// "path:name", such as "/p/Wipe.so:Fade". Lookup, stored settings and exclusion use this form.
QString CEffect::GetName() const
{
    const QString name = CallName(&IEffect::GetName);
    return m_sourcePath.isEmpty() ? name : m_sourcePath + QLatin1Char(':') + name;
}

QString CEffect::GetDisplayName() const
{
    QString shown;
    if (!m_sourcePath.isEmpty()) {
        // Reduces the path to the file's title: "/p/Wipe.2.so" becomes "Wipe.2". Without a slash
        // the search gives -1, and mid(0) keeps the whole text.
        QString title = m_sourcePath.mid(m_sourcePath.lastIndexOf(QLatin1Char('/')) + 1);
        const int dot = title.lastIndexOf(QLatin1Char('.'));
        if (dot >= 0)
            title.truncate(dot);
        shown = title + QLatin1Char(':');
    }
    return shown + CDllResourceString(CallName(&IEffect::GetDisplayName));
}

// Asks the library for a fresh object with the same index; current setting values are not carried
// over, so call ApplySettings on the clone if they matter. Null when there is no library or it
// makes no object. Return the clone with Release, at the latest before its prototype goes, which
// deletes clones still in its chain.
CEffect* CEffect::Clone()
{
    if (!m_module)
        return nullptr;
    auto create = reinterpret_cast<PFN_CreateEffect>(m_module->Symbol("CreateEffect"));
    if (!create)
        return nullptr;
    IEffect* object = create(m_index);
    if (!object)
        return nullptr;
    // A clone of a clone joins the first prototype's chain, so chains never nest.
    CEffect* prototype = m_prototype ? m_prototype : this;
    auto* clone = new CEffect(object, m_module, m_index, m_sourcePath);
    clone->m_prototype = prototype;
    // Held from the search for the tail to the linking, or two threads could append to the same
    // tail and lose a clone.
    std::lock_guard<std::mutex> hold(prototype->m_chainLock);
    CEffect* last = prototype;
    while (last->m_next)
        last = last->m_next;
    last->m_next = clone;
    clone->m_prev = last;
    return clone;
}

void CEffect::Release()
{
    if (!m_prototype)
        return; // prototypes belong to the manager
    {
        std::lock_guard<std::mutex> hold(m_prototype->m_chainLock);
        // A clone always has a predecessor, since the prototype heads the chain; only the
        // successor may be missing.
        m_prev->m_next = m_next;
        if (m_next)
            m_next->m_prev = m_prev;
        m_prev = nullptr;
        m_next = nullptr;
    }
    // The lock is released by now, so the library's own Release runs outside it.
    delete this;
}

void CEffect::ApplySettings(const CEffectSettingList* stored)
{
    int count = 0;
    CEffectSetting* records = GetSettings(&count);
    if (!records)
        return;
    // Defaults go in first, so parameters absent from the stored list don't keep earlier values.
    // With defaults A=5 and B=7 and a stored B=9, the result is A=5 and B=9.
    for (int i = 0; i < count; ++i)
        records[i].SetValue(records[i].m_default);

    std::shared_ptr<const CEffectSettingList> kept;
    if (!stored) {
        // kept holds the snapshot alive while stored points into it, even if another thread
        // replaces the list meanwhile. An empty list passed by the caller is not null, so it means
        // plain defaults.
        kept = CEffectConf::Get().GetCustomSettings(GetName());
        stored = kept.get();
    }
    if (!stored)
        return;
    for (int i = 0; i < count; ++i) {
        for (const CEffectSetting& setting : *stored) {
            if (setting.KeyName() == records[i].KeyName())
                records[i].SetValue(setting.m_value);
        }
    }
}

// ---------------------------------------------------------------------------------------

CEffectMgr::CEffectMgr(const QString& folder)
{
    m_folder = NormalPath(folder);
    if (m_folder.isEmpty())
        GetProgramFolder(kProgramPlugins, m_folder);
    if (!m_folder.isEmpty() && !m_folder.endsWith(QLatin1Char('/')))
        m_folder += QLatin1Char('/');
    std::lock_guard<std::mutex> hold(m_lock);
    LoadFolder();
}

CEffectMgr::~CEffectMgr()
{
    std::lock_guard<std::mutex> hold(m_lock);
    // Objects go before the libraries that made them.
    m_effects.clear();
    m_modules.clear();
    m_loaded = false;
}

void CEffectMgr::LoadFolder()
{
    if (m_loaded || m_folder.isEmpty())
        return;
    m_loaded = true;
    // Sorting by file name fixes the order of the effects, on which the n-th effect of
    // GetEffectByKind depends.
    const QFileInfoList entries =
        QDir(m_folder).entryInfoList({QStringLiteral("*.so")}, QDir::Files, QDir::Name);
    for (const QFileInfo& entry : entries) {
        if (auto library = LoadLibrary(entry.absoluteFilePath(), m_effects))
            m_modules.push_back(std::move(library));
    }
}

// Appends an effect for each object made and returns the library, which the caller must keep
// longer than those effects. Null means nothing was appended, and the library is closed again.
std::unique_ptr<CEffectLibrary> CEffectMgr::LoadLibrary(const QString& path,
                                                        std::vector<std::unique_ptr<CEffect>>& list)
{
    std::unique_ptr<CEffectLibrary> library = CEffectLibrary::Open(path);
    if (!library)
        return nullptr;
    auto getCount = reinterpret_cast<PFN_GetNumEffects>(library->Symbol("GetNumEffects"));
    if (!getCount)
        return nullptr;
    const int claimed = getCount();
    if (claimed < 1)
        return nullptr;
    auto create = reinterpret_cast<PFN_CreateEffect>(library->Symbol("CreateEffect"));
    if (!create)
        return nullptr;
    const size_t before = list.size();
    CEffectLibrary::AskForObjects(path, claimed, [&](int index) {
        // The library's own index is stored, not the position in the list, so Clone asks for the
        // right object even when some indices made none.
        IEffect* object = create(index);
        if (object)
            list.push_back(std::make_unique<CEffect>(object, library.get(), index, QString()));
        return object != nullptr;
    });
    if (list.size() == before)
        return nullptr;
    return library;
}

// Allows a library inside the manager's folder or the program's plug-in folder, or one the user
// has chosen before.
bool CEffectMgr::IsLibraryAllowed(const QString& path) const
{
    const QFileInfo info(NormalPath(path));
    if (!info.isFile())
        return false;
    // The resolved path is the one judged, so a link in a plug-in folder counts by its target, and
    // "/p/fx/../a.so" counts as "/p/a.so".
    const QString canonical = info.canonicalFilePath();
    if (canonical.isEmpty())
        return false;

    QString programFolder;
    GetProgramFolder(kProgramPlugins, programFolder);
    for (const QString& folder : {m_folder, programFolder}) {
        const QString root = folder.isEmpty() ? QString() : CanonicalFolder(folder);
        if (!root.isEmpty() && canonical.startsWith(root))
            return true;
    }
    return SplitEffectNameList(GetSettingString(kChosenKey)).contains(canonical);
}

bool CEffectMgr::RememberChosenLibrary(const QString& path)
{
    const QString canonical = QFileInfo(NormalPath(path)).canonicalFilePath();
    // ';' separates the stored paths, so a path containing one would come back in pieces.
    if (canonical.isEmpty() || canonical.contains(QLatin1Char(';')) || !QFileInfo(canonical).isFile())
        return false;
    QStringList chosen = SplitEffectNameList(GetSettingString(kChosenKey));
    if (chosen.contains(canonical))
        return true;
    chosen << canonical;
    // The last path needs its ';' as well, because SplitEffectNameList drops whatever follows the
    // last one.
    return WriteSettingString(kChosenKey, chosen.join(QLatin1Char(';')) + QLatin1Char(';'));
}

int CEffectMgr::LoadChosenEffectFile(const QString& path, int kind)
{
    if (!RememberChosenLibrary(path))
        return 0;
    return LoadEffectFile(path, kind);
}

int CEffectMgr::CountFrom(const QString& path, int kind) const
{
    int n = 0;
    for (const auto& effect : m_effects) {
        if (effect->GetSourcePath() == path && KindMatches(kind, effect->GetKind()))
            ++n;
    }
    return n;
}

int CEffectMgr::LoadEffectFile(const QString& path, int kind)
{
    std::lock_guard<std::mutex> hold(m_lock);
    return LoadEffectFileLocked(path, kind);
}

// Expects m_lock to be held. It is separate from LoadEffectFile because FindEffect gets here with
// the lock already taken, and std::mutex can't be locked twice by one thread.
int CEffectMgr::LoadEffectFileLocked(const QString& path, int kind)
{
    const QString source = NormalPath(path);
    if (source.isEmpty())
        return 0;
    // Records the kinds already requested from this path, with -1 for all of them; a repeated
    // request just counts what is held.
    std::set<int>& taken = m_files[source];
    if (taken.count(-1) || (kind >= 0 && taken.count(kind)))
        return CountFrom(source, kind);
    // A refusal is not recorded, so the same path can succeed once the user has chosen it.
    if (!IsLibraryAllowed(source))
        return 0;

    std::vector<std::unique_ptr<CEffect>> loaded;
    std::unique_ptr<CEffectLibrary> library = LoadLibrary(QFileInfo(source).canonicalFilePath(), loaded);
    // Copied before the new kind is added; otherwise the loop below would take that kind for an
    // earlier one and drop all its effects.
    const std::set<int> before = taken;
    // Recorded even when loading failed, so a library without usable effects is not opened again
    // for the same request.
    taken.insert(kind < 0 ? -1 : kind);
    if (!library)
        return 0;

    bool kept = false;
    for (auto& effect : loaded) {
        // Kinds an earlier call already took from this library are not taken twice.
        if (!KindMatches(kind, effect->GetKind()) || before.count(effect->GetKind()))
            continue;
        // Keeps the caller's spelling with '/' rather than the resolved path, so the names built
        // from it match those the caller uses.
        effect->SetSourcePath(source);
        m_effects.push_back(std::move(effect));
        kept = true;
    }
    loaded.clear(); // releases the objects not taken, before the library may go
    if (kept)
        m_modules.push_back(std::move(library));
    return CountFrom(source, kind);
}

CEffect* CEffectMgr::GetEffectByKind(int kind, int n) const
{
    std::lock_guard<std::mutex> hold(m_lock);
    for (const auto& effect : m_effects) {
        // n goes down only on effects of the right kind: with n = 1 the first match is passed over
        // and the second returned.
        if (effect->GetKind() == kind && n-- == 0)
            return effect.get();
    }
    return nullptr;
}

int CEffectMgr::GetEffectCount(int kind, bool includeFiles) const
{
    std::lock_guard<std::mutex> hold(m_lock);
    int n = 0;
    for (const auto& effect : m_effects) {
        if (effect->GetKind() == kind && (includeFiles || effect->GetSourcePath().isEmpty()))
            ++n;
    }
    return n;
}

int CEffectMgr::GetSize() const
{
    std::lock_guard<std::mutex> hold(m_lock);
    return static_cast<int>(m_effects.size());
}

void CEffectMgr::GetNames(int kind, QStringList& names, bool includeFiles) const
{
    std::lock_guard<std::mutex> hold(m_lock);
    names.clear();
    for (const auto& effect : m_effects) {
        if (effect->GetKind() == kind && (includeFiles || effect->GetSourcePath().isEmpty()))
            names << effect->GetName();
    }
}

CEffect* CEffectMgr::FindEffect(int kind, const QString& name, bool load)
{
    std::lock_guard<std::mutex> hold(m_lock);
    for (const auto& effect : m_effects) {
        if (effect->GetKind() == kind && effect->GetName().compare(name, Qt::CaseInsensitive) == 0)
            return effect.get();
    }
    // Loading is tried only after the search of the held effects fails, and needs a library path
    // in the name.
    return load ? LoadAndFind(name, kind) : nullptr;
}

CEffect* CEffectMgr::LoadAndFind(const QString& name, int kind)
{
    // The last colon divides path and name, so a drive colon does no harm: "C:\fx\a.so:Fade"
    // splits into "C:/fx/a.so" and ":Fade".
    const int colon = name.lastIndexOf(QLatin1Char(':'));
    if (colon < 0)
        return nullptr;
    const QString path = NormalPath(name.left(colon));
    if (LoadEffectFileLocked(path, -1) == 0)
        return nullptr;
    // Rebuilt with '/' because GetName uses the normalised path; a name written with '\' misses in
    // FindEffect's first search and is matched here.
    const QString wanted = path + name.mid(colon);
    // Runs backwards because newly loaded effects stand at the end.
    for (auto it = m_effects.rbegin(); it != m_effects.rend(); ++it) {
        CEffect* effect = it->get();
        if (KindMatches(kind, effect->GetKind()) && effect->GetName().compare(wanted, Qt::CaseInsensitive) == 0)
            return effect;
    }
    return nullptr;
}

bool CEffectMgr::ReplaceLibraryPath(QString& name, const QString& newPath)
{
    const int colon = name.lastIndexOf(QLatin1Char(':'));
    if (colon < 0)
        return false;
    // Keeps the colon and the effect name: "/a/x.so:Fade" with "/b/x.so" becomes "/b/x.so:Fade".
    name = newPath + name.mid(colon);
    return true;
}

std::shared_ptr<const CEffectSettingList> CEffectMgr::GetCustomSettings(const QString& name) const
{
    return CEffectConf::Get().GetCustomSettings(name);
}

bool CEffectMgr::SetCustomSettings(const QString& name, const CEffectSetting* records, int count)
{
    return CEffectConf::Get().SetCustomSettings(name, records, count);
}

void CEffectMgr::GetTransitionNames(QStringList& names) const
{
    GetNames(kEffectTransition, names, true);
    // Exclusion is applied here alone: GetNames, the counts and FindEffect still include excluded
    // effects.
    CEffectConf::Get().RemoveExcluded(names);
}

bool CEffectMgr::ExcludeEffect(const QString& name)
{
    return CEffectConf::Get().ExcludeEffect(name);
}

bool CEffectMgr::ClearExcluded()
{
    return CEffectConf::Get().ClearExcluded();
}
