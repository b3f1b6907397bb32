#pragma once
// Numbers of the UI texts of the external encoder, the plug-in roads and the web workers.

enum OutputText : unsigned {
    kTextCannotCreateFile = 10141,    // %s: the path
    kTextWebRendering = 10146,        // %s: the album's name
    kTextNoJobTemplate = 10486,
    kTextCannotWriteJob = 10487,
    kTextCannotServeFrames = 0xE500,
    kTextEncoderFailed = 0xE501,      // %d: the exit status
    kTextEncoderWroteNothing = 0xE502,
    kTextUploadUnknownAnswer = 0xE503, // %d: the uploader's answer
    kTextWebNoProject = 0xE504,
    kTextWebNoAlbum = 0xE505,
    kTextWebBadFileType = 0xE506,      // %s: the path
    kTextUploadFailed = 0xE507,
    kTextUploadNoAnswer = 0xE508,      // %d: seconds
    kTextUploadTooLarge = 0xE509,      // %s: the path
    kTextEncoderWroteUnusable = 0xE50A, // %1: the encoder's path, %2: what it wrote (one of the next three)
    kTextEncoderWroteNoMpeg = 0xE50B,   // %1: bytes
    kTextEncoderWroteNoPicture = 0xE50C, // %1: bytes
    kTextEncoderWroteTooFew = 0xE50D,   // %1: pictures written, %2: frames served
    kTextControlCharsInName = 0xE530,  // %s: the path
};
