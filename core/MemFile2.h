#pragma once
// The memory file of packages and of projects read from memory: it reports the fixed
// path "Z:\1.ovt", so a document written to or read from it sees the saving folder "Z:\".
#include "core/ArchiveFile.h"

class CMemFile2 : public CMemFile {
public:
    static constexpr const char* kFilePath = "Z:\\1.ovt";

    using CMemFile::CMemFile;

    QString GetFilePath() const override;
};
