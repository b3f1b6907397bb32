#pragma once
// Thumbnails of a clip-show template's pictures, read straight from its package; a path
// the package does not hold is read from disk. Keys come from the path alone: the package's
// entries do not change while it is open.
#include "media/ThumbCache.h"

#include <atomic>

class CProjTmpl;

class CProjTmplThumbCache : public CExtThumbCache {
public:
    CProjTmplThumbCache();

    // The package the pictures come from (not owned; none: every path is read from disk).
    void SetTemplate(CProjTmpl* clipShow) { m_template.store(clipShow); }

    QImage MakeThumb(const QString& path) override;

protected:
    std::optional<CFileKey> MakeKey(const QString& path) override;

private:
    std::atomic<CProjTmpl*> m_template{nullptr};
};
