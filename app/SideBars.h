#pragma once
// The side-bar band of the main view: registers its maker with the shell, with the shell's
// side of it (the panels, the main panel's slide list, the album preview).
void InstallSideBars();
