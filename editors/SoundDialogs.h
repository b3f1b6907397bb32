#pragma once
// The sound dialogs as the bars and the sound selector see them: the music clip trim dialog
// and the silence threshold dialog live with the dialogs, which register them at start-up;
// tests register fakes.
#include <memory>

class CMusicFile;
class QWidget;

class ISoundDialogs {
public:
    struct Trim {
        double start = 0.0;
        double length = 0.0; // 0: to the end of the file
        double fadeIn = 0.0;
        double fadeOut = 0.0;
        // Whether taking these values would change the music: OK without a change is none.
        bool Changes(const CMusicFile& music) const;
    };
    virtual ~ISoundDialogs() = default;
    // Runs the trim dialog on a copy of the music with every pausable task paused; true
    // and the edited values when the user chose OK.
    virtual bool RunTrim(QWidget* parent, const CMusicFile& music, Trim& result) = 0;
    // Runs the silence threshold dialog.
    virtual void RunSilenceThreshold(QWidget* parent) = 0;
};

// Installs the dialogs (replacing earlier ones; null removes them).
void SetSoundDialogs(std::unique_ptr<ISoundDialogs> dialogs);
ISoundDialogs* GetSoundDialogs();
