/*
 * Computes where the title, the link buttons and the navigation buttons of a menu page go. The
 * constructor splits the link area into equal cells, with columns and rows chosen by the variant.
 * GetRect picks the cell of a button, fits a 4:3 picture into it and passes the result through
 * Scale, which converts design units to the size given to SetSize. FillButtonCells paints those
 * same rectangles into a pixel buffer, so SetSize has to come before either call if the output is
 * not 800 x 600.
 */
#include "core/ProjMenuLayout.h"

#include "util/UiText.h"

#include <algorithm>
#include <cmath>
#include <cstring>

namespace {

// Both tables are indexed by Variant, so their order must follow that enum.
const char* const kVariantLetters[] = {"C", "L", "R", "NW", "NE"};
const unsigned kVariantTexts[] = {10178, 10208, 10236, 10190, 10189};

bool IsKnownVariant(int variant)
{
    return variant >= 0 && variant <= 4;
}

} // namespace

int ScaleMenuCoord(int value, int size, int design)
{
    // The double arithmetic keeps the fraction until the final cast: 124 at size 576 and design
    // 600 gives 119.04, stored as 119.
    return static_cast<int>(static_cast<double>(value) * size / design + 0.5);
}

CProjMenuPageLayout::CProjMenuPageLayout(int buttonCount, int variant)
    : m_buttonCount(std::max(buttonCount, 1)), m_variant(IsKnownVariant(variant) ? variant : Grid)
{
    const int count = m_buttonCount;
    switch (m_variant) {
    case Grid: {
        m_rows = 1;
        // Searches down from the square root for the largest divisor, so the grid has no empty
        // cell and is at least as wide as it is high. 12 starts at 3 and gives 3 rows of 4; 3
        // skips the loop and stays 1 row of 3.
        for (int r = static_cast<int>(std::sqrt(static_cast<double>(count))); r > 1; --r) {
            if (count % r == 0) {
                m_rows = r;
                break;
            }
        }
        m_columns = count / m_rows;
        break;
    }
    case LeftColumn:
    case RightColumn:
        m_columns = 3;
        m_rows = count;
        break;
    default:
        m_columns = count;
        m_rows = count;
        break;
    }
    m_cellWidth = std::max(m_linkArea.Width() / m_columns, 1);
    m_cellHeight = std::max(m_linkArea.Height() / m_rows, 1);
}

int CProjMenuPageLayout::GetCount(int kind) const
{
    return kind == MenuItemLink ? m_buttonCount : 1;
}

void CProjMenuPageLayout::SetSize(int width, int height)
{
    m_width = width;
    m_height = height;
}

MenuRect CProjMenuPageLayout::Scale(const MenuRect& rect) const
{
    return {ScaleMenuCoord(rect.left, m_width, m_designWidth), ScaleMenuCoord(rect.top, m_height, m_designHeight),
            ScaleMenuCoord(rect.right, m_width, m_designWidth), ScaleMenuCoord(rect.bottom, m_height, m_designHeight)};
}

MenuRect CProjMenuPageLayout::GetRect(int kind, int index) const
{
    switch (kind) {
    case MenuItemTitle:
        return Scale(m_title);
    case MenuItemPrev:
        return Scale(m_prev);
    case MenuItemNext:
        return Scale(m_next);
    case MenuItemBack:
        return Scale(m_back);
    case MenuItemPlayAll:
        return Scale(m_playAll);
    case MenuItemLink:
        break;
    default:
        return {};
    }
    int column = 0;
    int row = 0;
    switch (m_variant) {
    case Grid:
        column = index % m_columns;
        row = index / m_columns;
        break;
    case LeftColumn:
        row = index;
        break;
    case RightColumn:
        column = 2;
        row = index;
        break;
    case DiagonalNW:
        column = row = index;
        break;
    default:
        column = m_buttonCount - index - 1;
        row = index;
        break;
    }
    const int cellLeft = m_linkArea.left + column * m_cellWidth;
    const int cellTop = m_linkArea.top + row * m_cellHeight;
    // Example for a four-button grid: cells are 320 x 176, 60 percent of that is 192 x 105, and
    // since 3 * 192 exceeds 4 * 105 the width shrinks to 140. Button 0 then starts at 170, 159.
    int w = static_cast<int>(0.6 * m_cellWidth);
    int h = static_cast<int>(0.6 * m_cellHeight);
    if (3 * w > 4 * h)
        w = 4 * h / 3;
    else
        h = 3 * w / 4;
    const int left = cellLeft + (m_cellWidth - w) / 2;
    const int top = cellTop + (m_cellHeight - h) / 2;
    return Scale({left, top, left + w, top + h});
}

QString CProjMenuPageLayout::GetName() const
{
    return QStringLiteral("%1.%2").arg(m_buttonCount).arg(QLatin1String(kVariantLetters[m_variant]));
}

QString CProjMenuPageLayout::GetDisplayName() const
{
    return QStringLiteral("%1 - %2").arg(m_buttonCount).arg(LoadUiText(kVariantTexts[m_variant]));
}

void CProjMenuPageLayout::FillButtonCells(std::uint8_t* pixels, int stride, std::uint32_t value) const
{
    if (!pixels)
        return;
    for (int i = 0; i < m_buttonCount; ++i) {
        const MenuRect rect = GetRect(MenuItemLink, i);
        const int left = std::max(rect.left, 0);
        const int top = std::max(rect.top, 0);
        const int right = std::min(rect.right, m_width);
        const int bottom = std::min(rect.bottom, m_height);
        for (int y = top; y < bottom; ++y) {
            // The offsets are widened to ptrdiff_t before multiplying, so a large buffer does not
            // overflow int.
            std::uint8_t* row = pixels + static_cast<std::ptrdiff_t>(y) * stride;
            for (int x = left; x < right; ++x)
                std::memcpy(row + static_cast<std::ptrdiff_t>(x) * 4, &value, 4);
        }
    }
}
