#pragma once
// The media engine's picture decoding, handed at start-up to the controls that show picture
// files (image lists of thumbnails), so they read every format the engine reads.
void InstallPictureServices();
