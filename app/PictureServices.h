#pragma once
// The media engine's picture decoding, handed at start-up to the controls that show picture
// files (image lists of thumbnails, the menu canvas's background), so they read every format
// the engine reads, at about the size they show.
void InstallPictureServices();
