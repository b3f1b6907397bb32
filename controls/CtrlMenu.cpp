/*
 * Builds menus from language-pack definitions, templates or single calls and draws their pop-up
 * items through a style of its own. A menu keeps one record per entry beside its QMenu; painting,
 * text lookup and menu characters work from the records, so these have to stand in the order of
 * the QMenu's entries. Append creates both sides together, and SyncItems, run when a registered
 * pop-up is about to show, brings the records back in line after others changed the QMenu.
 * Pictures live in one process-wide store and records hold an index into it. Loading therefore
 * comes in two steps: first the menu, then the toolbar whose pictures go to the commands already
 * in it.
 */
#include "controls/CtrlMenu.h"

#include "controls/MenuItemPainter.h"
#include "controls/SysColors.h"
#include "platform/LangPack.h"

#include <QApplication>
#include <QFontMetrics>
#include <QKeyEvent>
#include <QMenuBar>
#include <QPainter>
#include <QPointer>
#include <QProxyStyle>
#include <QStyleOptionMenuItem>

#include <algorithm>

namespace {

// Read when strips are cut, when pictures are stored and when items are measured and painted, so a
// change between those steps mixes sizes.
QSize g_iconSize(16, 15);

// The two vectors run in parallel: commands[i] names the command that images[i] belongs to. A
// command fills four neighbouring places, so the first match for a command is the index of its
// normal picture.
struct ImageStore {
    std::vector<QImage> images;
    std::vector<int> commands;
};

ImageStore& Store()
{
    static ImageStore store;
    return store;
}

// Holds bare addresses that are compared but not followed. A menu has to leave the list before its
// QMenu is destroyed, or a later QMenu at the same address would count as registered.
std::vector<const QMenu*>& Registry()
{
    static std::vector<const QMenu*> registry;
    return registry;
}

void Register(const QMenu* menu)
{
    auto& r = Registry();
    if (menu && std::find(r.begin(), r.end(), menu) == r.end())
        r.push_back(menu);
}

void Unregister(const QMenu* menu)
{
    auto& r = Registry();
    r.erase(std::remove(r.begin(), r.end(), menu), r.end());
}

// The row height handed to the item measurement: the menu font's height plus 6, so a font 16 high
// gives 22.
int MenuBarHeight()
{
    return QFontMetrics(QApplication::font("QMenu")).height() + 6;
}

// Paints the owner-drawn items of CCtrlPopupMenu objects; everything else goes to the
// application style.
class CtrlMenuStyle : public QProxyStyle {
public:
    // Measures with the same font and icon size that the painter is given, so the rows fit what
    // drawControl puts in them.
    QSize sizeFromContents(ContentsType type, const QStyleOption* option, const QSize& size,
                           const QWidget* widget) const override
    {
        const auto* item = qstyleoption_cast<const QStyleOptionMenuItem*>(option);
        if (type == CT_MenuItem && item && OwnerDrawn(widget)) {
            const bool separator = item->menuItemType == QStyleOptionMenuItem::Separator;
            const QFontMetrics fm(QApplication::font("QMenu"));
            QSize s = menupaint::MeasureItem(separator, fm.horizontalAdvance(item->text),
                                             CCtrlMenu::IconSize(), MenuBarHeight());
            // the menu adds the accelerator column itself, and drops items of no width
            s.setWidth(std::max(1, s.width() - item->reservedShortcutWidth));
            return s;
        }
        return QProxyStyle::sizeFromContents(type, option, size, widget);
    }

    int pixelMetric(PixelMetric metric, const QStyleOption* option, const QWidget* widget) const override
    {
        if (OwnerDrawn(widget) && (metric == PM_MenuHMargin || metric == PM_MenuVMargin))
            return 0;
        return QProxyStyle::pixelMetric(metric, option, widget);
    }

    // Replaces the whole item for owner-drawn records. Entries without a record, such as one
    // inserted since the last SyncItems, fall back to the application style and still appear.
    void drawControl(ControlElement element, const QStyleOption* option, QPainter* painter,
                     const QWidget* widget) const override
    {
        const auto* item = qstyleoption_cast<const QStyleOptionMenuItem*>(option);
        const auto* menu = OwnerDrawn(widget);
        if (element != CE_MenuItem || !item || !menu)
            return QProxyStyle::drawControl(element, option, painter, widget);
        // The style option does not say which action it stands for, so the action is found by the
        // centre of its rectangle, and the record by the action.
        const QAction* action = menu->actionAt(item->rect.center());
        const CCtrlMenuData* record = menu->Owner()->RecordOf(action);
        if (!record || !(record->flags & MF_OWNERDRAW))
            return QProxyStyle::drawControl(element, option, painter, widget);

        menupaint::MenuItemState state;
        state.separator = item->menuItemType == QStyleOptionMenuItem::Separator;
        state.selected = item->state & State_Selected;
        state.grayed = !(item->state & State_Enabled);
        state.checked = item->checked;
        state.radio = item->checkType == QStyleOptionMenuItem::Exclusive;
        state.text = action ? action->text() : record->text;
        // The whole group of four has to be in the store: index 4 needs at least 8 images. An
        // imageIndex of -1 leaves the item without a picture.
        if (record->imageIndex >= 0 && record->imageIndex + 3 < CCtrlMenu::SharedImageCount()) {
            state.normal = CCtrlMenu::SharedImage(record->imageIndex);
            state.faded = CCtrlMenu::SharedImage(record->imageIndex + 1);
            state.shadow = CCtrlMenu::SharedImage(record->imageIndex + 2);
            state.disabled = CCtrlMenu::SharedImage(record->imageIndex + 3);
        }
        menupaint::DrawItemFlat(*painter, item->rect, state, CCtrlMenu::IconSize(), menupaint::MenuLook::Flat());
        if (item->menuItemType == QStyleOptionMenuItem::SubMenu) {
            // The base style is not asked to draw this item, so the submenu arrow has to be added
            // here. It is 10 wide and ends 3 pixels short of the row's edge: with a right edge of
            // 199 it covers 187 to 196.
            QStyleOption arrow = *option;
            arrow.rect = QRect(item->rect.right() - 12, item->rect.top(), 10, item->rect.height());
            QProxyStyle::drawPrimitive(PE_IndicatorArrowRight, &arrow, painter, widget);
        }
    }

private:
    // Null means the application style does the work: for other widgets and for a menu marked as a
    // bar. The pop-ups below a bar have their own CCtrlMenu without that mark, so they are
    // owner-drawn.
    static const CCtrlPopupMenu* OwnerDrawn(const QWidget* widget)
    {
        const auto* menu = qobject_cast<const CCtrlPopupMenu*>(widget);
        return menu && menu->Owner() && !menu->Owner()->IsBar() ? menu : nullptr;
    }
};

// One style object serves every CCtrlPopupMenu. QWidget::setStyle does not take ownership, so the
// application object is made the parent; the QPointer turns null when that deletes the style, and
// the next call creates a new one.
QStyle* SharedStyle()
{
    static QPointer<QStyle> style;
    if (!style) {
        style = new CtrlMenuStyle;
        style->setParent(qApp);
    }
    return style;
}

// Translates the action's live state to MF_ bits. Only greyed and checked are covered; the caller
// adds the bits for the kind of item.
unsigned StateBits(const QAction* action)
{
    return (action->isEnabled() ? 0u : unsigned(MF_GRAYED)) | (action->isChecked() ? unsigned(MF_CHECKED) : 0u);
}

} // namespace

// ---- CCtrlPopupMenu ----

CCtrlPopupMenu::CCtrlPopupMenu(CCtrlMenu* owner) : m_owner(owner)
{
    setStyle(SharedStyle());
    // aboutToShow comes before the menu is laid out and painted, so entries added by others have
    // their records by then.
    connect(this, &QMenu::aboutToShow, this, [this] { CCtrlMenu::OnInitMenuPopup(this); });
}

// Tries a typed character as a mnemonic first. Spaces, control characters and keys with Ctrl, Alt
// or Meta go straight to QMenu, as do characters that match no item.
void CCtrlPopupMenu::keyPressEvent(QKeyEvent* event)
{
    const QString typed = event->text();
    const bool plain = !(event->modifiers() & (Qt::ControlModifier | Qt::AltModifier | Qt::MetaModifier));
    if (plain && typed.size() == 1 && typed[0].isPrint() && !typed[0].isSpace()) {
        const int result = CCtrlMenu::OnMenuChar(typed[0], MF_POPUP, this);
        const QList<QAction*> items = actions();
        // The low 16 bits are the position. The high part keeps the result nonzero for position 0,
        // so 0 can mean that nothing matched.
        const int position = result & 0xFFFF;
        if (result != 0 && position < items.size()) {
            setActiveAction(items[position]);
            // A made-up Return lets QMenu activate the item in its usual way, a command or a
            // submenu alike. The base method is called directly, so this key does not pass through
            // the mnemonic search again.
            QKeyEvent enter(QEvent::KeyPress, Qt::Key_Return, Qt::NoModifier);
            QMenu::keyPressEvent(&enter);
            return;
        }
    }
    QMenu::keyPressEvent(event);
}

// ---- CCtrlMenu ----

CCtrlMenu::CCtrlMenu() : m_menu(std::make_unique<CCtrlPopupMenu>(this)) {}

CCtrlMenu::~CCtrlMenu()
{
    DestroyMenu();
}

// Call it before loading toolbars: strips are cut by this width and pictures are scaled to this
// size as they are stored. Pictures already in the store keep the size they have.
void CCtrlMenu::SetIconSize(int width, int height)
{
    g_iconSize = QSize(width, height);
}

QSize CCtrlMenu::IconSize()
{
    return g_iconSize;
}

// Creates the QMenu on demand, because DestroyMenu leaves none behind and the object can be filled
// again afterwards.
QMenu* CCtrlMenu::Handle()
{
    if (!m_menu)
        m_menu = std::make_unique<CCtrlPopupMenu>(this);
    return m_menu.get();
}

bool CCtrlMenu::LoadMenuId(int id)
{
    return LoadMenu(QString::number(id));
}

bool CCtrlMenu::LoadMenuId(int id, const platform::LangPack& pack)
{
    return LoadMenu(QString::number(id), pack);
}

bool CCtrlMenu::LoadMenu(const QString& name)
{
    return LoadMenu(name, platform::LangPack::Instance());
}

// The name has to be a whole number. A name that is not one, or a definition that is missing or
// empty, returns before the present menu is touched.
bool CCtrlMenu::LoadMenu(const QString& name, const platform::LangPack& pack)
{
    bool ok = false;
    const int id = name.toInt(&ok);
    if (!ok)
        return false;
    const QByteArray bytes = pack.Resource(QStringLiteral("menus"), id);
    if (bytes.isEmpty())
        return false;
    return LoadMenuText(bytes);
}

bool CCtrlMenu::LoadMenuText(const QByteArray& definition)
{
    const auto items = ParseMenuDefinition(definition);
    // A definition that does not parse ends here, before LoadMenuTemplate destroys the present
    // menu.
    return items && LoadMenuTemplate(*items);
}

// Turns the flat list into a tree with a stack of open levels. Take File (pop-up), Open, Exit
// (end), Help (pop-up, end), About (end). Exit closes File and returns to the top level. Help
// marks the top level as ended but opens its own, and About then closes Help and the top level
// together, which leaves the stack empty as a complete template must.
bool CCtrlMenu::LoadMenuTemplate(const std::vector<MenuTemplateItem>& items)
{
    DestroyMenu();
    Handle();
    struct Level {
        CCtrlMenu* menu;
        bool ended;
    };
    std::vector<Level> stack{{this, false}};
    // The level of the item carrying MF_END closes in any case, then each parent whose last entry
    // was the pop-up just closed. Padding waits until here because the widest label is known only
    // when the level is complete.
    auto closeLevels = [&stack] {
        do {
            stack.back().menu->PadAccelerators();
            stack.pop_back();
        } while (!stack.empty() && stack.back().ended);
    };
    for (const MenuTemplateItem& item : items) {
        if (stack.empty())
            break; // items after the template's end are not part of it
        const unsigned flags = item.flags & ~unsigned(MF_END);
        if (item.flags & MF_POPUP) {
            // The end mark on a pop-up belongs to the level that holds it. That level cannot close
            // yet, as the pop-up's own items follow first, so the mark is remembered.
            if (item.flags & MF_END)
                stack.back().ended = true;
            CCtrlMenu* popup = stack.back().menu->AppendPopup(std::make_unique<CCtrlMenu>(), item.text,
                                                             flags & ~unsigned(MF_POPUP));
            stack.push_back({popup, false});
        } else {
            stack.back().menu->AppendItem(flags, item.command, item.text);
            if (item.flags & MF_END)
                closeLevels();
        }
    }
    if (!stack.empty()) {
        // a template that ends inside a pop-up is broken: build nothing from it
        DestroyMenu();
        Handle();
        return false;
    }
    // Set after the entries are in, so the calls to KeepBarEntriesPlain made by Append had no
    // effect until now and one more is needed.
    m_bar = true;
    KeepBarEntriesPlain();
    return true;
}

// Replaces the flags of the bar's pop-up entries outright, which takes off the MF_OWNERDRAW that
// Append put on. Append calls this again so that entries added to a finished bar are treated
// alike.
void CCtrlMenu::KeepBarEntriesPlain()
{
    if (!m_bar)
        return;
    for (auto& record : m_records)
        if (record->popup)
            record->flags = MF_POPUP | MF_BYPOSITION;
}

std::vector<QImage> CCtrlMenu::AddBitmapResource(const QImage& strip)
{
    std::vector<QImage> pictures;
    const int w = g_iconSize.width();
    if (strip.isNull() || w <= 0)
        return pictures;
    const QImage source = strip.convertToFormat(QImage::Format_ARGB32);
    // Whole pictures only: with a width of 16, a strip 40 wide yields pictures at 0 and 16, and
    // the last 8 columns are left out.
    for (int x = 0; x + w <= source.width(); x += w) {
        QImage picture = source.copy(x, 0, w, source.height());
        for (int y = 0; y < picture.height(); ++y) {
            auto* line = reinterpret_cast<QRgb*>(picture.scanLine(y));
            // Compares the colour without its alpha. It has to happen before the scaling, since
            // smoothing would blend the grey into neighbouring pixels, which would then no longer
            // match.
            for (int i = 0; i < picture.width(); ++i)
                if ((line[i] & 0xFFFFFFu) == 0xC0C0C0u)
                    line[i] = 0;
        }
        if (picture.size() != g_iconSize)
            picture = picture.scaled(g_iconSize, Qt::IgnoreAspectRatio, Qt::SmoothTransformation);
        pictures.push_back(picture.convertToFormat(QImage::Format_ARGB32_Premultiplied));
    }
    return pictures;
}

bool CCtrlMenu::LoadToolBar(int toolbarId)
{
    return LoadToolBar(toolbarId, platform::LangPack::Instance());
}

bool CCtrlMenu::LoadToolBar(int toolbarId, const platform::LangPack& pack)
{
    const auto buttons = ParseToolbarDefinition(pack.Resource(QStringLiteral("toolbars"), toolbarId));
    if (!buttons)
        return false;
    return LoadToolBar(*buttons, pack.Picture(toolbarId));
}

// Pairs buttons with pictures by counting the buttons that are not separators: for 100, 0, 200 the
// command 200 gets picture 1. The count also advances for commands this menu lacks, otherwise
// later pictures would shift. Load the menu first, as commands not in it are passed over.
bool CCtrlMenu::LoadToolBar(const std::vector<int>& buttons, const QImage& strip)
{
    const std::vector<QImage> pictures = AddBitmapResource(strip);
    if (buttons.empty() || pictures.empty())
        return false;
    std::size_t picture = 0;
    for (int command : buttons) {
        if (command == 0)
            continue; // separators have no picture
        if (picture < pictures.size() && HasCommand(command))
            SetItemImage(command, pictures[picture]);
        ++picture;
    }
    return true;
}

// Counts pictures as LoadToolBar does and stores the one found for the command. Returns -1 when
// the definition, the button or its picture is missing.
int CCtrlMenu::ImageFromToolbar(int toolbarId, int command)
{
    const platform::LangPack& pack = platform::LangPack::Instance();
    const auto buttons = ParseToolbarDefinition(pack.Resource(QStringLiteral("toolbars"), toolbarId));
    if (!buttons)
        return -1;
    std::size_t picture = 0;
    for (int button : *buttons) {
        if (button == 0)
            continue;
        if (button == command) {
            const std::vector<QImage> pictures = AddBitmapResource(pack.Picture(toolbarId));
            return picture < pictures.size() ? AddSharedImage(pictures[picture], command) : -1;
        }
        ++picture;
    }
    return -1;
}

bool CCtrlMenu::AppendItem(unsigned flags, int command, const QString& text, int toolbarId)
{
    if (flags & MF_POPUP)
        return false; // pop-ups are appended with AppendPopup
    int image = -1;
    if (command != 0) {
        if (toolbarId >= 0) {
            image = ImageFromToolbar(toolbarId, command);
        } else {
            const auto& commands = Store().commands;
            const auto it = std::find(commands.begin(), commands.end(), command);
            // The place of the command's first entry is also the index of its normal picture,
            // because both vectors of the store run in parallel.
            image = it == commands.end() ? -1 : int(it - commands.begin());
        }
    }
    return Append(flags, command, nullptr, text, image);
}

CCtrlMenu* CCtrlMenu::AppendPopup(std::unique_ptr<CCtrlMenu> popup, const QString& text, unsigned flags)
{
    if (!popup)
        return nullptr;
    // The pointer stays good after the move: the object itself does not move, only its ownership
    // passes to m_popups.
    CCtrlMenu* raw = popup.get();
    m_popups.push_back(std::move(popup));
    Append(flags | MF_POPUP, 0, raw->Handle(), text, -1);
    return raw;
}

// The kind follows from the arguments: a pop-up handle comes first, then command 0 makes a
// separator whatever the text, and the rest are commands. The separator bit is cleared for pop-ups
// because the searches through the records tell the kinds apart by it.
bool CCtrlMenu::Append(unsigned flags, int command, QMenu* popup, const QString& text, int imageIndex)
{
    QMenu* menu = Handle();
    auto record = std::make_unique<CCtrlMenuData>();
    if (popup) {
        record->flags = (flags & ~unsigned(MF_SEPARATOR)) | MF_OWNERDRAW;
        record->popup = popup;
        // Entering the pop-up in the registry is what lets OnInitMenuPopup sync it when it opens.
        Register(popup);
        popup->setTitle(text);
        record->action = menu->addMenu(popup);
    } else if (command == 0) {
        record->flags = MF_OWNERDRAW | MF_SEPARATOR | (flags & MF_BYPOSITION);
        record->action = menu->addSeparator();
    } else {
        record->flags = flags | MF_OWNERDRAW;
        record->action = new QAction(menu);
        menu->addAction(record->action);
    }
    record->text = popup || command != 0 ? text : QString();
    record->command = command;
    record->imageIndex = imageIndex;
    ApplyRecord(*record);
    m_records.push_back(std::move(record));
    KeepBarEntriesPlain();
    return true;
}

// Carries a record's text, command and state over to its action. Separators are left alone.
void CCtrlMenu::ApplyRecord(CCtrlMenuData& record)
{
    QAction* action = record.action;
    if (!action || record.flags & MF_SEPARATOR)
        return;
    action->setText(record.text);
    action->setData(record.command);
    action->setEnabled(!(record.flags & (MF_GRAYED | MF_DISABLED)));
    if (!record.popup) {
        // Has to come before setChecked, which QAction ignores on an action that is not checkable.
        // An action that was checkable stays so when its check is cleared.
        action->setCheckable(record.flags & MF_CHECKED || action->isCheckable());
        action->setChecked(record.flags & MF_CHECKED);
    }
}

// Unregisters while the QMenu pointers are still valid, then frees the pop-ups before the menu
// that shows them. The records point to actions that die with the menus, so they go as well.
// Handle starts a new menu afterwards.
void CCtrlMenu::DestroyMenu()
{
    if (m_menu)
        Unregister(m_menu.get());
    for (auto& popup : m_popups)
        Unregister(popup->Menu());
    m_popups.clear(); // each empties itself; its QMenu leaves this menu
    m_records.clear();
    m_menu.reset();
    m_bar = false;
}

int CCtrlMenu::ItemCount() const
{
    return m_menu ? int(m_menu->actions().size()) : 0;
}

CCtrlMenu* CCtrlMenu::PopupAt(int position) const
{
    if (!m_menu || position < 0 || position >= ItemCount())
        return nullptr;
    return FromHandle(m_menu->actions().at(position)->menu());
}

// By command, it finds the menu in the tree that holds the item and repeats the call there by
// position. The record goes together with the entry, which keeps positions in both lists equal.
bool CCtrlMenu::RemoveItem(int positionOrCommand, bool byPosition)
{
    if (!byPosition) {
        auto [menu, position] = FindItem(positionOrCommand);
        return menu && menu->RemoveItem(position, true);
    }
    if (!m_menu || positionOrCommand < 0 || positionOrCommand >= ItemCount())
        return false;
    QAction* action = m_menu->actions().at(positionOrCommand);
    auto eraseRecord = [this](auto pred) {
        const auto it = std::find_if(m_records.begin(), m_records.end(), pred);
        if (it != m_records.end())
            m_records.erase(it);
    };
    if (QMenu* popupMenu = action->menu()) {
        Unregister(popupMenu);
        const auto it = std::find_if(m_popups.begin(), m_popups.end(),
                                     [popupMenu](const auto& p) { return p->Menu() == popupMenu; });
        eraseRecord([popupMenu](const auto& r) { return r->popup == popupMenu; });
        if (it != m_popups.end()) {
            // Keeps the pop-up alive to the end of the block while its items are removed. Going
            // from the last to the first leaves the remaining positions unchanged.
            std::unique_ptr<CCtrlMenu> popup = std::move(*it);
            m_popups.erase(it);
            for (int i = popup->ItemCount() - 1; i >= 0; --i)
                popup->RemoveItem(i, true);
            // destroying the pop-up's QMenu takes its entry out of this menu
            return true;
        }
    } else if (action->isSeparator()) {
        // A separator has no command to search for, so its record is found by position. The flag
        // is checked so that no other kind of record is erased should the lists differ.
        if (positionOrCommand < int(m_records.size()) && (m_records[positionOrCommand]->flags & MF_SEPARATOR))
            m_records.erase(m_records.begin() + positionOrCommand);
    } else {
        const int command = CommandOf(action);
        eraseRecord([command](const auto& r) { return !r->popup && !(r->flags & MF_SEPARATOR) && r->command == command; });
    }
    m_menu->removeAction(action);
    // Deletes only actions that belong to this menu. An action with another parent is taken out of
    // the menu and left to that parent.
    if (action->parent() == m_menu.get())
        delete action;
    return true;
}

// Goes through the entries in order and into each pop-up where it meets one, so a match inside an
// earlier pop-up wins over a later item of this menu.
std::pair<CCtrlMenu*, int> CCtrlMenu::FindItem(int command)
{
    if (!m_menu)
        return {nullptr, -1};
    const QList<QAction*> items = m_menu->actions();
    for (int i = 0; i < items.size(); ++i) {
        if (CCtrlMenu* popup = FromHandle(items[i]->menu())) {
            const auto found = popup->FindItem(command);
            if (found.first)
                return found;
        } else if (!items[i]->isSeparator() && !items[i]->menu() && CommandOf(items[i]) == command) {
            return {this, i};
        }
    }
    return {nullptr, -1};
}

// Gives the record's text, including the padding and the accelerator after the tab. An entry that
// has no record yet gives false.
bool CCtrlMenu::GetItemText(int positionOrCommand, bool byPosition, QString& text) const
{
    if (!byPosition) {
        auto [menu, position] = const_cast<CCtrlMenu*>(this)->FindItem(positionOrCommand);
        return menu && menu->GetItemText(position, true, text);
    }
    if (!m_menu || positionOrCommand < 0 || positionOrCommand >= ItemCount())
        return false;
    const CCtrlMenuData* record = RecordOf(m_menu->actions().at(positionOrCommand));
    if (!record)
        return false;
    text = record->text;
    return true;
}

const CCtrlMenuData* CCtrlMenu::RecordOf(const QAction* action) const
{
    if (!action)
        return nullptr;
    for (const auto& record : m_records)
        if (record->action == action)
            return record.get();
    return nullptr;
}

// Walks the QMenu's entries and looks for a record of the same kind: pop-ups by handle, separators
// by their flag, items by command. With records Open, separator, Exit and a QMenu now holding
// Open, New, separator, New gets a fresh record, Exit's is dropped and the rest keep theirs,
// pictures included.
void CCtrlMenu::SyncItems()
{
    if (!m_menu)
        return;
    for (auto& record : m_records)
        record->matched = false;
    std::vector<std::unique_ptr<CCtrlMenuData>> created;
    std::vector<CCtrlMenuData*> order;
    for (QAction* action : m_menu->actions()) {
        QMenu* popup = action->menu();
        const bool separator = action->isSeparator();
        const int command = CommandOf(action);
        const auto it = std::find_if(m_records.begin(), m_records.end(), [&](const auto& r) {
            // A record can be claimed once per run, so several separators, or items sharing a
            // command, are paired in order.
            if (r->matched)
                return false;
            if (popup)
                return r->popup == popup;
            if (separator)
                return !r->popup && (r->flags & MF_SEPARATOR) != 0;
            return !r->popup && !(r->flags & MF_SEPARATOR) && r->command == command;
        });
        CCtrlMenuData* record = it == m_records.end() ? nullptr : it->get();
        const QString current = popup ? popup->title() : action->text();
        if (!record) {
            auto fresh = std::make_unique<CCtrlMenuData>();
            if (popup) {
                fresh->flags = StateBits(action) | MF_POPUP | MF_OWNERDRAW | MF_BYPOSITION;
                fresh->popup = popup;
                fresh->text = current;
            } else if (separator) {
                fresh->flags = MF_OWNERDRAW | MF_SEPARATOR | MF_BYPOSITION;
            } else {
                fresh->flags = StateBits(action) | MF_OWNERDRAW | MF_BYPOSITION;
                fresh->command = command;
                fresh->text = current;
            }
            record = fresh.get();
            created.push_back(std::move(fresh));
        } else if (!separator) {
            if (!popup)
                record->flags = StateBits(action) | MF_OWNERDRAW | MF_BYPOSITION;
            // An entry with empty text does not wipe the text on record.
            if (!current.isEmpty())
                record->text = current;
        }
        record->matched = true;
        record->action = action;
        order.push_back(record);
    }
    std::vector<std::unique_ptr<CCtrlMenuData>> ordered;
    // Moves the records into the order of the entries. The raw pointers stay valid because moving
    // a unique_ptr leaves the record where it is; each one is either in the old list or among the
    // new ones.
    for (CCtrlMenuData* raw : order) {
        for (auto* pool : {&m_records, &created}) {
            const auto it = std::find_if(pool->begin(), pool->end(), [raw](const auto& r) { return r.get() == raw; });
            if (it != pool->end()) {
                ordered.push_back(std::move(*it));
                pool->erase(it);
                break;
            }
        }
    }
    m_records = std::move(ordered); // records that stayed unmatched go here
}

// Items without a tab are not padded but do count for the widest label. If each character measures
// 1, "Save as" plus a space is 8, so "Open" before its tab grows to 8 with four spaces. Padding
// only adds whole spaces, so with a proportional font a label can end slightly past the widest.
void CCtrlMenu::PadAccelerators(const std::function<int(const QString&)>& textWidth)
{
    const QFontMetrics fm(QApplication::font("QMenu"));
    auto width = [&](const QString& s) { return textWidth ? textWidth(s) : fm.horizontalAdvance(s); };
    auto labelOf = [](const QString& text) {
        const int tab = text.indexOf(QLatin1Char('\t'));
        return tab < 0 ? text : text.left(tab);
    };
    int widest = 0;
    for (const auto& record : m_records)
        if (!(record->flags & MF_SEPARATOR))
            widest = std::max(widest, width(labelOf(record->text) + QLatin1Char(' ')));
    for (auto& record : m_records) {
        const int tab = record->text.indexOf(QLatin1Char('\t'));
        if (tab < 0)
            continue;
        QString label = record->text.left(tab);
        // whole spaces until the label reaches the widest label (bounded for odd metrics)
        for (int guard = 0; width(label) < widest && guard < 1000; ++guard)
            label += QLatin1Char(' ');
        record->text = label + record->text.mid(tab);
        if (record->popup)
            record->popup->setTitle(record->text);
        ApplyRecord(*record);
    }
}

// Gathers every match in the tree, where FindItem stops at the first. It walks the records rather
// than the QMenu, so entries not yet synced are not found, and pop-ups of another class are
// skipped.
void CCtrlMenu::CollectItems(int command, std::vector<std::pair<CCtrlMenu*, CCtrlMenuData*>>& out)
{
    for (auto& record : m_records) {
        if (record->popup) {
            if (CCtrlMenu* popup = FromHandle(record->popup))
                popup->CollectItems(command, out);
        } else if (!(record->flags & MF_SEPARATOR) && record->command == command) {
            out.emplace_back(this, record.get());
        }
    }
}

bool CCtrlMenu::HasCommand(int command) const
{
    std::vector<std::pair<CCtrlMenu*, CCtrlMenuData*>> found;
    const_cast<CCtrlMenu*>(this)->CollectItems(command, found);
    return !found.empty();
}

// A null image leaves the items as they are. The repaint request makes the picture appear in a
// menu that is already open.
void CCtrlMenu::SetItemImage(int command, const QImage& image)
{
    const int index = AddSharedImage(image, command);
    if (index < 0)
        return;
    std::vector<std::pair<CCtrlMenu*, CCtrlMenuData*>> found;
    CollectItems(command, found);
    for (auto& [menu, record] : found) {
        record->imageIndex = index;
        record->flags = (record->flags | MF_OWNERDRAW) & ~unsigned(MF_BYPOSITION);
        if (menu->m_menu)
            menu->m_menu->update();
    }
}

// A new command gets four places at the end: the first takes 0 to 3, the second 4 to 7. A known
// command has its pictures replaced in place, so the indices held by records of any menu stay
// valid. The three variants are computed from the system colours at the time of this call.
int CCtrlMenu::AddSharedImage(const QImage& image, int command)
{
    if (image.isNull())
        return -1;
    ImageStore& store = Store();
    QImage normal = image.convertToFormat(QImage::Format_ARGB32_Premultiplied);
    if (normal.size() != g_iconSize)
        normal = normal.scaled(g_iconSize, Qt::IgnoreAspectRatio, Qt::SmoothTransformation);
    const QColor face = controls::SysColor(controls::ColorBtnFace);
    const QImage overFace = menupaint::OverFace(normal, face, g_iconSize);
    const QImage variants[3] = {
        menupaint::MakeFadedImage(overFace, face),
        menupaint::MakeShadowImage(overFace, face, controls::SysColor(controls::ColorBtnShadow)),
        menupaint::MakeDisabledImage(overFace, face, controls::SysColor(controls::ColorBtnShadow)),
    };
    const auto it = std::find(store.commands.begin(), store.commands.end(), command);
    if (it == store.commands.end()) {
        const int first = int(store.images.size());
        store.images.push_back(normal);
        for (const QImage& v : variants)
            store.images.push_back(v);
        store.commands.insert(store.commands.end(), 4, command);
        return first;
    }
    const int first = int(it - store.commands.begin());
    store.images[first] = normal;
    // The variants are written only where the following places belong to the same command, so a
    // neighbour's pictures are not overwritten.
    if (first + 3 < int(store.commands.size()) && store.commands[first + 1] == command &&
        store.commands[first + 2] == command)
        for (int i = 0; i < 3; ++i)
            store.images[first + 1 + i] = variants[i];
    return first;
}

// The pointer leads into the store's vector. Adding a new command's pictures can move the vector's
// contents, so use the pointer at once and do not keep it.
const QImage* CCtrlMenu::SharedImage(int index)
{
    const ImageStore& store = Store();
    return index >= 0 && index < int(store.images.size()) ? &store.images[index] : nullptr;
}

int CCtrlMenu::SharedImageCount()
{
    return int(Store().images.size());
}

void CCtrlMenu::OnInitMenuPopup(QMenu* menu)
{
    if (!IsOwnMenuHandle(menu))
        return;
    if (CCtrlMenu* own = FromHandle(menu))
        own->SyncItems();
}

// Searches the records' text for the ampersand and character: "f" finds "&File", and at position 3
// the result is 131072 + 3. When several items share a character, the first one wins.
int CCtrlMenu::OnMenuChar(QChar typed, unsigned menuFlags, QMenu* menu)
{
    if (!(menuFlags & MF_POPUP))
        return 0;
    CCtrlMenu* own = FromHandle(menu);
    if (!own)
        return 0;
    const QString key = (QStringLiteral("&") + typed).toLower();
    // The result is used as a position in the QMenu, so the records are brought in line first when
    // the counts differ.
    if (own->ItemCount() != int(own->m_records.size()))
        own->SyncItems();
    for (int i = 0; i < int(own->m_records.size()); ++i)
        if (own->m_records[i]->text.toLower().contains(key))
            return (2 << 16) | i;
    return 0;
}

bool CCtrlMenu::IsOwnMenu(const CCtrlMenu* menu)
{
    return menu && IsOwnMenuHandle(menu->Menu());
}

bool CCtrlMenu::IsOwnMenuHandle(const QMenu* menu)
{
    const auto& r = Registry();
    return menu && std::find(r.begin(), r.end(), menu) != r.end();
}

// Goes by the object's class, not by the registry, so it also finds the owner of a top-level menu
// that was never appended to another. A plain QMenu or null gives null.
CCtrlMenu* CCtrlMenu::FromHandle(const QMenu* menu)
{
    const auto* own = qobject_cast<const CCtrlPopupMenu*>(menu);
    return own ? own->Owner() : nullptr;
}

int CCtrlMenu::CommandOf(const QAction* action)
{
    return action ? action->data().toInt() : 0;
}

// The bar gets the same pop-ups and actions, not copies, and does not own them, so this menu has
// to live as long as the bar is to show them. Separators are the exception: the bar creates its
// own.
void CCtrlMenu::FillMenuBar(QMenuBar* bar) const
{
    if (!bar)
        return;
    for (const auto& record : m_records) {
        if (record->popup)
            bar->addMenu(record->popup);
        else if (record->flags & MF_SEPARATOR)
            bar->addSeparator();
        else if (record->action)
            bar->addAction(record->action);
    }
}
