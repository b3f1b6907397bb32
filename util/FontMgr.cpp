/*
 * Shares font objects between windows and lists font families under plain names. Fonts are made on
 * demand and owned by the map, until a routine run as the application object is destroyed clears
 * them. References from GetFont() are therefore valid only until Clear().
 */
#include "util/FontMgr.h"

#include <QCoreApplication>
#include <QFontDatabase>
#include <QFontInfo>

namespace {

void ClearFontCache()
{
    GetFontMgr().Clear();
}

} // namespace

const QFont& CFontMgr::GetFont(int family, int size, bool bold, bool italic)
{
    const Identity id{family, size, bold, italic};
    // The size is compared as passed: 0 and -1 give the same height but separate entries.
    auto it = m_fonts.find(id);
    if (it != m_fonts.end())
        return *it->second;

    auto font = std::make_unique<QFont>(family == 2 ? QStringLiteral("Arial") : QStringLiteral("Verdana"));
    if (size > 0)
        font->setPointSize(size); // a size of 0 or less keeps the default height
    font->setWeight(bold ? QFont::Bold : QFont::Normal);
    font->setItalic(italic);
    return *m_fonts.emplace(id, std::move(font)).first->second;
}

void CFontMgr::Clear()
{
    m_fonts.clear();
}

CFontMgr& GetFontMgr()
{
    static CFontMgr mgr;
    // Fonts must not outlive the application object that owns the font database.
    static const bool registered = (qAddPostRoutine(ClearFontCache), true);
    (void)registered;
    return mgr;
}

QString FamilyOfFace(const QString& face)
{
    if (face.endsWith(u']')) {
        const auto open = face.lastIndexOf(QStringLiteral(" ["));
        // Above 0, so that a name is never cut to nothing: "Sample [Maker]" gives "Sample", while
        // " [Maker]" stays whole.
        if (open > 0)
            return face.left(open);
    }
    return face;
}

QStringList ListFontFaces()
{
    QStringList faces;
    for (const QString& family : QFontDatabase::families())
        faces << FamilyOfFace(family);
    // Needed after the trimming, since two foundries' versions of one family now read the same.
    faces.removeDuplicates();
    faces.sort(Qt::CaseInsensitive);
    return faces;
}

QString DrawnFace(const QFont& font)
{
    return FamilyOfFace(QFontInfo(font).family());
}
