#pragma once
// The project's output settings: the folder the output goes to (saved with the project;
// empty for a default folder named after the document), the disc type and TV system
// (user settings), and, at run time only, the web output's video file.
#include "core/ProjItem.h"

#include <QString>

#include <functional>

class CArchive;

class CBurnInfo : public CProjItem {
public:
    static const CRuntimeClass classCBurnInfo;

    const CRuntimeClass* GetRuntimeClass() const override { return &classCBurnInfo; }
    // The output folder; files before version 10 hold an old path (whose folder becomes
    // the output folder) and a text.
    void Serialize(CArchive& ar) override;

    // Setting "DiscType": 0 VCD, 1 SVCD, 2 DVD.
    static int GetDiscType();
    // Setting "PAL": 0 NTSC, 1 PAL.
    static int GetPAL();
    // Setting "VolLabel": the disc's volume label as the preferences show it.
    static QString GetVolumeLabel();
    // A label as the preferences take it: without the characters the label refuses, white
    // space and control characters, in upper case, at most kVolumeLabelLength characters;
    // the default label when nothing is left.
    static QString CleanVolumeLabel(const QString& label);
    // The characters the volume label refuses.
    static QString VolumeLabelForbidden();
    static constexpr int kVolumeLabelLength = 8;
    static const QString kDefaultVolumeLabel;

    // Stores the folder with a trailing separator; empty selects the default folder. Does
    // not notify.
    void SetOutputFolder(const QString& path);
    // The output folder, or the default one (the user's output folder joined with the
    // document's name) when none is set; isDefault tells which.
    QString GetOutputFolder(int* isDefault = nullptr) const;
    // The web output's video file; empty when none was assigned. The web bar assigns it
    // before it starts the web jobs; it is never saved and assigning it does not notify.
    QString GetVideoFile() const { return m_videoFile; }
    void SetVideoFile(const QString& path) { m_videoFile = path; }

    // Run time only, never saved: assigned by the web bar before it starts the web jobs.
    QString m_videoFile;

private:
    QString m_oldText;
    QString m_outputFolder;
};

// The current document's file path, empty for an untitled document. The document installs
// the function at start-up (tests install their own); without one, every document counts
// as untitled.
using DocumentPathFn = std::function<QString()>;
void SetDocumentPathFn(DocumentPathFn fn);

// The output folder name made from the current document's file name.
QString MakeFolderName();
// The rule: the file-name part without its last extension, the characters ':', '\', '/',
// '?', '*', '<', '>', '|' removed, then leading dots, leading white space, trailing dots
// and trailing white space trimmed in that order. Empty for an empty path.
QString MakeFolderName(const QString& documentPath);
