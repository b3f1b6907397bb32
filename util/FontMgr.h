#pragma once

#include <QFont>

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
