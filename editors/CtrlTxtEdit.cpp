/*
 * Edits the text and look of a caller's CStyledString through a tool bar, a face list, a size list
 * and a plain text field. Create builds the child widgets; until then refreshing and layout do
 * nothing. User edits go straight into the string and restart a one-shot timer, whose expiry posts
 * a single change message to the owner, or to the parent when none is set. In the other direction
 * Refresh copies the string into the controls, with m_refreshing up so that those changes are not
 * taken for user edits. Tool bar and insert menu commands arrive as messages and pass through
 * OnMessage to OnCommand.
 */
#include "editors/CtrlTxtEdit.h"

#include "editors/ColourChooser.h"
#include "controls/CtrlBtnMenu.h"
#include "controls/CtrlChevBar.h"
#include "controls/CtrlCommand.h"
#include "controls/CtrlComboBox.h"
#include "controls/CtrlToolBar.h"
#include "controls/MenuDefinition.h"
#include "core/StyledString.h"
#include "platform/LangPack.h"
#include "util/FontMgr.h"
#include "util/UiText.h"

#include <QAction>
#include <QActionGroup>
#include <QCoreApplication>
#include <QKeyEvent>
#include <QKeySequence>
#include <QLabel>
#include <QPainter>
#include <QPlainTextEdit>
#include <QTextBlock>
#include <QTextDocument>

#include <algorithm>

namespace {

constexpr int kButton = 24;
// The background colour of the button pictures, handed to MakeIcons to be cut out.
constexpr QRgb kMask = 0xC0C0C0;
constexpr int kToolBarId = 59392;
constexpr int kChevBarId = 59396;
// Must stay ascending: SelectSize looks for the first larger entry to find the place of a size
// that is not listed.
constexpr int kSizes[] = {8, 9, 10, 11, 12, 14, 16, 18, 20, 22, 24, 26, 28, 36, 48, 60, 72};
// The colour bar along the foot of the two colour buttons' pictures.
constexpr QRect kColourBar(4, 19, 16, 4);

// One checkable button and the style bits it stands for. A group of 0 is an independent flag;
// otherwise group is the mask of bits that exclude one another, and bit is the one this button
// sets. A bit of 0 is handled as the outline, which is a width and not a style bit, so other rows
// need a nonzero bit.
struct Toggle {
    int command;
    std::uint32_t bit; // 0: the outline
    std::uint32_t group;
};
constexpr Toggle kToggles[] = {
    {CCtrlTxtEdit::kCmdBold, SsBold, 0},        {CCtrlTxtEdit::kCmdItalic, SsItalic, 0},
    {CCtrlTxtEdit::kCmdUnderline, SsUnderline, 0}, {CCtrlTxtEdit::kCmdOutline, 0, 0},
    {CCtrlTxtEdit::kCmdLeft, SsLeft, SsHorzMask}, {CCtrlTxtEdit::kCmdCenter, SsCenter, SsHorzMask},
    {CCtrlTxtEdit::kCmdRight, SsRight, SsHorzMask}, {CCtrlTxtEdit::kCmdTop, SsTop, SsVertMask},
    {CCtrlTxtEdit::kCmdMiddle, SsMiddle, SsVertMask}, {CCtrlTxtEdit::kCmdBottom, SsBottom, SsVertMask},
};

// Null means that the command is no toggle, and callers use the result as that test.
const Toggle* FindToggle(int command)
{
    for (const Toggle& t : kToggles)
        if (t.command == command)
            return &t;
    return nullptr;
}

// The keys of the style toggles, as in every text editor.
QKeySequence ShortcutOf(int command)
{
    switch (command) {
    case CCtrlTxtEdit::kCmdBold: return QKeySequence::Bold;
    case CCtrlTxtEdit::kCmdItalic: return QKeySequence::Italic;
    case CCtrlTxtEdit::kCmdUnderline: return QKeySequence::Underline;
    default: return QKeySequence();
    }
}

// Sizes are points of a picture 240 lines high; the tool tip says so.
QString SizeText(int size)
{
    return QString::asprintf("%d pt", size);
}

// The commands of the first pop-up of a menu definition (its own items, not those of nested
// pop-ups).
std::vector<int> FirstPopupCommands(const QByteArray& definition)
{
    // An unreadable definition, or one without a pop-up, gives an empty list.
    std::vector<int> commands;
    const auto items = ParseMenuDefinition(definition);
    if (!items)
        return commands;
    // The items come as a flat list in which MF_END marks the last item of a level, so the nesting
    // is rebuilt here. Example: pop-up A (end), command 1, pop-up B (end), command 2 (end). The
    // stack grows to two entries at B; command 2 closes B, and as B was the last item of A it
    // closes A too, which gives the result {1}.
    std::vector<bool> openPopups; // per open pop-up: whether its own item ended its level
    for (const MenuTemplateItem& item : *items) {
        if (item.flags & MF_POPUP) {
            openPopups.push_back((item.flags & MF_END) != 0);
            continue;
        }
        // A depth of exactly one means directly inside the first pop-up; ids 0 and -1 are not
        // taken as commands.
        if (openPopups.size() == 1 && item.command != 0 && item.command != -1)
            commands.push_back(item.command);
        if (!(item.flags & MF_END))
            continue;
        // The level ends; a pop-up that was the last of its level ends that level too.
        while (!openPopups.empty()) {
            const bool parentEnds = openPopups.back();
            openPopups.pop_back();
            // The first pop-up is complete, so later pop-ups of the definition are not looked at.
            if (openPopups.empty())
                return commands;
            // The closed pop-up had siblings after it, so its parent level is still open and
            // reading goes on there.
            if (!parentEnds)
                break;
        }
    }
    return commands;
}

bool IsColourCommand(int command)
{
    return command == CCtrlTxtEdit::kCmdTextColour || command == CCtrlTxtEdit::kCmdOutlineColour;
}

// Paints the bar in the colour inside a grey edge, so that a light colour shows on the bar.
void PaintColourBar(QImage& picture, const QColor& colour)
{
    QPainter painter(&picture);
    painter.fillRect(kColourBar, QColor(128, 128, 128));
    // One pixel less on each side leaves 14 x 2 pixels of colour inside the 16 x 4 bar.
    painter.fillRect(kColourBar.adjusted(1, 1, -1, -1), colour);
}

// The colour button's picture with its bar in the colour (0x00BBGGRR): the hot and the idle
// look show the colour itself, the disabled look greys it with the rest.
QIcon ColourButtonIcon(const QImage& picture, std::uint32_t colour)
{
    // Red is in the low byte: 0x000000FF shows as pure red.
    QColor shown(int(colour & 0xFF), int((colour >> 8) & 0xFF), int((colour >> 16) & 0xFF));
    // The colour 0xC0C0C0 is drawn as 0xC0C0C1, a difference nobody sees; only the picture
    // changes, not the stored colour.
    if ((shown.rgb() & 0xFFFFFF) == (kMask & 0xFFFFFF))
        shown.setBlue(shown.blue() ^ 1); // the mask colour would be cut out as background
    // The conversion gives a private copy in a format QPainter can draw on; a picture with a
    // palette could not be painted.
    QImage painted = picture.convertToFormat(QImage::Format_RGB32);
    PaintColourBar(painted, shown);
    // The cell width is the whole picture, so the one button comes back as the first icon.
    const std::vector<QIcon> looks = CCtrlToolBar::MakeIcons(painted, kMask, painted.width());
    if (looks.empty())
        return QIcon();
    const QSize size = painted.size();
    QImage idle = looks.front().pixmap(size, QIcon::Normal).toImage();
    // The bar has fixed pixel coordinates, so it is painted again only when the pixmap came back
    // at the original size; otherwise the bar stays as MakeIcons left it.
    if (idle.size() == size)
        PaintColourBar(idle, shown);
    QIcon icon;
    icon.addPixmap(QPixmap::fromImage(idle), QIcon::Normal);
    icon.addPixmap(looks.front().pixmap(size, QIcon::Active), QIcon::Active);
    icon.addPixmap(looks.front().pixmap(size, QIcon::Disabled), QIcon::Disabled);
    return icon;
}

} // namespace

// Sets up only the delayed change message; the child widgets come with Create.
CCtrlTxtEdit::CCtrlTxtEdit(QWidget* parent)
    : MessageHandler(parent)
{
    setWindowTitle(QStringLiteral("CCtrlTxtEdit"));
    m_changeTimer.setSingleShot(true);
    m_changeTimer.setInterval(kChangeDelayMs);
    connect(&m_changeTimer, &QTimer::timeout, this, &CCtrlTxtEdit::PostChange);
}

CCtrlTxtEdit::~CCtrlTxtEdit() = default;

// Builds the controls once; a further call returns true and ignores its arguments. The insert menu
// id must be set before, because it is read only here, while a string set earlier is shown by the
// Refresh at the end. A changeMessage of 0 turns the notifications off.
bool CCtrlTxtEdit::Create(unsigned features, unsigned changeMessage)
{
    if (m_edit)
        return true;
    m_features = features;
    m_changeMsg = changeMessage;
    const platform::LangPack& pack = platform::LangPack::Instance();
    CFontMgr& fonts = GetFontMgr();

    m_toolBar = new CCtrlToolBar(kButton, kButton);
    m_toolBar->setObjectName(QStringLiteral("toolbar%1").arg(kToolBarId));
    m_toolBar->setToolButtonStyle(Qt::ToolButtonIconOnly);
    const auto commands = ParseToolbarDefinition(pack.Resource(QStringLiteral("toolbars"), kToolBar));
    const QImage strip = pack.Picture(kToolBar);
    const std::vector<QIcon> icons = CCtrlToolBar::MakeIcons(strip, kMask, kButton);
    auto* horizontal = new QActionGroup(this);
    auto* vertical = new QActionGroup(this);
    QAction* lastSeparator = nullptr;
    int picture = 0;
    for (int command : commands ? *commands : std::vector<int>{}) {
        // The strip has one cell for each entry of the definition, separators and left-out buttons
        // included, so the slot must advance before any of the continues below. Example: for bold,
        // separator, italic the italic picture is cell 2, starting at x = 48.
        const int slot = picture++;
        if (command == 0 || command == kCmdSpacer) {
            lastSeparator = m_toolBar->addSeparator();
            continue;
        }
        if (command == kCmdInsert) {
            if ((features & kFeatureInsert) && m_insertMenuId != 0) {
                m_insert = new CCtrlBtnMenu(m_insertMenuId, LoadUiText(kTextInsert), m_toolBar);
                m_insert->SetDlgCtrlID(kCmdInsert);
                m_insert->setFont(fonts.GetFont(0, 8, false, false));
                m_insert->SetOwner(this);
                m_insert->setFixedSize(76, kButton - 4);
                m_toolBar->addWidget(m_insert);
                // The text to insert is the UI text with the same id as the menu command;
                // OnCommand looks it up in this map.
                for (int id : FirstPopupCommands(pack.Resource(QStringLiteral("menus"), m_insertMenuId)))
                    m_insertTexts[id] = LoadUiText(static_cast<unsigned>(id));
            } else if (lastSeparator) {
                m_toolBar->removeAction(lastSeparator); // the spacer before the button goes with it
            }
            continue;
        }
        if (command == kCmdTextColour && !(features & kFeatureTextColour))
            continue;
        const Toggle* toggle = FindToggle(command);
        if (toggle && toggle->group == SsVertMask && !(features & kFeatureVertical))
            continue;
        QAction* action = m_toolBar->addAction(LoadUiText(static_cast<unsigned>(command)));
        action->setData(command);
        action->setToolTip(LoadUiText(static_cast<unsigned>(command)).left(79));
        // With fewer pictures than entries the action is left without an icon.
        if (slot < static_cast<int>(icons.size()))
            action->setIcon(icons[std::size_t(slot)]);
        // An untouched copy of the cell is kept, since ShowColours paints the bar anew from it for
        // each colour. The cell must lie wholly inside the strip: slot 5 needs a width of at least
        // 144.
        if (IsColourCommand(command) && strip.width() >= (slot + 1) * kButton)
            m_colourPictures[command] = strip.copy(slot * kButton, 0, kButton, strip.height());
        // An action group is exclusive by default, so one horizontal and one vertical alignment
        // can be pressed at the same time, while bold, italic, underline and outline stay
        // independent.
        if (toggle) {
            action->setCheckable(true);
            if (toggle->group == SsHorzMask)
                horizontal->addAction(action);
            else if (toggle->group == SsVertMask)
                vertical->addAction(action);
        }
        if (const QKeySequence key = ShortcutOf(command); !key.isEmpty()) {
            action->setShortcut(key);
            action->setShortcutContext(Qt::WidgetWithChildrenShortcut);
            addAction(action); // the key works wherever the focus is inside the editor
        }
        // The band sends the command (the action's data) to the editor.
        m_actions[command] = action;
    }

    m_chevBar = new CCtrlChevBar(this);
    m_chevBar->setObjectName(QStringLiteral("chevbar%1").arg(kChevBarId));
    m_chevBar->AddBar(m_toolBar, kToolBarId, QString(), CCtrlChevBar::RBBS_USECHEVRON);

    const QFont& listFont = fonts.GetFont(1, 9, false, false);
    m_face = new CCtrlComboBox(this);
    m_face->setObjectName(QStringLiteral("face"));
    m_face->setFont(listFont);
    m_face->addItems(ListFontFaces());
    m_size = new CCtrlComboBox(this);
    m_size->setObjectName(QStringLiteral("size"));
    m_size->setFont(listFont);
    m_size->setToolTip(LoadUiText(kTextSizeTip));
    // The number travels as item data; SelectSize and the handler below read that and never parse
    // the text.
    for (int size : kSizes)
        m_size->addItem(SizeText(size), size);

    m_edit = new QPlainTextEdit(this);
    m_edit->setObjectName(QStringLiteral("text"));
    m_edit->setLineWrapMode(QPlainTextEdit::NoWrap);
    m_edit->setVerticalScrollBarPolicy(Qt::ScrollBarAlwaysOn);
    m_edit->setFont(fonts.GetFont(6, 10, false, false));
    m_fitWarning = new QLabel(LoadUiText(kTextDoesNotFit), this);
    m_fitWarning->setObjectName(QStringLiteral("fitWarning"));
    m_fitWarning->setWordWrap(true);
    m_fitWarning->setFont(fonts.GetFont(1, 8, false, false));
    m_fitWarning->setContentsMargins(4, 2, 4, 2);
    m_fitWarning->setAutoFillBackground(true);
    QPalette warning = m_fitWarning->palette();
    warning.setColor(QPalette::Window, QColor(255, 236, 200));
    warning.setColor(QPalette::WindowText, QColor(150, 30, 0));
    m_fitWarning->setPalette(warning);
    // An explicit hide is needed, as Qt shows the other children together with their parent.
    // ShowFits also relies on isHidden being true from the start.
    m_fitWarning->hide();
    for (QWidget* w : {static_cast<QWidget*>(m_edit), static_cast<QWidget*>(m_face), static_cast<QWidget*>(m_size)})
        w->installEventFilter(this);

    connect(m_edit, &QPlainTextEdit::textChanged, this, &CCtrlTxtEdit::OnTextEdited);
    // The activated signal comes from a choice by the user and not from setCurrentIndex, so
    // selecting an entry in Refresh does not write back to the string.
    connect(m_face, &QComboBox::activated, this, [this](int) {
        if (!m_string || m_refreshing)
            return;
        m_string->SetFace(m_face->currentText());
        ArmChangeTimer();
    });
    connect(m_size, &QComboBox::activated, this, [this](int index) {
        if (!m_string || m_refreshing || index < 0)
            return;
        m_string->SetSize(static_cast<std::uint32_t>(m_size->itemData(index).toInt()));
        ArmChangeTimer();
    });
    // All controls must exist by now, as Refresh fills the lists' selection, the text and the
    // buttons.
    Refresh();
    resize(size());
    // Resizing to the present size need not deliver an event, so one is passed on directly to
    // place the new children.
    QResizeEvent resize(size(), size());
    resizeEvent(&resize);
    return true;
}

// Null when the features left the button out or the definition does not contain it, so callers
// have to check.
QAction* CCtrlTxtEdit::Action(int command) const
{
    const auto it = m_actions.find(command);
    return it == m_actions.end() ? nullptr : it->second;
}

QString CCtrlTxtEdit::ToEditText(const QString& text)
{
    QString shown = text;
    shown.replace(QStringLiteral("\r\n"), QStringLiteral("\n"));
    return shown;
}

// Turns the field's paragraph breaks into the CR LF pairs the string holds. Existing CR LF pairs
// are first reduced to LF; without that step the last replacement would turn them into CR CR LF.
// Example: a, U+2029, b becomes a, LF, b and then a, CR, LF, b.
QString CCtrlTxtEdit::FromEditText(const QString& text)
{
    QString stored = text;
    stored.replace(QChar::ParagraphSeparator, QLatin1Char('\n'));
    stored.replace(QStringLiteral("\r\n"), QStringLiteral("\n"));
    stored.replace(QLatin1Char('\n'), QStringLiteral("\r\n"));
    return stored;
}

// The pointer is kept and written through on later edits, so the string must live until another
// one or null is set. Null empties the controls, and edits then change nothing.
void CCtrlTxtEdit::SetStyledString(CStyledString* string)
{
    m_string = string;
    Refresh();
}

void CCtrlTxtEdit::SetFocusToEdit()
{
    if (m_edit)
        m_edit->setFocus();
}

// Selects the size, adding it in ascending order when it is missing: 13 goes in before 14, at
// index 5 of the initial list. An added size stays in the list.
void CCtrlTxtEdit::SelectSize(std::uint32_t size)
{
    for (int i = 0; i < m_size->count(); ++i) {
        const std::uint32_t item = static_cast<std::uint32_t>(m_size->itemData(i).toInt());
        if (item == size) {
            m_size->setCurrentIndex(i);
            return;
        }
        if (item > size) {
            m_size->insertItem(i, SizeText(static_cast<int>(size)), static_cast<int>(size));
            m_size->setCurrentIndex(i);
            return;
        }
    }
}

// Looks for the exact name first, then for the face the font is really drawn with. This moves only
// the list's selection; the string keeps the face it asks for.
void CCtrlTxtEdit::SelectFace(const QString& face, const QFont& font)
{
    int index = m_face->findText(face, Qt::MatchExactly);
    if (index < 0)
        index = m_face->findText(DrawnFace(font), Qt::MatchExactly);
    if (index >= 0)
        m_face->setCurrentIndex(index);
}

void CCtrlTxtEdit::ShowFits(bool fits)
{
    // Nothing to do while the label already matches; a layout is needed only when it appears or
    // goes, because it takes its height from the text field.
    if (!m_fitWarning || m_fitWarning->isHidden() == fits)
        return;
    m_fitWarning->setVisible(!fits);
    Layout();
}

void CCtrlTxtEdit::Refresh()
{
    if (!m_edit)
        return;
    // Setting the text fires textChanged, which would otherwise store it back and arm the change
    // timer. The flag must be cleared on every way out.
    m_refreshing = true;
    if (m_string) {
        const QString shown = ToEditText(m_string->GetText());
        // The comparison is made in the stored form with CR LF. Equal text is left alone, since
        // setPlainText would move the cursor to the start and drop the undo history.
        if (FromEditText(m_edit->document()->toRawText()) != m_string->GetText())
            m_edit->setPlainText(shown);
        SelectFace(m_string->GetFace(), m_string->CreateFont(true));
        SelectSize(m_string->GetSize());
        // The outline has no style bit, so UpdateButtons passes over it and its button is set
        // here.
        if (QAction* outline = Action(kCmdOutline))
            outline->setChecked(m_string->GetOutline(nullptr, nullptr));
    } else {
        m_edit->clear();
        const CStyledString defaults; // Arial
        SelectFace(defaults.GetFace(), defaults.CreateFont(true));
        SelectSize(10);
        for (const Toggle& t : kToggles)
            if (QAction* action = Action(t.command)) {
                // An exclusive group keeps one pressed: release through the group.
                if (QActionGroup* group = action->actionGroup()) {
                    group->setExclusionPolicy(QActionGroup::ExclusionPolicy::None);
                    action->setChecked(false);
                    group->setExclusionPolicy(QActionGroup::ExclusionPolicy::Exclusive);
                } else {
                    action->setChecked(false);
                }
            }
    }
    UpdateButtons();
    m_refreshing = false;
}

// Presses the style buttons according to the string. Without a string their state is left as
// Refresh released them.
void CCtrlTxtEdit::UpdateButtons()
{
    for (const auto& [command, action] : m_actions) {
        action->setEnabled(true);
        const Toggle* toggle = FindToggle(command);
        if (m_string && toggle && toggle->bit)
            action->setChecked((m_string->GetStyle() & toggle->bit) != 0);
    }
    ShowColours();
}

void CCtrlTxtEdit::ShowColours()
{
    for (const auto& [command, picture] : m_colourPictures) {
        QAction* action = Action(command);
        if (!action)
            continue;
        // Without a string the bar keeps the picture's own colour.
        std::optional<std::uint32_t> colour;
        if (m_string && command == kCmdTextColour) {
            colour = m_string->GetColor();
        } else if (m_string) {
            std::uint32_t outline = 0;
            m_string->GetOutline(&outline, nullptr);
            colour = outline;
        }
        // Icons are rebuilt only when the colour differs from the one last shown. Before any
        // string is set both values are empty, so the icon given in Create stays.
        std::optional<std::uint32_t>& shown = m_shownColours[command];
        if (shown == colour && !action->icon().isNull())
            continue;
        shown = colour;
        action->setIcon(colour ? ColourButtonIcon(picture, *colour)
                               : CCtrlToolBar::MakeIcons(picture, kMask, kButton).front());
    }
}

void CCtrlTxtEdit::OnTextEdited()
{
    if (!m_string || m_refreshing)
        return;
    // The raw text is used because toPlainText would turn non-breaking spaces into ordinary ones.
    m_string->SetText(FromEditText(m_edit->document()->toRawText()));
    ArmChangeTimer();
}

// Handles menu insertions first, then toggles, then the two colours; without a string no command
// has any effect.
void CCtrlTxtEdit::OnCommand(int command)
{
    if (const auto insert = m_insertTexts.find(command); insert != m_insertTexts.end()) {
        if (!m_string)
            return;
        m_edit->insertPlainText(insert->second); // replaces the selection, undoable
        m_edit->setFocus();
        m_string->SetText(FromEditText(m_edit->document()->toRawText()));
        ArmChangeTimer();
        return;
    }
    if (!m_string)
        return;
    if (FindToggle(command)) {
        QAction* action = Action(command);
        // The button's checked state is taken as the wanted new state. UpdateButtons then sets the
        // buttons from the resulting style, so they cannot drift from the string.
        OnToggle(command, action && action->isChecked());
        UpdateButtons();
        return;
    }
    if (command == kCmdTextColour || command == kCmdOutlineColour) {
        std::uint32_t colour = 0;
        if (command == kCmdTextColour)
            colour = m_string->GetColor();
        else
            m_string->GetOutline(&colour, nullptr);
        // Confirming the colour that was already set is no change and sends no message.
        const std::uint32_t before = colour;
        if (ChooseColour(colour, this) && colour != before) {
            if (command == kCmdTextColour)
                m_string->SetColor(colour);
            else
                m_string->SetOutlineColor(colour);
            ShowColours();
            ArmChangeTimer();
        }
    }
}

// Writes one button's state into the string. An alignment clears its whole group before setting
// its bit: centring a bold, left-aligned text removes the left bit and keeps bold. The outline is
// switched through its width, 1 or 0.
void CCtrlTxtEdit::OnToggle(int command, bool pressed)
{
    const Toggle* toggle = FindToggle(command);
    if (!toggle || !m_string)
        return;
    std::uint32_t style = m_string->GetStyle();
    if (!toggle->bit) {
        m_string->SetOutlineWidth(pressed ? 1 : 0);
    } else if (toggle->group) {
        // Alignment: the clicked button stays pressed (the buttons follow the style).
        m_string->SetStyle((style & ~toggle->group) | toggle->bit);
    } else {
        m_string->SetStyle(pressed ? style | toggle->bit : style & ~toggle->bit);
    }
    ArmChangeTimer();
}

// Starting a running timer restarts it, so a burst of keystrokes ends in one message,
// kChangeDelayMs after the last of them. The string itself is already up to date by then.
void CCtrlTxtEdit::ArmChangeTimer()
{
    if (m_changeMsg != 0)
        m_changeTimer.start();
}

// The message carries no data; the receiver reads the new state from the string.
void CCtrlTxtEdit::PostChange()
{
    QObject* owner = m_owner ? m_owner : parent();
    if (owner && m_changeMsg != 0)
        platform::PostMessage(owner, m_changeMsg, 0, 0);
}

// Makes the owner handle a waiting change before this returns. The timer is stopped first so that
// the change is not posted a second time.
void CCtrlTxtEdit::FlushChange()
{
    if (m_changeTimer.isActive()) {
        m_changeTimer.stop();
        PostChange();
    }
    // This runs even with the timer idle, as a message may be posted but not yet delivered. It
    // delivers all waiting events of this type to the owner, not just the editor's.
    if (QObject* owner = m_owner ? m_owner : parent())
        QCoreApplication::sendPostedEvents(owner, platform::MessageEventType());
}

void CCtrlTxtEdit::OnMessage(const platform::MessageEvent& message)
{
    if (message.Message() == controls::kWmCommand)
        OnCommand(static_cast<int>(message.WParam()));
}

bool CCtrlTxtEdit::eventFilter(QObject* watched, QEvent* event)
{
    if (event->type() == QEvent::KeyPress && static_cast<QKeyEvent*>(event)->key() == Qt::Key_Escape) {
        // Accepting the key as well as filtering it keeps it from travelling on to the parent
        // widgets.
        event->accept();
        return true; // never closes the dialog around the editor
    }
    return MessageHandler::eventFilter(watched, event);
}

void CCtrlTxtEdit::resizeEvent(QResizeEvent* event)
{
    MessageHandler::resizeEvent(event);
    Layout();
}

// Stacks the bar, the two lists, the text and, when shown, the warning. Example: in 300 x 200 with
// a bar of 30 and lists of 22, the lists are at y = 28 with widths 225 and 75, and the text fills
// y = 50 to 200. A warning 40 high sits at y = 160 and leaves the text 110.
void CCtrlTxtEdit::Layout()
{
    if (!m_edit || width() <= 0 || height() <= 0)
        return;
    const int w = width();
    const int barHeight = m_chevBar->sizeHint().height();
    m_chevBar->setGeometry(0, -3, w, barHeight);
    const int y = barHeight - 2;
    const int comboHeight = m_face->sizeHint().height();
    m_face->setGeometry(0, y, w * 3 / 4, comboHeight);
    // The size list takes the remainder and not a quarter, so rounding leaves no gap: a width of
    // 301 gives 225 and 76.
    m_size->setGeometry(w * 3 / 4, y, w - w * 3 / 4, comboHeight);
    int bottom = height();
    if (!m_fitWarning->isHidden()) {
        // The warning gets at most half of the space below the lists, so a small editor still has
        // room for text.
        const int warningHeight = std::min(m_fitWarning->heightForWidth(w), std::max(0, bottom - y - comboHeight) / 2);
        bottom -= warningHeight;
        m_fitWarning->setGeometry(0, bottom, w, warningHeight);
    }
    m_edit->setGeometry(0, y + comboHeight, w, std::max(0, bottom - y - comboHeight));
}
