#pragma once
// A check of a binary resource file (as the resource compiler writes it) before it is
// handed to Qt, which follows the file's offsets without checking them: the root is a
// folder, every node reachable from it, its name and its data lie inside the file, every
// node has one parent, and a compressed entry unpacks to at most kMaxUnpackedBytes.
#include <QByteArray>

namespace platform {

inline constexpr qint64 kMaxUnpackedBytes = 64 << 20;

bool IsWellFormedResourceFile(const QByteArray& bytes);

} // namespace platform
