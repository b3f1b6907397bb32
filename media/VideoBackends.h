#pragma once
// Makes the video back ends (movie files, MPEG program streams, the streaming graph) known to
// the decoder front end. Called once at start-up; calling it again does no harm.

void RegisterVideoBackends();
