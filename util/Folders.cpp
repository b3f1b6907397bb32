/*
 * Works out program and user folders and creates them on request. An empty string means failure
 * throughout: JoinChecked() passes it on, so a chain of joins needs only one test at the end. User
 * folders start from a standard desktop folder, which a remembered setting may then replace.
 */
#include "util/Folders.h"

#include "platform/ProgramDir.h"
#include "platform/Shell.h"
#include "util/PathUtil.h"
#include "util/Settings.h"
#include "util/UiText.h"

namespace {

constexpr unsigned kAppTitleText = 0xE000;

// Joins like JoinPath, failing (empty) when either part is missing or the result is too long.
QString JoinChecked(const QString& folder, const QString& name)
{
    if (folder.isEmpty() || name.isEmpty())
        return QString();
    const QString joined = JoinPath(folder, name);
    // The length must stay below kMaxPath; a result of exactly kMaxPath characters already fails.
    return joined.size() < kMaxPath ? joined : QString();
}

// Doubles as the test for a valid kind: null tells both callers to refuse.
const char* UserSettingName(int kind)
{
    switch (kind) {
    case kUserPictures: return "UpathImg";
    case kUserMusic: return "UpathAud";
    case kUserProjects: return "UpathProj";
    case kUserRender: return "UpathRender";
    case kUserOutput: return "UpathOut";
    default: return nullptr;
    }
}

} // namespace

QString GetExeFolder()
{
    // The lambda runs once, on the first call, and its result is kept even when it is empty.
    static const QString folder = [] {
        const QString dir = platform::ProgramDir();
        return dir.isEmpty() ? QString() : EnsureTrailingBackslash(dir);
    }();
    return folder;
}

bool GetProgramFolder(int kind, QString& path)
{
    QString folder;
    switch (kind) {
    case kProgramPanZoom:
        folder = JoinChecked(JoinChecked(platform::GetSpecialFolder(platform::SpecialFolder::LocalAppData),
                                         QStringLiteral("Varnolt/Quillary/")),
                             QStringLiteral("panzoom/"));
        break;
    case kProgramTemplates: folder = JoinChecked(GetExeFolder(), QStringLiteral("templates/")); break;
    case kProgramPlugins: folder = JoinChecked(GetExeFolder(), QStringLiteral("plugins/")); break;
    case kProgramBurn: folder = JoinChecked(GetExeFolder(), QStringLiteral("burn/")); break;
    case kProgramExport: folder = JoinChecked(GetExeFolder(), QStringLiteral("export/")); break;
    case kProgramUpload: folder = JoinChecked(GetExeFolder(), QStringLiteral("upload/")); break;
    // Unlisted kinds, 5 among them, leave the folder empty and so end in false.
    default: break;
    }
    // Assigned before the folder is created, so the caller learns the path even when creation
    // fails.
    path = folder;
    return !folder.isEmpty() && CreatePath(folder);
}

bool GetUserFolder(int kind, QString& path, bool useRemembered)
{
    const char* setting = UserSettingName(kind);
    if (!setting)
        return false;

    platform::SpecialFolder standard = platform::SpecialFolder::Documents;
    if (kind == kUserPictures)
        standard = platform::SpecialFolder::Pictures;
    else if (kind == kUserMusic)
        standard = platform::SpecialFolder::Music;

    QString folder = platform::GetSpecialFolder(standard);
    // Only these two kinds get a subfolder named after the program's title. With documents at /d/
    // and the title T, render gives /d/T/MultiPic/ and output gives /d/T/.
    if (!folder.isEmpty() && (kind == kUserRender || kind == kUserOutput)) {
        const QString title = LoadUiText(kAppTitleText);
        folder = JoinChecked(folder, title);
        folder = kind == kUserRender ? JoinChecked(folder, QStringLiteral("MultiPic/")) : EnsureTrailingBackslash(folder);
    }
    // An empty result leaves the caller's path alone, which then serves as the default for the
    // setting and as the folder to create.
    if (!folder.isEmpty())
        path = folder;

    if (useRemembered)
        path = GetSettingString(QString::fromLatin1(setting), path);
    return CreatePath(path);
}

bool SetUserFolder(int kind, const QString& path)
{
    const char* setting = UserSettingName(kind);
    // Kept as chosen: a '\' in a folder's name is part of it.
    return setting && WriteSettingString(QString::fromLatin1(setting), path);
}
