#pragma once
// The process-wide list of transition effect icons, all of one size: image 0 stands for no
// effect (an empty name), image 1 for an effect without a picture of its own, then one per
// loaded transition effect made from its preview picture.
#include "controls/ImageList.h"

#include <QHash>
#include <QString>

class CEffectMgr;

class CEffectIcons {
public:
    static constexpr int kIconSide = 36;
    static constexpr int kNoEffect = 0;
    static constexpr int kGeneric = 1;

    // The icons of the application context's effect manager, made on first use.
    static CEffectIcons& Instance();

    explicit CEffectIcons(CEffectMgr* effects);

    const CImageList& Images() const { return m_images; }
    QSize IconSize() const { return m_images.ImageSize(); }
    // The icon of an effect reference name.
    int GetEffectImage(const QString& name) const;

private:
    CImageList m_images;
    QHash<QString, int> m_byName;
};
