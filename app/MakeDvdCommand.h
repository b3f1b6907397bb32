#pragma once
// `quillary --make-dvd OUT PROJECT [--force]`: the project's DVD made without a window, a
// start-up tip or a question. OUT ending in ".iso" is an image, anything else the folder that
// receives VIDEO_TS/ and AUDIO_TS/. Progress goes to stderr when stderr is a terminal; a
// failure is one line on stderr. SIGTERM and SIGINT stop the run, leaving nothing behind.
struct CCommandLineInfo2;

namespace make_dvd {

// Exit codes besides 0 (made) and 128 + the signal that stopped the run.
constexpr int kFailed = 1;
constexpr int kUsage = 2;

// Sets up what the run needs of the program (language pack, decoders) and runs it; the
// Qt application exists, no program windows are installed.
int RunCommand(const CCommandLineInfo2& info);

} // namespace make_dvd
