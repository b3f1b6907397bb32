/*
 * Runs the band of side bars under the panels. Button clicks and commands sent from outside meet
 * in OnCommand, which swaps the bar in the frame, previews the album or toggles the band between
 * its two heights. The bars are built once as children and then only hidden or shown; m_current
 * names the one in use, and Layout places everything from the band's present size. Relayout
 * divides the parent's area between the panel manager and the band, so a toggle moves them only
 * after SetPanelMgr has been called. Update hints go on to the bars other than import, and to the
 * size gauge.
 */
#include "bars/BarMgr.h"

#include "bars/BarEffects.h"
#include "bars/BarMenu.h"
#include "bars/BarMusic.h"
#include "bars/BarSize.h"
#include "bars/BarWeb.h"
#include "bars/CtrlShell.h"
#include "bars/SideBarHost.h"
#include "controls/CtrlBtnHover.h"
#include "controls/CtrlLabel.h"
#include "util/FontMgr.h"
#include "util/TaskPause.h"
#include "util/UiText.h"
#include "util/WebLink.h"

#include <QFrame>
#include <QResizeEvent>

namespace {

struct ButtonDef {
    int command;
    unsigned text;
    int bitmap;
};
// The order must follow the Command enum without gaps, because Button() turns a command into an
// index by subtracting kCmdImport: kCmdMenu gives 4179 - 4176 = 3, the fourth entry here.
constexpr ButtonDef kButtons[] = {
    {CBarMgr::kCmdImport, 10093, 200}, {CBarMgr::kCmdMusic, 10096, 202},  {CBarMgr::kCmdEffects, 10068, 199},
    {CBarMgr::kCmdMenu, 10094, 201},   {CBarMgr::kCmdWeb, 10014, 203},    {CBarMgr::kCmdPreview, 10129, 191},
    {CBarMgr::kCmdToggle, 10092, 179},
};
constexpr unsigned kTextExpanded = 10092;
constexpr unsigned kTextCollapsed = 10130;
constexpr unsigned kTextToggleTip = 10137;
constexpr int kBitmapExpanded = 179;
constexpr int kBitmapCollapsed = 195;
constexpr unsigned kTextLink = 10540;
constexpr unsigned kTextLinkTarget = 10539;

// Panels of the panel manager that belong to the bars.
constexpr int kPanelMain = 0;
constexpr int kPanelMenu = 2;
constexpr int kPanelWeb = 3;

void MakeWhite(QWidget* widget)
{
    QPalette white = widget->palette();
    white.setColor(QPalette::Window, Qt::white);
    widget->setPalette(white);
    // Without this a plain child widget does not paint its Window colour, and the parent's
    // background shows through.
    widget->setAutoFillBackground(true);
}

} // namespace

// ---- Import bar ----

CBarImport::CBarImport(QWidget* parent) : QWidget(parent)
{
    setObjectName(QStringLiteral("BarImport"));
    m_shell = new CCtrlShell(this);
    m_shell->setProperty("controlId", kShellId);
}

void CBarImport::resizeEvent(QResizeEvent* event)
{
    QWidget::resizeEvent(event);
    m_shell->setGeometry(rect());
}

// ---- Manager ----

CBarMgr::CBarMgr(std::unique_ptr<ISideBarHost> host, QWidget* parent)
    : QWidget(parent), m_hostOwned(std::move(host)), m_host(*m_hostOwned)
{
    // m_hostOwned is declared before m_host in the class, so the reference is bound after the
    // pointer has been moved in. Swapping the two members would break that, and a null host is not
    // allowed.
    setObjectName(QStringLiteral("BarMgr"));
    MakeWhite(this);
    const QFont& font = GetFontMgr().GetFont(0, 8, false, false);
    for (size_t i = 0; i < std::size(kButtons); ++i) {
        auto* button = new CCtrlBtnHover(this);
        button->setProperty("controlId", kButtons[i].command);
        button->setText(LoadUiText(kButtons[i].text));
        button->setFont(font);
        button->LoadBitmap(kButtons[i].bitmap);
        const int command = kButtons[i].command;
        // The lambda keeps its own copy of the command, so a button still reports its own id after
        // the loop has moved on.
        connect(button, &QAbstractButton::clicked, this, [this, command] { OnCommand(command); });
        m_buttons[i] = button;
    }
    Button(kCmdToggle).SetTooltipRes(kTextToggleTip, true);

    m_frame = new QFrame(this);
    m_frame->setProperty("controlId", int(kIdFrame));
    m_frame->setFrameShape(QFrame::Box);
    m_frame->setStyleSheet(QStringLiteral("QFrame { color: #808080; }"));

    m_import = new CBarImport(this);
    m_import->setProperty("controlId", int(kIdImport));
    m_import->Shell().File().SetSlideTarget([this] { return m_host.GetSlideTarget(); });
    m_music = new CBarMusic(this);
    m_music->setProperty("controlId", int(kIdMusic));
    m_music->SetSlideList(m_host.GetMusicSlideList());
    // A child that was never hidden appears together with its parent. The bars other than import
    // are therefore hidden by hand, which matches m_current starting as m_import.
    m_music->hide();
    m_menu = new CBarMenu(this);
    m_menu->setProperty("controlId", int(kIdMenu));
    m_menu->SetMakeDvd([this] { m_host.MakeDvd(window()); });
    m_menu->hide();
    m_web = new CBarWeb(this);
    m_web->setProperty("controlId", int(kIdWeb));
    m_web->hide();
    m_effects = new CBarEffects(this);
    m_effects->setProperty("controlId", int(kIdEffects));
    m_effects->SetSlideList(m_host.GetSlideContainer());
    m_effects->setGeometry(0, 0, 0, kExpandedHeight);
    m_effects->hide();
    m_current = m_import;

    m_size = new CBarSize(this);
    m_size->setProperty("controlId", int(kIdSize));

    m_link = new CCtrlLabel(this);
    m_link->SetText(LoadUiText(kTextLink));
    // The target is the name of one of the program's web pages.
    m_link->SetLink(MakeWebPageAddress(LoadUiText(kTextLinkTarget)));
    m_link->SetLinkMode(true);
    m_link->SetFont(GetFontMgr().GetFont(2, 8, true, false));
    m_link->SetBkColor(Qt::white);
    m_link->SetTextColor(QColor(136, 136, 136));

    Button(kCmdImport).SetSelected(true);
    Button(kCmdPreview).setEnabled(m_host.CanPreviewAlbum());
}

// Members go before the QWidget base deletes its children, so the host is already gone when the
// bars are destroyed. A bar's destructor must not reach for anything it was given by the host.
CBarMgr::~CBarMgr() = default;

CCtrlBtnHover& CBarMgr::Button(int command) const
{
    // The command must lie between kCmdImport and kCmdToggle; the subtraction is not
    // range-checked.
    return *m_buttons[size_t(command - kCmdImport)];
}

// Gives null for preview, toggle and unknown ids; HasBar and ShowBar use that as their test.
QWidget* CBarMgr::Bar(int command) const
{
    switch (command) {
    case kCmdImport:
        return m_import;
    case kCmdMusic:
        return m_music;
    case kCmdEffects:
        return m_effects;
    case kCmdMenu:
        return m_menu;
    case kCmdWeb:
        return m_web;
    default:
        return nullptr;
    }
}

bool CBarMgr::HasBar(int command) const
{
    return Bar(command) != nullptr;
}

void CBarMgr::OnUpdate(int hint, void* hintObject)
{
    // When kHintRefresh arrives this way, the music bar notes it in a flag, which tells its
    // SendRefreshHint that it need not refresh itself a second time.
    m_music->OnUpdate(hint, hintObject);
    m_effects->OnUpdate(hint, hintObject);
    m_menu->OnUpdate(hint, hintObject);
    m_web->OnUpdate(hint, hintObject);
    m_size->OnUpdate(hint, hintObject);
}

void CBarMgr::SendBarCommand(int command)
{
    OnCommand(command);
}

void CBarMgr::SelectWebOutputType()
{
    // Changes the mode inside the web bar without bringing that bar into view.
    m_web->OnMode(CBarWeb::kIdUploadOnly);
}

void CBarMgr::OnCommand(int command)
{
    switch (command) {
    case kCmdImport:
    case kCmdMusic:
    case kCmdEffects:
    case kCmdMenu:
    case kCmdWeb:
        ShowBar(command);
        break;
    case kCmdPreview:
        PreviewAlbum();
        break;
    case kCmdToggle:
        Toggle();
        break;
    default:
        break;
    }
}

// Choosing the bar that is already in the frame skips the swap but still sets the button marks,
// the panel and the toggle's attention state.
void CBarMgr::ShowBar(int command)
{
    QWidget* bar = Bar(command);
    if (!bar)
        return;
    PauseAllExcept(nullptr);
    ResumeAllOnUnwind resume;
    if (bar != m_current) {
        // Layout only touches the visibility of m_current, so the old bar has to be hidden before
        // m_current changes or both would stay visible.
        m_current->hide();
        m_current = bar;
        Layout();
        bar->show();
    }
    for (int page = kCmdImport; page <= kCmdWeb; ++page)
        Button(page).SetSelected(page == command);
    m_host.ShowPanel(command == kCmdMenu ? kPanelMenu : command == kCmdWeb ? kPanelWeb : kPanelMain);
    // In a collapsed band the chosen bar has no room, so the toggle button is marked to point the
    // user to it. Import does not ask for this, and expanding clears the mark.
    Button(kCmdToggle).SetAttention(IsCollapsed() && command != kCmdImport);
}

void CBarMgr::Toggle()
{
    CCtrlBtnHover& toggle = Button(kCmdToggle);
    if (IsCollapsed()) {
        m_height = kExpandedHeight;
        Relayout();
        toggle.LoadBitmap(kBitmapExpanded);
        toggle.setText(LoadUiText(kTextExpanded));
        toggle.SetAttention(false);
    } else {
        m_height = kCollapsedHeight;
        Relayout();
        toggle.LoadBitmap(kBitmapCollapsed);
        toggle.setText(LoadUiText(kTextCollapsed));
    }
    // Relayout may already have run Layout through resizeEvent, but with the old bitmap's size.
    // The button is measured again here and the band laid out once more.
    toggle.resize(toggle.FrameSize());
    Layout();
}

void CBarMgr::Relayout()
{
    QWidget* view = parentWidget();
    if (!m_panelMgr || !view)
        return;
    const int w = view->width();
    const int h = view->height();
    // With a parent 800 high, the expanded band leaves the panels 800 - 310 = 490 pixels and
    // starts at y 490; collapsed, it leaves 727.
    m_panelMgr->setGeometry(0, 0, w, std::max(0, h - m_height));
    setGeometry(0, h - m_height, w, m_height);
}

void CBarMgr::PreviewAlbum()
{
    // Asked again at the click, because the constructor sets the button's enabled state from this
    // only once.
    if (m_host.CanPreviewAlbum())
        m_host.PreviewAlbum(window());
}

void CBarMgr::resizeEvent(QResizeEvent* event)
{
    QWidget::resizeEvent(event);
    Layout();
}

QSize CBarMgr::minimumSizeHint() const
{
    int width = 0;
    for (const QWidget* bar : {static_cast<const QWidget*>(m_import), static_cast<const QWidget*>(m_music),
                               static_cast<const QWidget*>(m_effects), static_cast<const QWidget*>(m_menu),
                               static_cast<const QWidget*>(m_web)})
        width = std::max(width, bar->minimumSizeHint().width());
    return QSize(width + 6, kExpandedHeight); // the frame's edges and its 2-pixel margins
}

void CBarMgr::Layout()
{
    const int cx = width();
    const int cy = height();
    int sum = 0;
    int tallest = 0;
    for (int command = kCmdImport; command <= kCmdWeb; ++command) {
        const QSize size = Button(command).FrameSize();
        sum += size.width();
        tallest = std::max(tallest, size.height());
    }
    int x = (cx - sum) / 2;
    for (int command = kCmdImport; command <= kCmdWeb; ++command) {
        CCtrlBtnHover& button = Button(command);
        const QSize size = button.FrameSize();
        // The menu bar is reached through the main view's menu command only.
        button.setGeometry(command == kCmdMenu ? QRect() : QRect(QPoint(x, 10), size));
        if (command != kCmdMenu)
            x += size.width();
    }
    CCtrlBtnHover& preview = Button(kCmdPreview);
    preview.setGeometry(QRect(QPoint(cx - preview.FrameSize().width() - 4, 10), preview.FrameSize()));
    CCtrlBtnHover& toggle = Button(kCmdToggle);
    toggle.setGeometry(QRect(QPoint(2, tallest + 5), toggle.FrameSize()));
    // The frame keeps 20 pixels above and 32 below. With buttons 40 high, the expanded band gives
    // 310 - 40 - 52 = 218; the collapsed one gives 73 - 40 - 52 = -19, which fails the test for
    // more than 2 and hides the frame and the current bar.
    const QRect frame(2, tallest + 20, cx - 4, cy - tallest - 52);
    m_frame->setGeometry(frame);
    m_frame->setVisible(frame.height() > 2);
    // Every bar takes the frame's inside, the hidden ones too: each knows its size (and
    // so how narrow it may get) before it is shown.
    for (QWidget* bar : {static_cast<QWidget*>(m_import), static_cast<QWidget*>(m_music),
                         static_cast<QWidget*>(m_effects), static_cast<QWidget*>(m_menu),
                         static_cast<QWidget*>(m_web)})
        bar->setGeometry(frame.adjusted(1, 1, -1, -1));
    if (m_current)
        m_current->setVisible(frame.height() > 2);
    // The link line, and the disc-size gauge to its right.
    const int linkWidth = std::min(cx - 4, m_link->GetTextExtent().width() + 8);
    m_link->setGeometry(10, cy - 22, linkWidth, 20);
    // With a band 600 wide and a link text of 150, the link takes 158 pixels, the gauge starts at
    // 188 and gets 600 - 188 - 2 = 410.
    const int sizeLeft = 10 + linkWidth + 20;
    m_size->setGeometry(sizeLeft, cy - CBarSize::kHeight, std::max(0, cx - sizeLeft - 2), CBarSize::kHeight);
}
