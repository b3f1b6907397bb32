/*
 * Owns the single installed dialog object, so a pointer from GetSoundDialogs lasts only until the
 * next SetSoundDialogs, and compares trim values with a music file.
 */
#include "editors/SoundDialogs.h"

#include "core/MusicFile.h"

namespace {

std::unique_ptr<ISoundDialogs>& Installed()
{
    static std::unique_ptr<ISoundDialogs> dialogs;
    return dialogs;
}

} // namespace

void SetSoundDialogs(std::unique_ptr<ISoundDialogs> dialogs)
{
    Installed() = std::move(dialogs);
}

ISoundDialogs* GetSoundDialogs()
{
    return Installed().get();
}

bool ISoundDialogs::Trim::Changes(const CMusicFile& music) const
{
    double oldStart = 0.0;
    double oldLength = 0.0;
    music.GetTrim(&oldStart, &oldLength);
    // Compared exactly, so even the smallest difference counts as a change.
    return start != oldStart || length != oldLength || fadeIn != music.GetFade(true) || fadeOut != music.GetFade(false);
}
