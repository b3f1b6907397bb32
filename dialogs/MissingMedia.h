#pragma once
// Finding missing media again: a missing path is a list of components (split at '/' and '\',
// empty components kept, so "\\server\share" and "/home" keep their roots); a folder the user
// names is searched for the rest of each path below a component, name by name and without
// regard to case, and optionally by kind (the folder's pictures, videos and sounds handed out
// in turn). Found files are written into the document's replacement map.
#include <QString>
#include <QStringList>

class CReplaceMap;

namespace missing {

// The components of a path, split at both separators.
QStringList Split(const QString& path);
// Components joined with '/'; a folder's path ends with '/'.
QString Join(const QStringList& components, bool folder);

// The file below the folder reached by following the components, each matched as written or
// else by the first entry of its folder (in name order) whose name differs only in case;
// empty when a component is missing, is "." or "..", the file is not a regular file that
// opens for reading, or links lead from the folder to a file outside it. Empty components
// are skipped.
QString Resolve(const QString& folder, const QStringList& components);

// Fills the still-missing entries whose stored path starts with the components of the old
// path (folders compared without regard to case). With a folder as the new path (ending in a
// separator) the rest of each path is looked for below it, and with byKind set an entry not
// found by name takes the folder's next file of its kind (never a link to a file outside
// it); with a file as the new path the entries whose path is the old path, the file's name
// as written, take that file. The keys of the entries filled, in the map's order.
QStringList Relocate(CReplaceMap& map, const QStringList& oldPath, const QString& newPath, bool byKind);

} // namespace missing
