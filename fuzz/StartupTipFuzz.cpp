// The start-up tips file: the input's first four bytes are the file position the profile
// kept (used when its fifth byte is odd, as after an earlier run on the same file), the
// sixth how often Next is pressed (at most 15), the rest the tips file. The box reads its
// tip, Next goes on (wrapping at the end), the tip is drawn, the box closes and stores
// where it got to, and a second run goes on from there. A tip stays within its bounds
// and a stored position within the file (one it could not go to is left as it was).
#include "FuzzApp.h"
#include "NamedScratchFile.h"
#include "dialogs/DlgStartupTip.h"
#include "util/Settings.h"

#include <QDateTime>
#include <QFileInfo>

#include <cstdint>
#include <cstdlib>
#include <cstring>

namespace {

constexpr qsizetype kMaxTipChars = 4096;

void CheckTip(const CDlgStartupTip& box)
{
    if (box.GetTip().size() > kMaxTipChars)
        std::abort();
    const QStringList& lines = box.GetTipWindow()->Lines();
    if (lines.size() > CStartupTip::kMaxLines)
        std::abort();
}

} // namespace

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size)
{
    if (size < 6)
        return 0;
    FuzzApp::Get();
    int32_t position = 0;
    std::memcpy(&position, data, sizeof position);
    const bool sameFile = data[4] & 1;
    const int presses = data[5] & 15;
    const NamedScratchFile tips("tips-fuzz", "txt", data + 6, size - 6);
    if (tips.Path().isEmpty())
        return 0;

    const QString section = QStringLiteral("Tip");
    WriteProfileInt(section, QStringLiteral("FilePos"), position);
    const QDateTime modified = QFileInfo(tips.Path()).lastModified();
    WriteProfileString(section, QStringLiteral("TimeStamp"),
                       sameFile ? QString::number(static_cast<qint32>(modified.toSecsSinceEpoch())) : QString());
    for (int run = 0; run < 2; ++run) {
        CDlgStartupTip box(nullptr, tips.Path());
        box.resize(440, 280);
        CheckTip(box);
        for (int i = 0; i < presses && box.HasTips(); ++i) {
            box.OnNext();
            CheckTip(box);
        }
        box.GetTipWindow()->grab(); // the last tip drawn
    }
    // Within the file, or the position it could not go to left as it was.
    const int stored = GetProfileInt(section, QStringLiteral("FilePos"), 0);
    if ((stored < 0 || stored > static_cast<int64_t>(size - 6)) && stored != position)
        std::abort();
    return 0;
}
