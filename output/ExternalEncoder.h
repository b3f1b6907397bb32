#pragma once
// Finding and running the external MPEG encoder program.
#include <QString>

#include <functional>
#include <string>
#include <vector>

// Looks for the external encoder: the setting "TMpgEnc" when that file opens, else
// "TMpgEnc.exe" in the folder of the file that the encoder's own registry value
// "Software\VFPlugin" "TMpgEnc" names (then remembered in "TMpgEnc"). Every call first
// registers the program's frame-serving plug-in under "Software\VFPlugin" "Quillary".
// 1 when found (its path into *path when given), 0 otherwise.
int FindExternalEncoder(QString* path);

// Runs a program from an argument list (argv[0] is its path; no shell is involved) and
// waits for it to end. The program gets standard input, output and error and no other
// descriptor of ours, runs in a process group of its own and is killed by the system when
// the thread that started it goes (this process killed included), so it never stays behind.
// While it runs, shouldStop is asked every few milliseconds; once it answers true the
// program's group is sent SIGTERM and, when the program has not ended after a grace time,
// SIGKILL. Returns the exit status, kProgramNotStarted when it could not be started, or
// kProgramAbnormalEnd when it ended through a signal.
constexpr int kProgramNotStarted = -1;
constexpr int kProgramAbnormalEnd = -2;
int RunProgram(const std::vector<std::string>& argv, const std::function<bool()>& shouldStop);
