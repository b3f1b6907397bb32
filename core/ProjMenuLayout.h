#pragma once
// One fixed DVD menu page layout: where the title, the link buttons and the navigation
// buttons of a page go, in design units of 800 x 600 scaled to an output size.
#include <QRect>
#include <QString>

#include <cstdint>

// Item kinds of a menu page.
enum MenuItemKind : int {
    MenuItemTitle = 0,
    MenuItemLink = 1,
    MenuItemPrev = 2,
    MenuItemNext = 3,
    MenuItemBack = 4,
    MenuItemPlayAll = 5,
    MenuItemKindCount = 6,
};

// Menu rectangles: left, top, right, bottom.
struct MenuRect {
    int left = 0;
    int top = 0;
    int right = 0;
    int bottom = 0;

    int Width() const { return right - left; }
    int Height() const { return bottom - top; }
    bool IsEmpty() const { return right <= left || bottom <= top; }
    bool operator==(const MenuRect&) const = default;
};

inline constexpr int kMenuDesignWidth = 800;
inline constexpr int kMenuDesignHeight = 600;

// Scales one coordinate from design units: v x size / design, rounded half up.
int ScaleMenuCoord(int value, int size, int design);

class CProjMenuPageLayout {
public:
    enum Variant { Grid = 0, LeftColumn = 1, RightColumn = 2, DiagonalNW = 3, DiagonalNE = 4 };

    CProjMenuPageLayout(int buttonCount, int variant);

    // The button count for link buttons, 1 for every other kind.
    int GetCount(int kind) const;
    int GetVariant() const { return m_variant; }
    void SetSize(int width, int height);
    // Rectangle of the item of that kind (the link button of that index) at the output size.
    MenuRect GetRect(int kind, int index) const;
    // "%d.%s": button count and variant letters.
    QString GetName() const;
    // "%d - %s": button count and the variant's UI text.
    QString GetDisplayName() const;
    // Sets every pixel inside each link button's rectangle (at the output size) to value.
    // pixels points at row 0; stride is the byte distance from one row to the next.
    void FillButtonCells(std::uint8_t* pixels, int stride, std::uint32_t value) const;

    int GetColumns() const { return m_columns; }
    int GetRows() const { return m_rows; }
    int GetCellWidth() const { return m_cellWidth; }
    int GetCellHeight() const { return m_cellHeight; }

private:
    MenuRect Scale(const MenuRect& rect) const;

    int m_buttonCount;
    int m_variant;
    int m_designWidth = kMenuDesignWidth;
    int m_designHeight = kMenuDesignHeight;
    MenuRect m_title{80, 60, 720, 124};
    // Previous, next and back to the main menu side by side, apart and each wide enough
    // for its default label; play all at the right.
    MenuRect m_prev{80, 476, 224, 540};
    MenuRect m_next{240, 476, 384, 540};
    MenuRect m_back{400, 476, 544, 540};
    MenuRect m_playAll{560, 476, 720, 540};
    MenuRect m_linkArea{80, 124, 720, 476};
    int m_width = kMenuDesignWidth;
    int m_height = kMenuDesignHeight;
    int m_cellWidth = 1;
    int m_cellHeight = 1;
    int m_columns = 1;
    int m_rows = 1;
};

// The 16 layouts in their fixed order: (buttons, variant).
inline constexpr int kMenuLayoutCount = 16;
inline constexpr int kMenuLayoutTable[kMenuLayoutCount][2] = {
    {1, 0}, {2, 0}, {2, 1}, {2, 2}, {2, 3}, {2, 4}, {3, 0}, {3, 1},
    {3, 2}, {3, 3}, {3, 4}, {4, 0}, {6, 0}, {8, 0}, {9, 0}, {12, 0},
};
// Index of the four-button layout, a new menu's default.
inline constexpr int kDefaultMenuLayout = 11;
