/*
 * Cuts a horizontal picture strip into button pictures and hands them to the bar's actions as
 * icons. MakeIcons derives a lightened and a grey copy of the whole strip through CCtrlTbBmp,
 * slices all three versions alike and joins slices of the same position into one icon. Actions
 * must already be in the bar when the images are set, since icons go only to those present.
 */
#include "controls/CtrlToolBar.h"

#include "controls/CtrlTbBmp.h"
#include "platform/LangPack.h"

#include <QAction>
#include <QPixmap>
#include <QWidgetAction>

namespace {

// The slices of a strip with the mask colour made transparent.
std::vector<QImage> Slice(const QImage& strip, QRgb mask, int width)
{
    std::vector<QImage> pictures;
    // A width of zero would never advance the loop below.
    if (width < 1)
        return pictures;
    const QImage source = strip.convertToFormat(QImage::Format_ARGB32);
    // A strip 100 pixels wide with 16 pixel buttons gives six slices, starting at 0 to 80.
    for (int x = 0; x + width <= source.width(); x += width) {
        QImage picture = source.copy(x, 0, width, source.height());
        for (int y = 0; y < picture.height(); ++y) {
            auto* line = reinterpret_cast<QRgb*>(picture.scanLine(y));
            for (int i = 0; i < picture.width(); ++i)
                if ((line[i] & 0xFFFFFFu) == (mask & 0xFFFFFFu))
                    line[i] = 0;
        }
        pictures.push_back(picture);
    }
    return pictures;
}

} // namespace

CCtrlToolBar::CCtrlToolBar(int buttonWidth, int buttonHeight, QWidget* parent)
    : QToolBar(parent)
    , m_buttonWidth(buttonWidth)
    , m_buttonHeight(buttonHeight)
{
    setIconSize(QSize(buttonWidth, buttonHeight));
}

std::vector<QIcon> CCtrlToolBar::MakeIcons(const QImage& strip, QRgb mask, int buttonWidth)
{
    std::vector<QIcon> icons;
    if (strip.isNull())
        return icons;
    CCtrlTbBmp idle(mask), disabled(mask);
    idle.SetBitmap(strip);
    idle.MakeIdle(mask);
    disabled.SetBitmap(strip);
    disabled.MakeDisabled(mask);
    const std::vector<QImage> hot = Slice(strip, mask, buttonWidth);
    const std::vector<QImage> normal = Slice(idle.Bitmap(), mask, buttonWidth);
    const std::vector<QImage> grey = Slice(disabled.Bitmap(), mask, buttonWidth);
    // The processors used here keep the picture's size, so the three lists are equally long and
    // one index serves them all.
    for (std::size_t i = 0; i < hot.size(); ++i) {
        QIcon icon;
        icon.addPixmap(QPixmap::fromImage(normal[i]), QIcon::Normal);
        icon.addPixmap(QPixmap::fromImage(hot[i]), QIcon::Active);
        icon.addPixmap(QPixmap::fromImage(grey[i]), QIcon::Disabled);
        icons.push_back(icon);
    }
    return icons;
}

bool CCtrlToolBar::LoadImages(int pictureId, QRgb mask)
{
    return SetImages(platform::LangPack::Instance().Picture(pictureId), mask);
}

bool CCtrlToolBar::SetImages(const QImage& strip, QRgb mask)
{
    if (strip.isNull())
        return false;
    const std::vector<QIcon> icons = MakeIcons(strip, mask, m_buttonWidth);
    // Counts the actions that take a picture, so separators and widgets use up no slice; actions
    // beyond the last slice keep the icon they had.
    std::size_t next = 0;
    for (QAction* action : actions()) {
        if (action->isSeparator() || qobject_cast<QWidgetAction*>(action))
            continue;
        if (next < icons.size())
            action->setIcon(icons[next]);
        ++next;
    }
    return true;
}
