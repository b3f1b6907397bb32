#include "editors/SoundDialogs.h"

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
