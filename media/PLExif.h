#pragma once
// EXIF block of a picture, read through libexif, with its tags by short name:
// "Main.<name>" for the picture's main directory, "Sub.<name>" for the EXIF directory
// (for example "Main.Desc", "Main.Orient", "Main.ModTime", "Sub.OrigTime").

#include <QString>

#include <cstddef>
#include <cstdint>
#include <map>

class PLExif {
public:
    // Reads the EXIF block from an APP1 payload ("Exif\0\0" + TIFF data); false when none.
    bool ReadData(const uint8_t* data, size_t size);
    void Clear() { m_tags.clear(); }
    bool IsEmpty() const { return m_tags.empty(); }

    // The tag's text, empty when absent.
    QString GetTag(const QString& name) const;
    // Orientation 1..8 as stored, 0 when absent or invalid.
    int GetOrientation() const;

    const std::map<QString, QString>& GetTags() const { return m_tags; }

private:
    std::map<QString, QString> m_tags;
};
