#pragma once

#include <QString>

class QFileInfo;

// Path helpers. Paths are native with '/' separators, and '\' is a character of a name; a
// path without '/' that holds '\' is in Windows form (projects written on Windows), which
// the helpers read with '\' as its separator and give back with '/'.
// Extension comparisons ignore case. Comparisons that decide whether two paths name the
// same file are case-sensitive, except between two drive-letter paths ("c:/..."), which
// come from a file system that ignores case.

// Longest path the helpers build, terminator included.
inline constexpr int kMaxPath = 4096;

// '\' turned into '/'.
QString ToSlashes(const QString& path);

// The file opens for reading (a regular file; never blocks on a pipe); closed at once. The
// path is taken as it is: '\' is a character of a file name here, as for the decoders.
// Media is read through CRegularFile (util/RegularFile.h), which applies the same rule.
bool CanOpenFile(const QString& path);

// Text after the last '.' of the file-name part; empty when the name has no '.'.
QString GetFileExt(const QString& path);

// The path with the extension of its file-name part replaced; a name without '.' gets
// '.' and the extension appended. A '.' in a folder name is never taken.
QString ReplaceFileExt(const QString& path, const QString& ext);

// A file or folder exists at the path (trailing separators ignored): at the path as it is,
// else with '\' read as a separator.
bool HasFileStatus(const QString& path);
bool FileExists(const QString& path);
bool DirExists(const QString& path);

// Creates every missing folder of the path; true when the path exists afterwards. A path
// that exists as it is is left alone; otherwise '\' counts as a separator.
bool CreatePath(const QString& path);

// Deletes a file or a folder with all its contents, showing the wait cursor on the GUI
// thread. Refuses an empty or over-long path, a relative path, the root and top-level
// folders. True when something was deleted and nothing is left. What is deleted is the
// path as it is when that exists ('\' a character of a name), never another file.
bool DeleteTree(const QString& path);

// Text after the last separator; the whole path when it has none.
QString GetFileNamePart(const QString& path);
// Text up to and including the last separator; empty when it has none.
QString GetFolderPart(const QString& path);
// Parent of a folder, with its trailing '/'.
QString GetParentFolder(const QString& folder);
// folder + '/' + name (one separator between them); the name alone for an empty folder.
QString JoinPath(const QString& folder, const QString& name);
// Appends the separator '/' when missing; an empty path stays empty.
QString EnsureTrailingBackslash(const QString& path);
// The same for a folder named as it is (chosen in a folder dialog, remembered as chosen):
// '/' appended when missing, a '\' left as the character of a name it is.
QString WithTrailingSlash(const QString& folder);

// The extension of the path is in the ';'-separated list (no dots, any case). An empty
// list matches every path; a path without extension matches only a list with an empty entry.
bool ExtInList(const QString& path, const QString& list);
// ExtInList on a file-browser item; false when the item has no file-system path.
bool PidlExtInList(const QFileInfo& item, const QString& list);

// Both paths name the same file (see the case rule above).
bool SamePath(const QString& a, const QString& b);

// The path relative to the base folder ("../" to climb); empty when they share no leading folder.
QString MakeRelativePath(const QString& baseFolder, const QString& path);
// The base folder joined with a relative path; empty when it climbs above the base.
QString MakeAbsolutePath(const QString& baseFolder, const QString& relativePath);

// First `length` characters, upper case, everything but 0-9, A-Z and '_' as '_'.
QString ShortenFileName(const QString& name, int length);

// Index just after the last separator; 0 when there is none.
int GetFileNamePos(const QString& path);

// The path names an outbound named pipe of the output engines ("\\.\pipe\..." in any case).
bool IsPipePath(const QString& path);

// True for a pipe path; else the file opens for writing, created when missing and never
// truncated; closed at once. The path is taken as it is ('\' is no separator here).
bool CanCreateOutputFile(const QString& path);

// Longest file name, in bytes, the file system of the folder takes (NAME_MAX when it cannot
// tell, or the folder does not exist yet).
int MaxFileNameBytes(const QString& folder);
// The file-name part of the path (after its last '/', taken as it is) is longer than the file
// system of its folder takes: no file can ever have that name there.
bool IsFileNameTooLong(const QString& path);
// The longest leading piece of the text whose file-name bytes take at most `bytes`, cut at a
// whole character.
QString FitFileNameBytes(const QString& text, int bytes);
