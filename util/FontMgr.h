#pragma once

#include <QFont>
#include <QString>
#include <QStringList>

#include <map>
#include <memory>
#include <tuple>

// Process-wide cache of the few fonts all windows share. User-interface thread only.
class CFontMgr {
public:
    // The font of that identity, made on first request: face "Arial" for family 2 and
    // "Verdana" for every other family, the size in points, bold or regular weight,
    // italic as asked. The cache owns it; every request for the same identity returns
    // the same object.
    const QFont& GetFont(int family, int size, bool bold, bool italic);

    // Drops every cached font (at application exit).
    void Clear();

private:
    using Identity = std::tuple<int, int, bool, bool>;
    std::map<Identity, std::unique_ptr<QFont>> m_fonts;
};

// The process-wide font cache, built on first use and emptied when the application
// object goes away.
CFontMgr& GetFontMgr();

// Font faces as a person picks them. The font database names a family that several foundries
// supply "family [foundry]"; a face is the family alone, which draws the same letters.
QString FamilyOfFace(const QString& face);
// Every installed family once, sorted without regard to case.
QStringList ListFontFaces();
// The family the font system actually draws for the font (after substitution, e.g. a
// metric-compatible stand-in for a face that is not installed).
QString DrawnFace(const QFont& font);
