/*
 * Puts one menu item on the canvas and lets the user edit its label and picture in a two-tab
 * dialog. The canvas object holds a plain pointer to the item: Draw reads it, OnRectChanged writes
 * the geometry back, and Activate runs the dialog and reports whether the project changed.
 * SetObject hands the item to both tabs, which write into the model at once and then invalidate
 * the canvas, so closing the dialog has nothing to apply or cancel. FindMenuLinkTarget decides for
 * both the canvas and the picture tab what a link leads to, depending on the kind of its page.
 */
#include "app/PanelMenuObj.h"

#include "controls/CtrlComboBox.h"
#include "controls/CtrlEdit.h"
#include "controls/CtrlLabel.h"
#include "controls/DefaultButton.h"
#include "controls/OwnerDrawButton.h"
#include "core/Album.h"
#include "core/Archive.h"
#include "core/ControlServices.h"
#include "core/ProjMenu.h"
#include "core/Project.h"
#include "editors/CtrlTxtEdit.h"
#include "util/AppContext.h"
#include "util/Folders.h"
#include "util/FontMgr.h"
#include "util/UiText.h"

#include <QPainter>
#include <QResizeEvent>

#include <cmath>

namespace {

constexpr unsigned kTextNoTarget = 10197;
constexpr unsigned kTextTabText = 10435; // 10255 names a slide without a picture
constexpr unsigned kTextTabPicture = 10225;
constexpr unsigned kTextDialogTitle = 10426;
constexpr unsigned kTextOk = 10217;
constexpr unsigned kTextPageNumber = 10421;
constexpr unsigned kTextNumbering = 10423;
constexpr unsigned kTextApplyToGroup = 10428;
constexpr unsigned kTextPictureHeading = 10424;
constexpr unsigned kTextAutomatic = 10430;
constexpr unsigned kTextOwn = 10429;
constexpr unsigned kTextShapeLabel = 10168;
// The order is the shape numbering: the combo box is filled from this array and its index is
// stored as the item's shape, so reordering the entries would relabel existing shapes.
constexpr unsigned kTextShapes[] = {10418, 10419, 10420, 10417};
constexpr unsigned kTextShapeToAll = 10416;
constexpr unsigned kTextPictureOrVideo = 10158;
constexpr const char* kPictureOrVideoTypes = "jpg;jpeg;gif;bmp;png;tif;tiff;tga;avi;mpg;mpeg;mp4;mov;wmv;mkv";

// Label layout bits the text tab's first check box shows.
constexpr int kNumberingBit = 1;  // links and play all: numbered buttons
constexpr int kPageNumberBit = 2; // title: page number and count

// Tab open when the dialog last closed; it lasts as long as the program runs.
int g_rememberedTab = 0;

// Adding a half before the cast rounds values from zero up to the nearest whole number: 2.4 gives
// 2 and 2.5 gives 3, where the cast alone would cut 2.9 to 2.
int Round(double value)
{
    return static_cast<int>(value + 0.5);
}

// The label layout bit that the text tab's numbering box controls for this kind of item; 0 means
// the kind has no such option and the box stays hidden.
int LayoutBitFor(int kind)
{
    if (kind == MenuItemTitle)
        return kPageNumberBit;
    if (kind == MenuItemLink || kind == MenuItemPlayAll)
        return kNumberingBit;
    return 0;
}

// QRect's right() and bottom() name the last pixel inside, so the + 1 puts the line one pixel
// beyond the rectangle. Callers therefore pass one that is a pixel smaller: for 100 pixels from 0
// they pass right() = 98, and the line runs at 99.
void DrawRectOutline(QPainter& painter, const QRect& r)
{
    const QPoint points[] = {r.topLeft(), QPoint(r.right() + 1, r.top()), QPoint(r.right() + 1, r.bottom() + 1),
                             QPoint(r.left(), r.bottom() + 1), r.topLeft()};
    painter.drawPolyline(points, 5);
}

CProject* CurrentProject()
{
    return GetAppContext().GetProject();
}

// The tab pages are white, and so are the buttons on them.
void MakeWhite(QWidget& page)
{
    QPalette palette = page.palette();
    palette.setColor(QPalette::Window, Qt::white);
    page.setPalette(palette);
}

} // namespace

// On success exactly one of group and album is set: a link on a main page leads to the group of
// its album, a link on a chapter page to the album itself. The target is cleared first, so a
// failed search leaves both null. An album without a group counts as no target on a main page.
bool FindMenuLinkTarget(const CProject* project, const CProjMenuPageItem& item, MenuLinkTarget& target)
{
    target = {};
    if (!project || item.GetLinkIndex() < 0 || !item.GetPage())
        return false;
    CAlbum* album = project->GetAlbum(item.GetLinkIndex());
    if (!album)
        return false; // the album was deleted: a link without target
    if (item.GetPage()->GetKind() == CProjMenuPage::MainPage) {
        target.group = album->GetGroup();
        return target.group != nullptr;
    }
    target.album = album;
    return true;
}

// ---- CPanelMenuObj -------------------------------------------------------------------

CPanelMenuObj::CPanelMenuObj(CCtrlCanvas* canvas, CProjMenuPageItem* item) : CCtrlCanvasObj(canvas), m_item(item) {}

bool CPanelMenuObj::Draw(QPainter& painter, bool selected, double scaleX, double scaleY)
{
    if (!m_item)
        return true;
    // Asked before anything is drawn, because the return value tells whether the picture already
    // fitted this scale. The scale is kept for Refresh, which loads the picture for it.
    const bool ready = m_item->IsPictureCurrent(scaleX, scaleY);
    m_scaleX = scaleX;
    m_scaleY = scaleY;
    // A QRect built from two points includes its second point, hence the - 1: a right edge of 200
    // at scale 0.5 becomes 99, which makes the width 100 from a left edge of 0.
    const QRect scaled(QPoint(Round(m_rect.left * scaleX), Round(m_rect.top * scaleY)),
                       QPoint(Round(m_rect.right * scaleX) - 1, Round(m_rect.bottom * scaleY) - 1));
    if (LeadsNowhere()) {
        CStyledString placeholder;
        placeholder.SetText(QLatin1Char('(') + LoadUiText(kTextNoTarget) + QLatin1Char(')'));
        placeholder.SetFace(QStringLiteral("Arial"));
        placeholder.SetSize(20);
        placeholder.SetStyle(288);
        placeholder.SetColor(0x808080);
        // The text is measured at its design size and then scaled: 30 units at a scale of 0.5 give
        // 15 pixels. A height that rounds to 0 leaves nothing to fit, so the placeholder is
        // skipped.
        const int height = Round(scaleY * placeholder.MeasureText(&painter, true).height());
        if (height > 0 && placeholder.FitToRect(0, height, &painter))
            placeholder.DrawInRect(painter, scaled, true);
    } else {
        // The item may change pen, brush or transform, so its drawing is kept between save and
        // restore.
        painter.save();
        m_item->Draw(painter, scaleX, scaleY, 4);
        painter.restore();
    }

    painter.save();
    painter.setBrush(Qt::NoBrush);
    // A hidden item keeps a dotted frame so that it can still be found on the canvas. Others get
    // two nested lines, and selecting one turns the outer line from gray to white.
    if (m_item->IsHidden()) {
        painter.setPen(QPen(Qt::black, 1, Qt::DotLine));
        DrawRectOutline(painter, scaled.adjusted(0, 0, -1, -1));
    } else {
        painter.setPen(selected ? Qt::white : Qt::gray);
        DrawRectOutline(painter, scaled.adjusted(0, 0, -1, -1));
        painter.setPen(Qt::black);
        DrawRectOutline(painter, scaled.adjusted(1, 1, -2, -2));
    }
    if (selected) {
        // Handles are numbered from 1, so the count itself is a valid number; a handle without a
        // point is skipped.
        for (int h = 1; h <= GetHandleCount(); ++h) {
            QPoint p;
            if (!GetHandlePoint(h, p))
                continue;
            // 7 x 7 design units centred on the handle point
            const int w = std::max(3, Round(7 * scaleX));
            const int hh = std::max(3, Round(7 * scaleY));
            const QPoint centre(Round(p.x() * scaleX), Round(p.y() * scaleY));
            const QRect handle(centre.x() - w / 2, centre.y() - hh / 2, w, hh);
            painter.fillRect(handle, Qt::white);
            painter.setPen(Qt::black);
            DrawRectOutline(painter, handle.adjusted(0, 0, -1, -1));
        }
    }
    painter.restore();
    // The title last: the outline and the handles never cover it.
    if (!LeadsNowhere()) {
        painter.save();
        m_item->Draw(painter, scaleX, scaleY, 8);
        painter.restore();
    }
    return ready;
}

// Copies the object's rectangle, in design units, back into the menu item, so that the model
// follows a move or resize.
void CPanelMenuObj::OnRectChanged()
{
    if (m_item)
        m_item->SetRect({m_rect.left, m_rect.top, m_rect.right, m_rect.bottom});
}

// Applies to links alone; a title or another kind of button has no target to lose and gives false.
bool CPanelMenuObj::LeadsNowhere() const
{
    if (!m_item || m_item->GetKind() != MenuItemLink)
        return false;
    MenuLinkTarget target;
    return !FindMenuLinkTarget(CurrentProject(), *m_item, target);
}

bool CPanelMenuObj::Activate()
{
    if (!m_item || LeadsNowhere())
        return false;
    // The dialog writes into the project as the user edits; closed without a change, it is
    // no change of the project.
    CProject* project = CurrentProject();
    // The comparison covers the whole stored project, since the dialog also changes albums, groups
    // and other items of the page. An edit that the user takes back by hand counts as no change.
    const QByteArray before = project ? StoredBytes(*project) : QByteArray();
    CPanelMenuObjEdit dialog;
    dialog.SetObject(this);
    GetAppContext().RunModalPaused(dialog);
    InvalidateCanvas();
    return project && StoredBytes(*project) != before;
}

// Uses the scale that Draw stored last, so the picture fits the canvas as it was last painted.
void CPanelMenuObj::Refresh()
{
    if (m_item)
        m_item->LoadPicture(m_scaleX, m_scaleY);
}

// ---- CPanelMenuObjEdit ---------------------------------------------------------------

CPanelMenuObjEdit::CPanelMenuObjEdit(QWidget* parent) : QDialog(parent)
{
    m_ok = new CCtrlBtnMac(LoadUiText(kTextOk), this);
    m_ok->setFont(GetFontMgr().GetFont(0, 8, false, false));
    m_ok->resize(100, 40);
    connect(m_ok, &CCtrlBtnMac::BnClicked, this, [this] { accept(); });
    SetDefaultButton(*this, m_ok);
    m_tabs = new CCtrlTabPanel(4, this);
    m_tabs->SetDlgCtrlID(-1);
    m_text = new XTabTxt(m_tabs);
    m_picture = new XTabPic(m_tabs);
    m_tabs->AddPage(0, m_text);
    m_tabs->AddPage(1, m_picture);
    m_tabs->SetActivePage(g_rememberedTab);
    setWindowTitle(LoadUiText(kTextDialogTitle));
    resize(400, 300);
    m_tabs->UpdatePageVisibility();
}

CPanelMenuObjEdit::~CPanelMenuObjEdit() = default;

int CPanelMenuObjEdit::RememberedTab()
{
    return g_rememberedTab;
}

// The tabs get their item before visibility is worked out, because whether the picture tab is
// shown depends on the kind of item. If the remembered tab was the picture tab of a link and a
// title is opened now, that tab is hidden and the text tab takes over.
void CPanelMenuObjEdit::SetObject(CPanelMenuObj* object)
{
    m_object = object;
    CProjMenuPageItem* item = object ? object->GetItem() : nullptr;
    m_text->SetItem(item, object);
    m_picture->SetItem(item, object);
    m_tabs->UpdatePageVisibility();
    if (m_tabs->IsPageHidden(m_tabs->GetActivePage()) || m_tabs->GetActivePage() < 0)
        m_tabs->SetActivePage(0);
}

void CPanelMenuObjEdit::resizeEvent(QResizeEvent* event)
{
    const int w = event->size().width();
    const int h = event->size().height();
    // In the initial 400 x 300 window the tabs take 380 x 260 from (10, 10) and the button starts
    // at (300, 270), so it sits just below them.
    m_tabs->setGeometry(10, 10, w - 20, h - 40);
    m_ok->setGeometry(w - 100, h - 30, 80, 24);
    QDialog::resizeEvent(event);
}

void CPanelMenuObjEdit::paintEvent(QPaintEvent*)
{
    QPainter(this).fillRect(rect(), Qt::white);
}

// Both accept and reject end here, so the tab is remembered and pending text is kept whichever way
// the dialog closes.
void CPanelMenuObjEdit::done(int result)
{
    // A label typed just before the dialog closes still becomes the button's title.
    m_text->Editor()->FlushChange();
    // The panel can report -1 for no active page, which must not be remembered as a tab.
    g_rememberedTab = std::max(0, m_tabs->GetActivePage());
    QDialog::done(result);
}

// ---- text tab ------------------------------------------------------------------------

CPanelMenuObjEdit::XTabTxt::XTabTxt(QWidget* panel) : MessageHandler(panel)
{
    MakeWhite(*this);
    m_editor = new CCtrlTxtEdit(this);
    m_editor->Create(CCtrlTxtEdit::kFeatureTextColour | CCtrlTxtEdit::kFeatureVertical, kLabelChanged);
    // The editor reports changes to its owner with the kLabelChanged message, which OnMessage
    // passes to OnLabelEdited.
    m_editor->SetOwner(this);
    const QFont& font = GetFontMgr().GetFont(4, 8, false, false);
    m_numbering = new CCtrlCheckBoxMac(LoadUiText(kTextPageNumber), this);
    m_numbering->setFont(font);
    m_group = new CCtrlCheckBoxMac(LoadUiText(kTextApplyToGroup), this);
    m_group->setFont(font);
    connect(m_numbering, &CCtrlBtnMac::BnClicked, this, [this] { OnNumberingClicked(); });
    connect(m_group, &CCtrlBtnMac::BnClicked, this, [this] { ApplyToGroup(); });
    // Called for its effect and not its answer: without an item it hides the numbering box.
    IsPageShown();
}

CPanelMenuObjEdit::XTabTxt::~XTabTxt() = default;

QString CPanelMenuObjEdit::XTabTxt::GetTitle() const
{
    return LoadUiText(kTextTabText);
}

void CPanelMenuObjEdit::XTabTxt::SetItem(CProjMenuPageItem* item, CCtrlCanvasObj* object)
{
    m_item = item;
    m_object = object;
    // The editor gets the address of the item's own label and not a copy, so the item has to
    // outlive the editing; null detaches the editor.
    m_editor->SetStyledString(item ? &item->GetLabel() : nullptr);
    IsPageShown();
}

// The text tab is shown for each kind of item, so the answer is true throughout; the real work is
// setting up the numbering box. A title with layout 3 has bit 2 set and shows the box checked.
bool CPanelMenuObjEdit::XTabTxt::IsPageShown()
{
    const int bit = m_item ? LayoutBitFor(m_item->GetKind()) : 0;
    if (bit == 0) {
        m_numbering->hide();
        m_numbering->SetCheck(0);
        return true;
    }
    m_numbering->setText(LoadUiText(bit == kPageNumberBit ? kTextPageNumber : kTextNumbering));
    m_numbering->SetCheck((m_item->GetLabelLayout() & bit) ? 1 : 0);
    m_numbering->show();
    return true;
}

void CPanelMenuObjEdit::XTabTxt::resizeEvent(QResizeEvent* event)
{
    const int w = event->size().width();
    const int h = event->size().height();
    m_editor->setGeometry(0, 0, w, h - 60);
    m_group->setGeometry(10, h - 50, w - 110, 20);
    m_numbering->setGeometry(10, h - 30, w - 110, 20);
    CCtrlTabPanelPg::resizeEvent(event);
}

void CPanelMenuObjEdit::XTabTxt::OnNumberingClicked()
{
    if (!m_item)
        return;
    const int bit = LayoutBitFor(m_item->GetKind());
    if (bit == 0)
        return;
    // Changes just the bit of this kind and keeps the rest of the layout: clearing bit 2 in 3
    // leaves 1.
    int layout = m_item->GetLabelLayout() & ~bit;
    if (m_numbering->GetCheck())
        layout |= bit;
    m_item->SetLabelLayout(layout);
    // ApplyToGroup redraws the canvas itself, so Invalidate is needed just in the other case.
    if (m_group->GetCheck())
        ApplyToGroup();
    else
        Invalidate();
}

void CPanelMenuObjEdit::XTabTxt::OnMessage(const platform::MessageEvent& message)
{
    if (message.Message() == kLabelChanged)
        OnLabelEdited();
}

void CPanelMenuObjEdit::XTabTxt::OnLabelEdited()
{
    if (!m_item)
        return;
    CProject* project = CurrentProject();
    // The edited text is committed to the item before its look is copied to the group or the
    // canvas is redrawn.
    m_item->CommitLabelText(project);
    if (m_group->GetCheck())
        ApplyToGroup();
    else
        Invalidate();
}

// Works in both directions: with the box checked the other items of the same kind group take this
// label's look, and with it cleared they get back the look saved in m_backups. Face, size, style,
// colour, outline and layout are copied, but not the text.
void CPanelMenuObjEdit::XTabTxt::ApplyToGroup()
{
    if (!m_item || !m_item->GetPage())
        return;
    const bool apply = m_group->GetCheck() != 0;
    const CStyledString& look = m_item->GetLabel();
    for (const auto& other : m_item->GetPage()->GetItems()) {
        CProjMenuPageItem* item = other.get();
        if (item == m_item || !m_item->IsSameKindGroup(*item))
            continue;
        CStyledString& label = item->GetLabel();
        const CStyledString* from = nullptr;
        int layout = 0;
        if (apply) {
            // Saved just the first time, because this method runs again after each edit. If the
            // size goes from 20 to 24 and then to 30, the backup still holds 20, and clearing the
            // box restores that.
            if (!m_backups.count(item))
                m_backups[item] = std::make_unique<CStyledString2>(label, item->GetLabelLayout());
            from = &look;
            layout = m_item->GetLabelLayout();
        } else if (auto it = m_backups.find(item); it != m_backups.end()) {
            from = it->second.get();
            layout = it->second->GetLayout();
        }
        // With the box cleared, an item that was not changed from here has no backup and stays as
        // it is.
        if (!from)
            continue;
        item->SetLabelLayout(layout);
        label.SetFace(from->GetFace());
        label.SetSize(from->GetSize());
        label.SetStyle(from->GetStyle());
        label.SetColor(from->GetColor());
        std::uint32_t outlineColor = 0;
        int outlineWidth = 0;
        from->GetOutline(&outlineColor, &outlineWidth);
        label.SetOutlineWidth(outlineWidth);
        label.SetOutlineColor(outlineColor);
    }
    Invalidate();
}

void CPanelMenuObjEdit::XTabTxt::Invalidate()
{
    if (m_object)
        m_object->InvalidateCanvas();
}

// ---- picture tab ---------------------------------------------------------------------

CPanelMenuObjEdit::XTabPic::XTabPic(QWidget* panel) : CCtrlTabPanelPg(panel)
{
    MakeWhite(*this);
    m_heading = new CCtrlLabel(this);
    m_heading->Create(LoadUiText(kTextPictureHeading) + QLatin1Char(':'), 0, QRect(), this, -1);
    m_heading->SetBkColor(Qt::white);
    const QFont& radioFont = GetFontMgr().GetFont(0, 9, false, false);
    m_automatic = new CCtrlBtnMacRadio(LoadUiText(kTextAutomatic), this);
    m_automatic->setFont(radioFont);
    m_own = new CCtrlBtnMacRadio(LoadUiText(kTextOwn), this);
    m_own->setFont(radioFont);
    m_path = new CCtrlEdit(this);
    m_path->setFont(GetFontMgr().GetFont(6, 8, false, false));
    m_browse = new CCtrlBtnMac(QStringLiteral("..."), this);
    m_browse->setFont(GetFontMgr().GetFont(0, 8, false, false));
    m_browse->resize(50, 23);
    m_shapeLabel = new CCtrlLabel(this);
    m_shapeLabel->Create(LoadUiText(kTextShapeLabel) + QLatin1Char(':'), 0, QRect(), this, -1);
    m_shapeLabel->SetBkColor(Qt::white);
    m_shape = new CCtrlComboBox(this);
    m_shape->setFont(GetFontMgr().GetFont(1, 9, false, false));
    for (unsigned text : kTextShapes)
        m_shape->addItem(LoadUiText(text));
    m_shape->setCurrentIndex(3);
    m_allLinks = new CCtrlCheckBoxMac(LoadUiText(kTextShapeToAll), this);
    m_allLinks->setFont(GetFontMgr().GetFont(4, 8, false, false));

    connect(m_automatic, &CCtrlBtnMac::BnClicked, this, [this] { OnAutomatic(); });
    connect(m_own, &CCtrlBtnMac::BnClicked, this, [this] { OnOwn(); });
    connect(m_browse, &CCtrlBtnMac::BnClicked, this, [this] { Browse(); });
    // The activated signal comes from a choice by the user and not from setCurrentIndex, so
    // filling the box in IsPageShown does not write a shape into the item.
    connect(m_shape, qOverload<int>(&QComboBox::activated), this, [this] { OnShapeChanged(); });
    connect(m_allLinks, &CCtrlBtnMac::BnClicked, this, [this] { OnAllLinks(); });
    IsPageShown();
}

QString CPanelMenuObjEdit::XTabPic::GetTitle() const
{
    return LoadUiText(kTextTabPicture);
}

void CPanelMenuObjEdit::XTabPic::SetItem(CProjMenuPageItem* item, CCtrlCanvasObj* object)
{
    m_item = item;
    m_object = object;
    IsPageShown();
}

// Besides answering whether the tab is shown, which holds for links alone, this loads the controls
// from the model. Without a link target the picture controls are disabled, while the shape can
// still be chosen.
bool CPanelMenuObjEdit::XTabPic::IsPageShown()
{
    if (!m_item)
        return false;
    MenuLinkTarget target;
    if (m_item->GetLinkIndex() < 0 || !FindMenuLinkTarget(CurrentProject(), *m_item, target)) {
        for (QWidget* w : std::initializer_list<QWidget*>{m_automatic, m_own, m_path, m_browse})
            w->setEnabled(false);
    } else {
        m_automatic->setEnabled(true);
        m_own->setEnabled(true);
        m_browse->setEnabled(true);
        int own = 0;
        const QString picture = target.group ? target.group->GetMenuPicture(&own) : target.album->GetMenuPicture(&own);
        // A picture counts as the user's own if it is flagged so and has a path; otherwise the
        // automatic choice is checked and the path box stays empty.
        const bool ownPicture = own != 0 && !picture.isEmpty();
        m_own->SetCheck(ownPicture ? 1 : 0);
        m_automatic->SetCheck(ownPicture ? 0 : 1);
        m_path->SetWindowText(ownPicture ? picture : QString());
        m_path->setEnabled(ownPicture);
    }
    const int shape = m_item->GetShape();
    // A shape outside the list shows as no selection, which OnShapeChanged and OnAllLinks ignore.
    m_shape->setCurrentIndex(shape >= 0 && shape < m_shape->count() ? shape : -1);
    return m_item->GetKind() == MenuItemLink;
}

void CPanelMenuObjEdit::XTabPic::resizeEvent(QResizeEvent* event)
{
    const int w = event->size().width();
    m_heading->setGeometry(10, 15, w - 10, 20);
    m_automatic->setGeometry(10, 45, w - 20, 20);
    m_own->setGeometry(10, 75, w - 20, 20);
    m_path->setGeometry(10, 100, w - 70, 24);
    m_browse->setGeometry(w - 50, 100, 40, 24);
    m_shapeLabel->setGeometry(10, 154, 100, 20);
    m_shape->setGeometry(120, 152, w - 130, 24);
    m_allLinks->setGeometry(120, 178, w - 130, 20);
    CCtrlTabPanelPg::resizeEvent(event);
}

// The picture belongs to the album or group that the link leads to, so it is stored there first.
// The item then takes what the target gives back rather than the path itself, because an empty
// path asks for the automatic picture.
void CPanelMenuObjEdit::XTabPic::SetPicture(const QString& path)
{
    MenuLinkTarget target;
    if (!m_item || !FindMenuLinkTarget(CurrentProject(), *m_item, target))
        return;
    if (target.group) {
        target.group->SetMenuPicture(path);
        m_item->SetPicture(target.group->GetMenuPicture(), target.group->GetMenuPictureView());
    } else {
        target.album->SetMenuPicture(path);
        m_item->SetPicture(target.album->GetMenuPicture(), target.album->GetMenuPictureView());
    }
}

// The path text stays in the disabled box, so that OnOwn can use it again while the dialog is
// open.
void CPanelMenuObjEdit::XTabPic::OnAutomatic()
{
    SetPicture(QString());
    m_path->setEnabled(false);
    Invalidate();
}

void CPanelMenuObjEdit::XTabPic::OnOwn()
{
    const QString path = m_path->text().trimmed();
    if (!path.isEmpty()) {
        SetPicture(path);
        m_path->setEnabled(true);
        Invalidate();
        return;
    }
    Browse();
    // Browse goes back to automatic just if that button was still checked when it began, so a
    // choice that ended without a picture or path is also undone here.
    if (!m_item || m_item->GetPicture().isEmpty() || m_path->text().trimmed().isEmpty()) {
        m_automatic->SetCheck(1);
        m_own->SetCheck(0);
        m_path->setEnabled(false);
    }
}

void CPanelMenuObjEdit::XTabPic::Browse()
{
    // Read before the buttons are switched, so that a cancelled file choice can restore the
    // automatic state. If an own picture was already set, cancelling leaves it in place.
    const bool wasAutomatic = m_automatic->GetCheck() != 0;
    m_own->SetCheck(1);
    m_automatic->SetCheck(0);
    m_path->setEnabled(true);
    QStringList paths;
    BrowseFilesInUserFolder(kUserPictures, {QLatin1String(kPictureOrVideoTypes)}, {LoadUiText(kTextPictureOrVideo)},
                            paths);
    if (!paths.isEmpty()) {
        m_path->SetWindowText(paths.front());
        SetPicture(paths.front());
        Invalidate();
    } else if (wasAutomatic) {
        m_automatic->SetCheck(1);
        m_own->SetCheck(0);
        m_path->setEnabled(false);
    }
}

// With the all-links box checked, a new shape goes to each link of the page instead of to this
// item alone.
void CPanelMenuObjEdit::XTabPic::OnShapeChanged()
{
    const int shape = m_shape->currentIndex();
    if (!m_item || shape < 0)
        return;
    if (m_allLinks->GetCheck())
        ShapeToAllLinks(shape);
    else
        m_item->SetShape(shape);
    Invalidate();
}

// Checking the box spreads the current shape at once. Clearing it changes nothing: unlike the text
// tab's group box, no earlier shapes are saved.
void CPanelMenuObjEdit::XTabPic::OnAllLinks()
{
    if (!m_allLinks->GetCheck() || m_shape->currentIndex() < 0)
        return;
    ShapeToAllLinks(m_shape->currentIndex());
    Invalidate();
}

// Covers the edited item too, if it is a link. Redrawing is left to the callers.
void CPanelMenuObjEdit::XTabPic::ShapeToAllLinks(int shape)
{
    if (!m_item || !m_item->GetPage())
        return;
    for (const auto& item : m_item->GetPage()->GetItems())
        if (item->GetKind() == MenuItemLink)
            item->SetShape(shape);
}

// Redraws the canvas behind the dialog, so that the user sees each edit while the dialog is still
// open.
void CPanelMenuObjEdit::XTabPic::Invalidate()
{
    if (m_object)
        m_object->InvalidateCanvas();
}

// ---- CCtrlPrevNext -------------------------------------------------------------------

QWidget* CCtrlPrevNext::CreateItemWnd(QWidget* parent, int id)
{
    // The label belongs to its parent widget. It has to be created before ShowItem runs, which
    // writes the current page's name into it.
    m_label = new CCtrlLabel(parent);
    m_label->Create(QString(), SS_CENTER, QRect(), parent, id);
    m_label->SetBkColor(Qt::white);
    return m_label;
}

void CCtrlPrevNext::ShowItem(const QString& name)
{
    m_label->SetText(name);
    m_label->update();
}
