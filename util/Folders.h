#pragma once

#include <QString>

// Kinds of program data folder.
enum ProgramFolderKind {
    kProgramTemplates = 0, // "templates/" beside the program
    kProgramPlugins = 1,   // "plugins/" beside the program (effect plug-ins)
    kProgramPanZoom = 2,   // "Varnolt/Quillary/panzoom/" in the user's local application data
    kProgramBurn = 3,      // "burn/" beside the program (burn drivers)
    kProgramExport = 4,    // "export/" beside the program (exporters)
    kProgramUpload = 6,    // "upload/" beside the program (uploaders)
};

// Kinds of user folder, each remembered in its own setting once the user picked another.
enum UserFolderKind {
    kUserPictures = 0, // "UpathImg"
    kUserMusic = 1,    // "UpathAud"
    kUserProjects = 2, // "UpathProj"
    kUserRender = 3,   // "UpathRender": documents/<title>/MultiPic/
    kUserOutput = 4,   // "UpathOut": documents/<title>/
};

// Folder of the program file with a trailing '/'; worked out once. Empty when unknown.
QString GetExeFolder();

// Puts the folder of the kind (with a trailing '/') into path and creates it when missing;
// true when it exists afterwards. An unknown kind gives the empty path and false.
bool GetProgramFolder(int kind, QString& path);

// The user's standard folder of the kind, or with useRemembered the folder remembered for
// it. When the desktop knows no standard folder, path stays as passed. Creates the folder;
// true when it exists afterwards.
bool GetUserFolder(int kind, QString& path, bool useRemembered);

// Remembers a folder for the kind; false for an unknown kind or when it could not be stored.
bool SetUserFolder(int kind, const QString& path);
