#pragma once
// The project's DVD menu: main pages whose link buttons lead to the album groups, chapter
// pages whose link buttons lead to the albums of one group. Item rectangles are in design
// units of 800 x 600.
#include "core/MenuSource.h"
#include "core/MusicFile.h"
#include "core/ProjItem.h"
#include "core/ProjMenuLayout.h"
#include "core/StyledString.h"

#include <QMap>
#include <QString>
#include <QStringList>

#include <cstdint>
#include <memory>
#include <vector>

class CArchive;
class CProjMenuPage;
class PLAnyBmp;
class QPainter;

// Label placement relative to the item's picture.
enum MenuLabelPlacement : int {
    MenuLabelLeft = 0,
    MenuLabelRight = 1,
    MenuLabelAbove = 2,
    MenuLabelBelow = 3,
    MenuLabelOver = 4,
};

// Numbering flags of a label.
enum MenuNumbering : int {
    MenuNumberPrefix = 1, // "%d. " before the text
    MenuNumberPages = 2,  // " %d/%d" page number and page count after it
};

// Navigation actions.
enum MenuAction : int {
    MenuActionNone = 0,
    MenuActionPlayAlbum = 1,   // target: project-wide album index
    MenuActionMainPage = 2,    // target: main page index, extra: link button to select
    MenuActionChapterPage = 3, // target: index in the chapter-page list
    MenuActionPlayAll = 4,
};

// Built-in pictures of the language pack.
inline constexpr int kMenuButtonPicture = 222;
inline constexpr int kMenuBrokenPicture = 206;

class CProjMenuPageItem : public CObject {
public:
    static const CRuntimeClass classCProjMenuPageItem;

    CProjMenuPageItem();
    CProjMenuPageItem(CProjMenuPage* page, int kind);
    ~CProjMenuPageItem() override;
    CProjMenuPageItem(const CProjMenuPageItem&) = delete;
    CProjMenuPageItem& operator=(const CProjMenuPageItem&) = delete;

    const CRuntimeClass* GetRuntimeClass() const override { return &classCProjMenuPageItem; }
    void Serialize(CArchive& ar) override;

    CProjMenuPage* GetPage() const { return m_page; }
    void SetPage(CProjMenuPage* page) { m_page = page; }
    int GetKind() const { return m_kind; }
    bool IsHidden() const { return m_bHidden != 0; }
    void SetHidden(bool hidden) { m_bHidden = hidden ? 1 : 0; }

    CStyledString& GetLabel() { return m_label; }
    const CStyledString& GetLabel() const { return m_label; }
    int GetLabelLayout() const { return m_numbering; }
    void SetLabelLayout(int numbering) { m_numbering = numbering; }
    int GetShape() const { return m_placement; }
    void SetShape(int placement) { m_placement = placement; }
    int GetLinkIndex() const { return m_link; }
    void SetLinkIndex(int index) { m_link = index; }
    std::uint32_t GetFrameColor() const { return m_frameColor; }
    void SetFrameColor(std::uint32_t color) { m_frameColor = color; }
    void SetAction(int action, int target, int extra);
    void GetAction(int* action, int* target = nullptr, int* extra = nullptr) const;

    // Sets the reload flag when the width or height changes.
    void SetRect(const MenuRect& rect);
    // The rectangle, scaled to width x height when both are above 0.
    MenuRect GetRect(int width = 0, int height = 0) const;

    const QString& GetPicture() const { return m_picture; }
    // A path clears the built-in picture; both drop the cached pictures. The view (not
    // stored) shows a slide's file as the slide shows it.
    void SetPicture(const QString& path, const CMenuPictureView& view = {});
    const CMenuPictureView& GetPictureView() const { return m_pictureView; }
    int GetBuiltinPicture() const { return m_builtinPicture; }
    void SetBuiltinPicture(int number);
    bool HasPicture() const { return !m_picture.isEmpty() || m_builtinPicture != 0; }
    void InvalidatePicture() { m_bReload = 1; }

    // Titles and links: same kind; navigation kinds (2 to 5): any navigation kind.
    bool IsSameKindGroup(const CProjMenuPageItem& other) const;

    // With a link to an album of the project, the text becomes the menu title of the
    // album's group (main page) or of the album (chapter page) and the label takes the
    // title back; otherwise the label takes the text as it is.
    void SetLabelText(const QString& text, IMenuSource* source);
    void CommitLabelText(IMenuSource* source) { SetLabelText(m_label.GetText(), source); }
    // The text shown: numbering prefix + label text + page suffix.
    QString ComposeLabelText() const;

    void CollectFiles(QMap<QString, QString>& files) const;

    // Makes the cached picture (and, for a scale other than 1, the scaled one) ready.
    void LoadPicture(double scaleX, double scaleY);
    bool IsPictureCurrent(double scaleX, double scaleY) const;
    // what: 1 picture and label, 2 selection frame, 4 the picture alone, 8 the label alone
    // (an editor draws its own marks between the two).
    void Draw(QPainter& painter, double scaleX, double scaleY, int what);

    // The decoded picture fitted to the rectangle, or null.
    const PLAnyBmp* GetCachedPicture() const { return m_cached.get(); }
    const PLAnyBmp* GetScaledPicture() const { return m_scaled.get(); }

private:
    void DropPictures();

    CProjMenuPage* m_page = nullptr;
    int m_kind = MenuItemLink;
    int m_bHidden = 0;
    MenuRect m_rect;
    CStyledString m_label;
    int m_numbering = 0;
    QString m_picture;
    CMenuPictureView m_pictureView;
    int m_builtinPicture = 0;
    int m_placement = MenuLabelBelow;
    std::uint32_t m_frameColor = 0;
    std::unique_ptr<PLAnyBmp> m_cached;
    std::unique_ptr<PLAnyBmp> m_scaled;
    int m_bReload = 0;
    int m_link = -1;
    int m_action = MenuActionNone;
    int m_target = 0;
    int m_extra = 0;
};

class CProjMenuPage : public CObject {
public:
    static const CRuntimeClass classCProjMenuPage;

    enum Kind { MainPage = 1, ChapterPage = 2 };

    CProjMenuPage();
    CProjMenuPage(int kind, int group);
    ~CProjMenuPage() override;
    CProjMenuPage(const CProjMenuPage&) = delete;
    CProjMenuPage& operator=(const CProjMenuPage&) = delete;

    const CRuntimeClass* GetRuntimeClass() const override { return &classCProjMenuPage; }
    void Serialize(CArchive& ar) override;

    int GetKind() const { return m_kind; }
    int GetGroup() const { return m_group; }
    int GetPageNumber() const { return m_pageNumber; }
    int GetPageCount() const { return m_pageCount; }
    void SetPageNumber(int number, int count)
    {
        m_pageNumber = number;
        m_pageCount = count;
    }

    const std::vector<std::unique_ptr<CProjMenuPageItem>>& GetItems() const { return m_items; }
    int CountItems(int kind) const;
    // The n-th item of that kind in list order, or null.
    CProjMenuPageItem* GetItem(int kind, int n) const;
    // Appends new items of that kind or deletes them from the end of the list until n remain.
    void SetItemCount(int kind, int n);
    void DeleteItems() { m_items.clear(); }

    const QString& GetBackground() const { return m_background; }
    void SetBackground(const QString& path) { m_background = path; }
    const QString& GetLayoutName() const { return m_layoutName; }
    CMusicFile& GetMusic() { return m_music; }
    const CMusicFile& GetMusic() const { return m_music; }
    // The page's highlight colour, or the "MenuClrSel" setting while it is below 0.
    std::uint32_t GetSelectColor() const;
    void SetSelectColor(int color) { m_selectColor = color; }

    // Places the items where the layout puts them; reset labels gives navigation items the
    // default label whole, else labels keep their text and take the default look.
    void ApplyLayout(CProjMenuPageLayout& layout, bool resetLabels);
    // Copies to the destination: 2 background, 4 music, 1 layout.
    void CopyLook(CProjMenuPage& destination, int flags) const;

    void CollectFiles(QMap<QString, QString>& files) const;

    // The default label of an item kind: Arial 20, centred, bold, black on a white outline.
    static CStyledString DefaultLabel(int kind, int buttonNumber);

private:
    int m_kind;
    int m_group;
    int m_pageNumber = 1;
    int m_pageCount = 1;
    std::vector<std::unique_ptr<CProjMenuPageItem>> m_items;
    QString m_background;
    QString m_layoutName;
    CMusicFile m_music;
    int m_selectColor = -1;
};

class CProjMenu : public CProjItem {
public:
    static const CRuntimeClass classCProjMenu;

    enum Flags { HasMainPages = 1, HasChapterPages = 2 };

    CProjMenu();
    ~CProjMenu() override;
    CProjMenu(const CProjMenu&) = delete;
    CProjMenu& operator=(const CProjMenu&) = delete;

    const CRuntimeClass* GetRuntimeClass() const override { return &classCProjMenu; }
    void Serialize(CArchive& ar) override;

    // The project whose groups and albums the pages follow (not owned; may be null).
    void SetSource(IMenuSource* source) { m_source = source; }
    IMenuSource* GetSource() const { return m_source; }

    int GetFlags() const { return m_flags; }
    // Mask 0: whether any flag is set; otherwise whether every bit of the mask is set.
    bool HasFlags(int mask) const;
    // When the flags change: stores them and rebuilds both kinds of pages.
    void SetFlags(int flags);
    // Deletes every page, clears the flags, then SetFlags(3).
    void Reset();

    int GetPageCount(int flags) const;
    // The global index of the page of that kind, or -1 when there is no such page.
    int ToGlobalPageIndex(int kind, int index) const;
    CProjMenuPage* GetPage(int kind, int index) const;
    CProjMenuPage* GetPageAt(int globalIndex) const;
    CProjMenuPage* GetCurrentPage() const;
    int GetCurrentPageIndex() const { return m_currentPage; }
    void SetCurrentPageIndex(int index) { m_currentPage = index; }
    void DeletePages(int flags);

    bool GetOptionFlag() const { return m_bUniformLook != 0; }
    void SetOptionFlag(bool uniform) { m_bUniformLook = uniform ? 1 : 0; }
    int GetDefaultBackground() const { return m_defaultBackground; }
    void SetDefaultBackground(int index) { m_defaultBackground = index; }
    int GetDefaultLayout() const { return m_defaultLayout; }
    void SetDefaultLayout(int index) { m_defaultLayout = index; }

    const QStringList& GetBackgroundFiles() const { return m_backgrounds; }
    int GetBackgroundCount() const { return static_cast<int>(m_backgrounds.size()); }
    // The background path, or empty outside the list.
    QString GetBackgroundFile(int index) const;
    int GetLayoutCount() const { return static_cast<int>(m_layouts.size()); }
    // The layout, or null outside the table.
    CProjMenuPageLayout* GetLayout(int index) const;

    // A new page of that kind, appended to its list, with the look of the last page.
    CProjMenuPage* AddPage(int kind, int group);
    // Makes the page counts follow the groups and albums; true when pages were added or
    // deleted.
    bool RebuildMenuPages(int flags);
    // Binds every item to its group or album and gives it its navigation action.
    void RebindMenuItems(int flags);
    // Gives every link button whose picture is still its target's menu picture the view of
    // that picture (the views are not stored); nothing else changes.
    void RefreshPictureViews();

    void CollectFiles(QMap<QString, QString>& files) const;

private:
    using PageList = std::vector<std::unique_ptr<CProjMenuPage>>;
    PageList& List(int kind) { return kind == CProjMenuPage::ChapterPage ? m_chapterPages : m_mainPages; }
    const PageList& List(int kind) const { return kind == CProjMenuPage::ChapterPage ? m_chapterPages : m_mainPages; }
    void ReadPages(CArchive& ar, PageList& pages);
    bool RebuildMainPages();
    bool RebuildChapterPages();
    void RebindMainPages();
    void RebindChapterPages();
    int AddLinkedPage(int kind, int group);

    IMenuSource* m_source = nullptr;
    int m_flags = 0;
    PageList m_mainPages;
    PageList m_chapterPages;
    int m_currentPage = -1;
    int m_bUniformLook = 1;
    int m_defaultBackground = 0;
    int m_defaultLayout = kDefaultMenuLayout;
    QStringList m_backgrounds;
    std::vector<std::unique_ptr<CProjMenuPageLayout>> m_layouts;
};
