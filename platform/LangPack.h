#pragma once

#include <QByteArray>
#include <QHash>
#include <QImage>
#include <QLocale>
#include <QString>
#include <QStringList>

#include <optional>

namespace platform {

// A language pack: the binary resource file quillary<LLL>.rcc beside the program (LLL is a
// three-letter language code, "ENU" for English). It holds
//   texts/*.txt         UI text tables, every file read: one "number<TAB>text" a line, the
//                       number decimal or 0x hexadecimal, '#' lines are comments; in the text
//                       "\n" stands for a line feed, "\t" for a tab and "\\" for a backslash
//                       (any other backslash is kept as it is)
//   <TYPE>/<number>.*   numbered resources of a named type ("DLLSTRMAP", "TBE", ...)
//   pictures/<number>.png
// and other files (the tips) that callers open by relative path. A damaged resource file is
// not loaded (the next candidate is tried).
class LangPack {
public:
    // Loads the first pack that exists for the candidate languages, then ENU.
    LangPack(const QString& programDir, const QStringList& languages);
    ~LangPack();
    LangPack(const LangPack&) = delete;
    LangPack& operator=(const LangPack&) = delete;

    // The process's pack: for the user's, then the system's UI language, else ENU, beside
    // the program. Loaded on first use; read-only afterwards, so safe from any thread.
    static const LangPack& Instance();

    // Three-letter codes for a locale, the most specific first (en_GB: ENG, ENU).
    static QStringList LanguageCodes(const QLocale& locale);
    // Candidate languages of this session: the user's UI languages, then the system's.
    static QStringList SessionLanguages();

    bool IsLoaded() const { return !m_language.isEmpty(); }
    // Code of the loaded pack, empty when none could be loaded.
    QString Language() const { return m_language; }

    std::optional<QString> Text(unsigned id) const;
    // Bytes of resource <type>/<number>.*; empty when missing.
    QByteArray Resource(const QString& type, int number) const;
    // Bytes of a file of the pack by relative path; empty when missing.
    QByteArray File(const QString& relativePath) const;
    // Picture pictures/<number>.png; a null image when missing.
    QImage Picture(int number) const;

    // Parses one text table into the map; numbers already present are kept. Returns the
    // number of lines that were not understood.
    static int ParseTextTable(const QByteArray& bytes, QHash<unsigned, QString>& table);

private:
    bool Load(const QString& rccPath, const QString& language);
    QString ResourcePath(const QString& relative) const;

    QString m_language;
    QByteArray m_rccData; // the registered resource file
    QString m_mapRoot;
    QHash<unsigned, QString> m_texts;
};

} // namespace platform
