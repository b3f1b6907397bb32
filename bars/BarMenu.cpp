/*
 * Edits the background, layout and music of the project menu's current page. Each handler looks up
 * that page, stores the choice in it and ends in Propagate, which may copy the look to the other
 * pages, rebuilds them after a layout change, and then notifies the menu and the views. Refresh
 * goes the other way and reads the page back into the controls, with m_refreshing set so that
 * moving the layout box is not taken for a choice by the user. The menu is fetched once, in the
 * constructor, and may be null, as may its current page; the handlers then do nothing.
 */
#include "bars/BarMenu.h"

#include "controls/CtrlComboBox.h"
#include "controls/CtrlEdit.h"
#include "controls/CtrlLabel.h"
#include "controls/OwnerDrawButton.h"
#include "core/MainDoc.h"
#include "core/ProjMenu.h"
#include "core/Project.h"
#include "editors/BrowseMedia.h"
#include "editors/CtrlAudioSel.h"
#include "editors/CtrlPicList.h"
#include "media/ThumbCache.h"
#include "platform/LangPack.h"
#include "util/AppContext.h"
#include "util/FontMgr.h"
#include "util/UiText.h"

#include <QPainter>
#include <QPixmap>
#include <QResizeEvent>

namespace {

constexpr unsigned kTextLayout = 10207;
constexpr unsigned kTextApplyLayout = 10234;
constexpr unsigned kTextBackground = 10172;
constexpr unsigned kTextTemplate = 10095;
constexpr unsigned kTextMakeDvd = 11009;
constexpr int kTemplatePicture = 212;
constexpr int kCacheCapacity = 2000;
constexpr int kThumbWidth = 56;
constexpr int kThumbHeight = 42;
// Size of both the drawn layout pictures and the image list that holds them, so the two stay
// equal.
constexpr int kPreviewWidth = 24;
constexpr int kPreviewHeight = 18;
constexpr int kCopyLook = 1 | 2 | 4;

QString TemplateText()
{
    return QLatin1Char('(') + LoadUiText(kTextTemplate) + QLatin1Char(')');
}

// The layout's link buttons in white on black, at the preview size.
QImage LayoutPreview(CProjMenuPageLayout& layout)
{
    QImage image(kPreviewWidth, kPreviewHeight, QImage::Format_RGB32);
    image.fill(Qt::black);
    // The layout object belongs to the menu and is only borrowed for drawing: it is shrunk so that
    // its cells fall inside the 24 by 18 picture, and must get the design size back afterwards, or
    // later users would compute button cells for the tiny size.
    layout.SetSize(kPreviewWidth, kPreviewHeight);
    // The row stride is passed in bytes, not pixels: 24 pixels of 4 bytes make 96.
    layout.FillButtonCells(image.bits(), static_cast<int>(image.bytesPerLine()), 0xFFFFFFFFu);
    layout.SetSize(kMenuDesignWidth, kMenuDesignHeight);
    return image;
}

} // namespace

CBarMenu::CBarMenu(QWidget* parent)
    : MessageHandler(parent), m_cache(std::make_unique<CExtThumbCache>(kCacheCapacity, kThumbWidth, kThumbHeight))
{
    setObjectName(QStringLiteral("BarMenu"));
    GetAppContext().SetWindow(CAppContext::kSlotBarMenu, this, 0);
    if (CProject* project = GetAppContext().GetProject())
        m_menu = project->GetMenu();

    m_backgrounds = new CCtrlPicList(m_cache.get());
    m_backgrounds->Create(QRect(), this, kIdBackgrounds, CCtrlPicList::kNoNames | CCtrlPicList::kNoDrag);
    m_backgrounds->SetSingleSelection(true);
    if (m_menu) {
        for (int i = 0; i < m_menu->GetBackgroundCount(); ++i)
            m_backgrounds->InsertPicture(m_menu->GetBackgroundFile(i), -1, false);
        m_backgrounds->RefreshThumbs(false);
        const int selected = m_menu->GetDefaultBackground();
        // The default index is checked against the list rather than the menu, so an index outside
        // the items selects nothing.
        if (selected >= 0 && selected < m_backgrounds->GetItemCount()) {
            m_backgrounds->SetItemState(selected, CListCtrl::StateSelected, CListCtrl::StateSelected);
            m_backgrounds->EnsureVisible(selected, false);
        }
    }
    connect(m_backgrounds, &CListCtrl::Clicked, this, [this](int item, const QPoint&) { ChooseTemplate(item); });

    m_layoutLabel = new CCtrlLabel(this);
    m_layoutLabel->Create(LoadUiText(kTextLayout) + QLatin1Char(':'), 0, QRect(), this, kIdLayoutLabel);
    m_layoutLabel->SetBkColor(Qt::white);
    m_layouts = new CCtrlComboBox(this);
    m_layouts->setFont(GetFontMgr().GetFont(1, 8, false, false));
    m_apply = new CCtrlBtnMac(LoadUiText(kTextApplyLayout), this);
    m_apply->setFont(GetFontMgr().GetFont(0, 8, false, false));
    m_layoutImages.Create(kPreviewWidth, kPreviewHeight);
    if (m_menu) {
        for (int i = 0; i < m_menu->GetLayoutCount(); ++i) {
            CProjMenuPageLayout* layout = m_menu->GetLayout(i);
            // The item carries the bare layout pointer, which Refresh and ApplyLayout cast back;
            // the menu's layouts must therefore outlive the box's entries. Items and pictures are
            // added in the same order, so one index serves both, and the default layout's index
            // can be used directly.
            m_layouts->addItem(layout->GetDisplayName(), QVariant::fromValue(static_cast<void*>(layout)));
            m_layoutImages.Add(LayoutPreview(*layout));
        }
        m_layouts->SetImageList(&m_layoutImages);
        m_layouts->setCurrentIndex(m_menu->GetDefaultLayout());
    }
    // Connected after the box is filled and its default chosen, so neither step applies a layout
    // to the page.
    connect(m_layouts, qOverload<int>(&QComboBox::currentIndexChanged), this, [this] {
        if (!m_refreshing)
            ApplyLayout();
    });
    // The box signals only a change of index; the button lets the layout already shown be applied
    // again.
    connect(m_apply, &CCtrlBtnMac::BnClicked, this, [this] { ApplyLayout(); });

    m_backgroundLabel = new CCtrlLabel(this);
    m_backgroundLabel->Create(LoadUiText(kTextBackground) + QLatin1Char(':'), 0, QRect(), this, kIdBackgroundLabel);
    m_backgroundLabel->SetBkColor(Qt::white);
    m_edit = new CCtrlEdit(this);
    m_edit->setReadOnly(true);
    m_edit->setFont(GetFontMgr().GetFont(6, 8, false, false));
    m_browse = new CCtrlBtnMac(QStringLiteral("..."), this);
    m_template = new CCtrlBtnMac(this);
    m_template->SetIcon(QPixmap::fromImage(platform::LangPack::Instance().Picture(kTemplatePicture)));
    connect(m_browse, &CCtrlBtnMac::BnClicked, this, [this] { BrowseBackground(); });
    connect(m_template, &CCtrlBtnMac::BnClicked, this, [this] { UseSelectedTemplate(); });

    m_music = new CCtrlAudioSel(this, kMusicChanged);
    m_music->SetOwner(this);
    m_makeDvdButton = new CCtrlBtnMac(LoadUiText(kTextMakeDvd, UiTextEllipsis), this);
    m_makeDvdButton->SetDlgCtrlID(kIdMakeDvd);
    m_makeDvdButton->setFont(GetFontMgr().GetFont(0, 8, false, false));
    connect(m_makeDvdButton, &CCtrlBtnMac::BnClicked, this, [this] {
        if (m_makeDvd)
            m_makeDvd();
    });
    // Replaces the defaults chosen above with what the current page really uses, or disables the
    // controls if there is no page.
    Refresh();
}

CBarMenu::~CBarMenu() = default;

void CBarMenu::OnUpdate(int, void*)
{
    Refresh();
}

// The button that starts making the DVD is left out, so it stays enabled even without a page.
void CBarMenu::EnableAll(bool enable)
{
    for (QWidget* w : std::initializer_list<QWidget*>{m_backgrounds, m_layoutLabel, m_layouts, m_apply,
                                                      m_backgroundLabel, m_edit, m_template, m_browse, m_music})
        w->setEnabled(enable);
}

// Brings the controls in line with the current page without changing it. Both exits must clear
// m_refreshing, or the layout box would stop applying choices.
void CBarMenu::Refresh()
{
    m_refreshing = true;
    CProjMenuPage* page = m_menu ? m_menu->GetCurrentPage() : nullptr;
    if (!page) {
        EnableAll(false);
        m_edit->SetWindowText(QString());
        m_music->SetMusicFile(nullptr);
        m_music->Refresh();
        m_refreshing = false;
        return;
    }
    EnableAll(true);
    bool isTemplate = false;
    for (int i = 0; i < m_backgrounds->GetItemCount(); ++i) {
        const QString* path = m_backgrounds->GetItemPath(i);
        // Case is ignored, so Sea.jpg in the list matches SEA.JPG in the page. An empty background
        // matches no item, and the edit box then shows it as empty text instead of the template
        // text.
        const bool same = path && !page->GetBackground().isEmpty() &&
                          path->compare(page->GetBackground(), Qt::CaseInsensitive) == 0;
        m_backgrounds->SetItemState(i, same ? CListCtrl::StateSelected : 0, CListCtrl::StateSelected);
        isTemplate = isTemplate || same;
    }
    m_edit->SetWindowText(isTemplate ? TemplateText() : page->GetBackground());
    // A layout name that matches no entry leaves index 0, so the box shows the first layout while
    // the page keeps its own.
    int layout = 0;
    for (int i = 0; i < m_layouts->count(); ++i) {
        const auto* entry = static_cast<CProjMenuPageLayout*>(m_layouts->itemData(i).value<void*>());
        if (entry && entry->GetName() == page->GetLayoutName()) {
            layout = i;
            break;
        }
    }
    m_layouts->setCurrentIndex(layout);
    // The control gets the address of the current page's music, so it has to be set again whenever
    // another page becomes current.
    m_music->SetMusicFile(&page->GetMusic());
    m_music->Refresh();
    m_refreshing = false;
}

void CBarMenu::ChooseTemplate(int item)
{
    CProjMenuPage* page = m_menu ? m_menu->GetCurrentPage() : nullptr;
    const QString* path = item >= 0 && item < m_backgrounds->GetItemCount() ? m_backgrounds->GetItemPath(item) : nullptr;
    if (!page || !path)
        return;
    m_edit->SetWindowText(TemplateText());
    m_template->setEnabled(false);
    page->SetBackground(*path);
    Propagate(false);
}

void CBarMenu::BrowseBackground()
{
    CProjMenuPage* page = m_menu ? m_menu->GetCurrentPage() : nullptr;
    if (!page)
        return;
    // An empty path means nothing was picked, and the page stays as it was.
    const QString path = BrowsePictureFile();
    if (path.isEmpty())
        return;
    m_edit->SetWindowText(path);
    m_template->setEnabled(true);
    page->SetBackground(path);
    Propagate(false);
}

void CBarMenu::UseSelectedTemplate()
{
    // With nothing selected the first background is taken; if the list is empty, ChooseTemplate
    // rejects index 0 because it is not below the item count.
    int item = m_backgrounds->GetNextItem(-1, CListCtrl::NextSelected);
    if (item < 0)
        item = 0;
    ChooseTemplate(item);
}

void CBarMenu::ApplyLayout()
{
    CProjMenuPage* page = m_menu ? m_menu->GetCurrentPage() : nullptr;
    const int index = m_layouts->currentIndex();
    if (!page || index < 0)
        return;
    auto* layout = static_cast<CProjMenuPageLayout*>(m_layouts->itemData(index).value<void*>());
    if (!layout)
        return;
    page->ApplyLayout(*layout, false);
    Propagate(true);
}

// Last step of each edit, called once the current page holds the new value. The order matters:
// looks are copied first, so that the rebuild and the notifications see the final state of all the
// pages.
void CBarMenu::Propagate(bool rebuild)
{
    CProjMenuPage* current = m_menu ? m_menu->GetCurrentPage() : nullptr;
    if (!current)
        return;
    const bool alike = m_menu->GetOptionFlag();
    if (alike) {
        // With the option on, main and chapter pages alike take the current page's look; the
        // current page is skipped as it is the source.
        for (int kind : {CProjMenuPage::MainPage, CProjMenuPage::ChapterPage}) {
            const int flags = kind == CProjMenuPage::MainPage ? CProjMenu::HasMainPages : CProjMenu::HasChapterPages;
            for (int i = 0; i < m_menu->GetPageCount(flags); ++i) {
                CProjMenuPage* page = m_menu->GetPage(kind, i);
                if (page && page != current)
                    current->CopyLook(*page, kCopyLook);
            }
        }
    }
    if (rebuild) {
        // A rebuild covers both kinds of page if the look was copied to both, otherwise just the
        // kind of the current page: a layout applied to a chapter page leaves the main pages
        // alone.
        const int kindFlags =
            current->GetKind() == CProjMenuPage::MainPage ? CProjMenu::HasMainPages : CProjMenu::HasChapterPages;
        m_menu->RebuildMenuPages(alike ? CProjMenu::HasMainPages | CProjMenu::HasChapterPages : kindFlags);
    }
    m_menu->NotifyChanged();
    if (CMainDoc* doc = CMainDoc::GetActiveDoc())
        doc->UpdateAllViews(nullptr, kHintMenuPage, this);
}

void CBarMenu::OnMessage(const platform::MessageEvent& message)
{
    // The music control reports a change with the message number given to it in the constructor;
    // music needs no rebuild of the pages.
    if (message.Message() == kMusicChanged)
        Propagate(false);
}

QSize CBarMenu::minimumSizeHint() const
{
    // The layout row's apply button ends at 440; the background box needs room before
    // its two buttons (see resizeEvent).
    return QSize(440 + 30, 0);
}

void CBarMenu::resizeEvent(QResizeEvent* event)
{
    const int cx = event->size().width();
    if (cx <= 0 || event->size().height() <= 0)
        return;
    // Left and right margins are 30. At the minimum width of 470 the list is 410 wide, the edit
    // box runs from 150 to 380, and its two buttons from 386 to 410 and from 416 to 440; the music
    // control ends at 310, ahead of the DVD button at 320.
    m_backgrounds->setGeometry(30, 20, cx - 60, 54);
    m_layoutLabel->setGeometry(30, 93, 100, 16);
    m_layouts->setGeometry(150, 91, 200, 24);
    m_apply->setGeometry(360, 89, 80, 24);
    m_backgroundLabel->setGeometry(30, 128, 100, 16);
    m_edit->setGeometry(150, 124, cx - 240, 24);
    m_browse->setGeometry(cx - 84, 124, 24, 24);
    m_template->setGeometry(cx - 54, 124, 24, 24);
    m_music->setGeometry(68, 159, cx - 98 - 130, 32);
    m_makeDvdButton->setGeometry(cx - 150, 163, 120, 24);
}

void CBarMenu::paintEvent(QPaintEvent*)
{
    QPainter(this).fillRect(rect(), Qt::white);
}
