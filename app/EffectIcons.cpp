/*
 * Builds small icons for transition effects and finds them again by effect name. The constructor
 * puts two drawn icons in the list first, then adds scaled previews of the effects that have a
 * usable one and records their image numbers. Lookups read only that table, which is not refreshed
 * after construction.
 */
#include "app/EffectIcons.h"

#include "core/EffectMgr.h"
#include "util/AppContext.h"

#include <QPainter>

namespace {

constexpr int kTransitionKind = 0;

QImage Blank()
{
    QImage image(CEffectIcons::kIconSide, CEffectIcons::kIconSide, QImage::Format_ARGB32_Premultiplied);
    image.fill(Qt::transparent);
    return image;
}

// A plain cut: two panes side by side.
QImage NoEffectIcon()
{
    QImage image = Blank();
    QPainter p(&image);
    const int s = CEffectIcons::kIconSide;
    // With a side of 36 the panes cover x 3 to 16 and 19 to 32; the outline runs one pixel outside
    // them, from 2 to 33.
    p.fillRect(3, 8, s / 2 - 4, s - 16, QColor(0x90, 0x90, 0x90));
    p.fillRect(s / 2 + 1, 8, s / 2 - 4, s - 16, QColor(0xD8, 0xD8, 0xD8));
    p.setPen(QColor(0x60, 0x60, 0x60));
    p.drawRect(2, 7, s - 5, s - 15);
    return image;
}

// Two panes blending into each other.
QImage GenericIcon()
{
    QImage image = Blank();
    QPainter p(&image);
    const int s = CEffectIcons::kIconSide;
    QLinearGradient ramp(3, 0, s - 3, 0);
    ramp.setColorAt(0, QColor(0x50, 0x70, 0xB0));
    ramp.setColorAt(1, QColor(0xE0, 0xE8, 0xF8));
    p.fillRect(3, 8, s - 6, s - 16, ramp);
    p.setPen(QColor(0x60, 0x60, 0x60));
    p.drawRect(2, 7, s - 5, s - 15);
    return image;
}

QImage FromBitmap(const EffectBitmap& bitmap)
{
    // A null image makes the constructor fall back to the generic icon.
    if (!bitmap.pixels || bitmap.width <= 0 || bitmap.height <= 0)
        return QImage();
    QImage picture(bitmap.width, bitmap.height, QImage::Format_ARGB32);
    for (int y = 0; y < bitmap.height; ++y) {
        const std::uint8_t* row = bitmap.pixels + std::ptrdiff_t(y) * bitmap.stride;
        auto* out = reinterpret_cast<QRgb*>(picture.scanLine(y));
        for (int x = 0; x < bitmap.width; ++x)
            out[x] = qRgba(row[x * 4 + 2], row[x * 4 + 1], row[x * 4], row[x * 4 + 3]);
    }
    const int s = CEffectIcons::kIconSide;
    // Two pixels stay free on each side for the outline: a 64 by 48 preview becomes 32 by 24 and
    // lands at (2, 6).
    const QImage scaled = picture.scaled(s - 4, s - 4, Qt::KeepAspectRatio, Qt::SmoothTransformation);
    QImage icon = Blank();
    QPainter p(&icon);
    const QPoint at((s - scaled.width()) / 2, (s - scaled.height()) / 2);
    p.drawImage(at, scaled);
    p.setPen(QColor(0x60, 0x60, 0x60));
    p.drawRect(QRect(at, scaled.size()).adjusted(-1, -1, 0, 0));
    return icon;
}

} // namespace

CEffectIcons& CEffectIcons::Instance()
{
    // Constructed on the first call, so effects must be loaded by then; later ones get the generic
    // icon.
    static CEffectIcons icons(GetAppContext().GetEffectMgr());
    return icons;
}

CEffectIcons::CEffectIcons(CEffectMgr* effects)
{
    m_images.Create(kIconSide, kIconSide);
    // These two go in first because kNoEffect and kGeneric are their fixed positions, 0 and 1.
    m_images.Add(NoEffectIcon());
    m_images.Add(GenericIcon());
    if (!effects)
        return;
    const int count = effects->GetEffectCount(kTransitionKind, true);
    for (int i = 0; i < count; ++i) {
        CEffect* effect = effects->GetEffectByKind(kTransitionKind, i);
        if (!effect)
            continue;
        const EffectBitmap* bitmap = effect->GetBitmap();
        const QImage icon = bitmap ? FromBitmap(*bitmap) : QImage();
        // When two effects share a name, the later one replaces the earlier entry.
        m_byName.insert(effect->GetName(), icon.isNull() ? kGeneric : m_images.Add(icon));
    }
}

int CEffectIcons::GetEffectImage(const QString& name) const
{
    if (name.isEmpty())
        return kNoEffect;
    return m_byName.value(name, kGeneric);
}
