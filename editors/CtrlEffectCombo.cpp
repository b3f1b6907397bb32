/*
 * Turns the preview bitmaps of transitions into list pictures and fills a drop-down list with the
 * transitions of an effect manager. HasEffectPreview checks a bitmap's description before
 * EffectPreviewImage copies its pixels. CCtrlEffectImgLst collects the built-in pictures and those
 * copies in its constructor and remembers their indices by picture number and by effect name.
 * CCtrlEffectCombo::Create then looks the indices up for its entries and keeps the effect pointer
 * as item data, from which GetEffect and FindEffect work.
 */
#include "editors/CtrlEffectCombo.h"

#include "core/EffectMgr.h"
#include "platform/LangPack.h"
#include "util/AppContext.h"
#include "util/FontMgr.h"
#include "util/UiText.h"

#include <QPainter>

#include <cstdlib>

namespace {

constexpr int kMaxPreviewSide = 4096;

// Scaled to the image size with a one-pixel black frame.
QImage FitForList(const QImage& picture, QSize size)
{
    QImage fitted = picture.convertToFormat(QImage::Format_ARGB32)
                        .scaled(size, Qt::IgnoreAspectRatio, Qt::SmoothTransformation);
    QPainter p(&fitted);
    p.setPen(Qt::black);
    // With a one-pixel pen drawRect covers one pixel more than the rectangle's size each way. For
    // a 48 by 36 picture the 47 by 35 rectangle therefore marks columns 0 and 47 and rows 0 and
    // 35.
    p.drawRect(fitted.rect().adjusted(0, 0, -1, -1));
    return fitted;
}

} // namespace

bool HasEffectPreview(CEffect& effect)
{
    const EffectBitmap* bitmap = effect.GetBitmap();
    // The stride may be negative for bottom-up rows, so its size is compared. The side limits are
    // tested first, which keeps width * 4 at 16384 or less.
    return bitmap && bitmap->pixels && bitmap->width >= 1 && bitmap->height >= 1 && bitmap->width <= kMaxPreviewSide &&
           bitmap->height <= kMaxPreviewSide && std::abs(bitmap->stride) >= bitmap->width * 4;
}

QImage EffectPreviewImage(CEffect& effect)
{
    if (!HasEffectPreview(effect))
        return QImage();
    const EffectBitmap* bitmap = effect.GetBitmap();
    const int rowBytes = std::abs(bitmap->stride);
    // The image has pixels of its own, so it stays valid after the effect's library has been
    // unloaded.
    QImage image(bitmap->width, bitmap->height, QImage::Format_ARGB32);
    for (int y = 0; y < bitmap->height; ++y) {
        // Bottom-up rows (negative stride) start with the bottom row at the lowest address.
        const int row = bitmap->stride < 0 ? bitmap->height - 1 - y : y;
        // pixels points to the lowest address whatever the row order. With height 3 and stride
        // -16, the top line y = 0 comes from row 2, at byte 32. The offset is computed in
        // ptrdiff_t because rows times stride can exceed an int.
        const std::uint8_t* src = bitmap->pixels + static_cast<std::ptrdiff_t>(row) * rowBytes;
        auto* dst = reinterpret_cast<QRgb*>(image.scanLine(y));
        // The source holds blue, green, red and alpha in this byte order, while qRgba takes red
        // first.
        for (int x = 0; x < bitmap->width; ++x)
            dst[x] = qRgba(src[x * 4 + 2], src[x * 4 + 1], src[x * 4], src[x * 4 + 3]);
    }
    return image;
}

const CCtrlEffectImgLst& CCtrlEffectImgLst::GetInstance()
{
    static const CCtrlEffectImgLst instance;
    return instance;
}

CCtrlEffectImgLst::CCtrlEffectImgLst(const QString& pluginFolder)
{
    const platform::LangPack& pack = platform::LangPack::Instance();
    const QImage first = pack.Picture(static_cast<int>(kPicRandom));
    // The first built-in picture sets the size of all images; without it the list uses 48 by 36.
    Create(first.isNull() ? 48 : first.width(), first.isNull() ? 36 : first.height());
    for (unsigned id : {kPicRandom, kPicSlides, kPicNoPicture, kPicNoEffect}) {
        QImage picture = pack.Picture(static_cast<int>(id));
        if (picture.isNull()) { // a pack without the picture still keeps the indices
            picture = QImage(ImageSize(), QImage::Format_ARGB32);
            picture.fill(Qt::white);
        }
        m_bitmapImages[id] = Add(picture.scaled(ImageSize()));
    }
    // The manager lives until the end of this constructor. Nothing of its effects is kept but the
    // copied pictures and names.
    CEffectMgr manager(pluginFolder);
    const int count = manager.GetEffectCount(kEffectTransition, true);
    for (int i = 0; i < count; ++i) {
        CEffect* effect = manager.GetEffectByKind(kEffectTransition, i);
        if (!effect)
            continue;
        const QImage preview = EffectPreviewImage(*effect);
        if (preview.isNull())
            continue;
        const int index = Add(FitForList(preview, ImageSize()));
        // emplace keeps the first picture when two effects share a name.
        if (index >= 0)
            m_effectImages.emplace(effect->GetName(), index);
    }
}

int CCtrlEffectImgLst::Lookup(unsigned pictureId) const
{
    const auto it = m_bitmapImages.find(pictureId);
    return it == m_bitmapImages.end() ? -1 : it->second;
}

int CCtrlEffectImgLst::GetEffectImage(const QString& name) const
{
    if (name.isEmpty())
        return Lookup(kPicNoEffect);
    const auto it = m_effectImages.find(name);
    return it == m_effectImages.end() ? Lookup(kPicNoPicture) : it->second;
}

CCtrlEffectCombo::CCtrlEffectCombo(QWidget* parent)
    : CCtrlComboBox(parent)
{
}

void CCtrlEffectCombo::Create(bool withRandom, CEffectMgr* manager, const CCtrlEffectImgLst* images)
{
    m_manager = manager ? manager : GetAppContext().GetEffectMgr();
    m_withRandom = withRandom;
    const CCtrlEffectImgLst& list = images ? *images : CCtrlEffectImgLst::GetInstance();
    clear();
    SetImageList(&list);
    if (withRandom) {
        // The random entry has no item data, so GetEffect reads a null pointer for it.
        addItem(LoadUiText(kTextRandom));
        SetItemImage(0, list.Lookup(CCtrlEffectImgLst::kPicRandom));
    }
    const int effects = m_manager ? m_manager->GetEffectCount(kEffectTransition, true) : 0;
    for (int i = 0; i < effects; ++i) {
        CEffect* effect = m_manager->GetEffectByKind(kEffectTransition, i);
        if (!effect)
            continue;
        // The entry holds a plain pointer that it does not own, so the manager and its effects
        // must live as long as the entries are used.
        addItem(effect->GetDisplayName(), QVariant::fromValue(static_cast<void*>(effect)));
        // A library without a preview keeps the no-picture picture even when its name is known.
        const bool hasPicture = HasEffectPreview(*effect);
        // The entry just added is count() - 1, not i: the random entry and skipped null effects
        // shift the numbering. With a random entry, effect 0 becomes entry 1.
        SetItemImage(count() - 1, hasPicture ? list.GetEffectImage(effect->GetName())
                                              : list.Lookup(CCtrlEffectImgLst::kPicNoPicture));
    }
    setFont(GetFontMgr().GetFont(0, 8, false, false));
    setCurrentIndex(count() > 0 ? 0 : -1);
}

CEffect* CCtrlEffectCombo::GetEffect(int index) const
{
    if (index < 0 || index >= count())
        return nullptr;
    return static_cast<CEffect*>(itemData(index).value<void*>());
}

int CCtrlEffectCombo::FindEffect(const QString& name) const
{
    for (int i = 0; i < count(); ++i)
        if (CEffect* effect = GetEffect(i); effect && effect->GetName().compare(name, Qt::CaseInsensitive) == 0)
            return i;
    return -1;
}
