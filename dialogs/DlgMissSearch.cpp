/*
 * Shows the keys of the map that still have an empty value as a tree and takes files out of it as
 * they are found. BuildTree fills the tree in the constructor together with m_children, an index
 * from a node to its children; FindChild reads this index for building and for removal, so tree
 * and index have to change together. OnSearch hands the selected node's components and the user's
 * pick to missing::Relocate, and RemoveFound deletes the nodes of the keys that come back.
 */
#include "dialogs/DlgMissSearch.h"

#include "controls/CtrlEdit.h"
#include "controls/CtrlLabel.h"
#include "controls/DefaultButton.h"
#include "controls/FileDialogs.h"
#include "controls/OwnerDrawButton.h"
#include "core/DialogServices.h"
#include "core/ProjPath.h"
#include "dialogs/MissingMedia.h"
#include "dialogs/WhiteBackground.h"
#include "util/FontMgr.h"
#include "util/Settings.h"
#include "util/UiText.h"

#include <QFileInfo>
#include <QTreeWidget>

namespace {

constexpr unsigned kTextOk = 10217;
constexpr unsigned kTextCancel = 10177;
constexpr unsigned kTextSearch = 10174;
constexpr unsigned kTextFiles = 10203;
constexpr unsigned kTextHeading = 10431;
constexpr unsigned kTextTitle = 10432;
constexpr unsigned kTextCaption = 10433;

constexpr int kFamilyVerdana = 0;
constexpr int kFamilyArial = 2;
constexpr int kFamilyHeading = 3;
constexpr int kFamilyPath = 6;
constexpr int kMarginX = 20;
constexpr int kMarginY = 15;

// A node's components from the root, kept on every node.
constexpr int kComponentsRole = Qt::UserRole;

// The stored list is read instead of the node's text because an empty first component is shown as
// "/". BuildTree gives a node at least one component, so there is a last one.
QString ComponentOf(const QTreeWidgetItem& node)
{
    return node.data(0, kComponentsRole).toStringList().constLast();
}

} // namespace

CDlgMissSearch::CDlgMissSearch(CReplaceMap& map, QWidget* parent)
    : QDialog(parent)
    , m_map(map)
{
    setWindowFlags(windowFlags() | Qt::WindowMaximizeButtonHint);
    setSizeGripEnabled(true);
    OnCtlColorWhite(*this);
    CFontMgr& fonts = GetFontMgr();
    const QFont& small = fonts.GetFont(kFamilyVerdana, 8, false, false);

    m_path = new CCtrlEdit(this);
    m_path->SetDlgCtrlID(kIdPath);
    m_path->setReadOnly(true);
    m_path->setFont(fonts.GetFont(kFamilyPath, 8, false, false));

    m_tree = new QTreeWidget(this);
    m_tree->setObjectName(QStringLiteral("tree"));
    m_tree->setHeaderHidden(true);
    m_tree->setRootIsDecorated(true);
    m_tree->setSelectionMode(QAbstractItemView::SingleSelection);
    connect(m_tree, &QTreeWidget::itemSelectionChanged, this, &CDlgMissSearch::OnSelectionChanged);

    m_ok = new CCtrlBtnMac(LoadUiText(kTextOk), this);
    m_ok->SetDlgCtrlID(kIdOk);
    m_ok->setFont(small);
    connect(m_ok, &QAbstractButton::clicked, this, &CDlgMissSearch::accept);
    SetDefaultButton(*this, m_ok);
    m_cancel = new CCtrlBtnMac(LoadUiText(kTextCancel), this);
    m_cancel->SetDlgCtrlID(kIdCancel);
    m_cancel->setFont(small);
    connect(m_cancel, &QAbstractButton::clicked, this, &CDlgMissSearch::reject);
    m_search = new CCtrlBtnMac(LoadUiText(kTextSearch, UiTextEllipsis), this);
    m_search->SetDlgCtrlID(kIdSearch);
    m_search->setFont(small);
    m_search->setEnabled(false);
    connect(m_search, &QAbstractButton::clicked, this, &CDlgMissSearch::OnSearch);

    m_heading = new CCtrlLabel(this);
    m_heading->SetFont(fonts.GetFont(kFamilyHeading, 8, false, false));
    m_heading->SetBkColor(Qt::white).SetTextColor(Qt::black).SetText(LoadUiText(kTextHeading));
    m_caption = new CCtrlLabel(this);
    m_caption->SetFont(fonts.GetFont(kFamilyArial, 10, true, false));
    m_caption->SetBkColor(Qt::white).SetTextColor(Qt::black).SetText(LoadUiText(kTextCaption, UiTextColon));

    setWindowTitle(LoadUiText(kTextTitle));
    resize(600, 450);
    BuildTree();
    Layout();
}

CDlgMissSearch::~CDlgMissSearch() = default;

// A node counts as a folder while it has children. RemoveFound keeps this true by deleting emptied
// folders, which would otherwise be taken for files.
QString CDlgMissSearch::NodePath(const QTreeWidgetItem& item)
{
    return missing::Join(item.data(0, kComponentsRole).toStringList(), item.childCount() > 0);
}

// With a folder Photos in the tree, photos finds it, but a file a.jpg does not find A.jpg. The
// result is null when the node has no children or none fits.
QTreeWidgetItem* CDlgMissSearch::FindChild(const QTreeWidgetItem* parent, const QString& component, bool file) const
{
    const auto children = m_children.constFind(parent);
    if (children == m_children.constEnd())
        return nullptr;
    const QList<QTreeWidgetItem*> alike = children->value(component.toCaseFolded());
    for (QTreeWidgetItem* child : alike)
        if (ComponentOf(*child) == component)
            return child;
    // A folder may be named in another case; a file so named is another file.
    return file || alike.isEmpty() ? nullptr : alike.front();
}

void CDlgMissSearch::BuildTree()
{
    m_tree->clear();
    // The index is keyed by node pointers, which the clear above has made invalid.
    m_children.clear();
    // Built apart from the tree control and handed to it in one go.
    QTreeWidgetItem* root = m_tree->invisibleRootItem();
    QList<QTreeWidgetItem*> topLevel;
    QList<QTreeWidgetItem*> folders;
    for (auto it = m_map.Map().cbegin(); it != m_map.Map().cend(); ++it) {
        if (!it->isEmpty())
            continue;
        QTreeWidgetItem* node = root;
        QStringList components;
        const QStringList path = missing::Split(it.key());
        for (qsizetype i = 0; i < path.size(); ++i) {
            const QString& component = path[i];
            // Grows along the path, so a node stores the components down to itself: /a/b.jpg gives
            // the node a the list of an empty string and a.
            components << component;
            QTreeWidgetItem* child = FindChild(node, component, i + 1 == path.size());
            if (!child) {
                // A path from the file system's root starts with an empty component.
                child = new QTreeWidgetItem(QStringList(component.isEmpty() && node == root ? QStringLiteral("/")
                                                                                          : component));
                child->setData(0, kComponentsRole, components);
                if (node == root) {
                    topLevel << child;
                } else {
                    if (node->childCount() == 0)
                        folders << node;
                    node->addChild(child);
                }
                m_children[node][component.toCaseFolded()] << child;
            }
            node = child;
        }
    }
    // The nodes join the tree before they are expanded, since setExpanded has no effect on an item
    // outside a tree.
    m_tree->addTopLevelItems(topLevel);
    // Every folder open (a file has nothing to open).
    for (QTreeWidgetItem* folder : folders)
        folder->setExpanded(true);
    if (m_tree->topLevelItemCount() > 0)
        m_tree->scrollToItem(m_tree->topLevelItem(0));
}

void CDlgMissSearch::OnSelectionChanged()
{
    const QList<QTreeWidgetItem*> selected = m_tree->selectedItems();
    // An emptied selection leaves the path and the button as they were, which is why OnSearch
    // looks at the selection again.
    if (selected.isEmpty())
        return;
    m_path->SetWindowText(NodePath(*selected.first()));
    m_search->setEnabled(true);
}

void CDlgMissSearch::OnSearch()
{
    const QList<QTreeWidgetItem*> selected = m_tree->selectedItems();
    if (selected.isEmpty())
        return;
    const QTreeWidgetItem& node = *selected.first();
    const QString oldPath = NodePath(node);
    QString newPath;
    if (node.childCount() > 0) {
        CDlgFolder picker(QString(), oldPath, this);
        if (picker.DoModal() != 1)
            return;
        newPath = picker.GetFolderPath();
        if (!newPath.isEmpty() && !newPath.endsWith(QLatin1Char('/')))
            newPath += QLatin1Char('/');
    } else {
        // IMG.JPG yields the type jpg and a label beginning with JPG; a name without an extension
        // asks for "*".
        const QString extension = QFileInfo(node.text(0)).suffix();
        const QString types = extension.isEmpty() ? QStringLiteral("*") : extension.toLower();
        newPath = AskOpenFileOfType(types, extension + QLatin1Char(' ') + LoadUiText(kTextFiles), false,
                                    QFileInfo(oldPath).path());
    }
    if (newPath.isEmpty())
        return;
    const bool byKind = GetSettingInt(QStringLiteral("MissMapAny"), 0) != 0;
    // The components are read before RemoveFound runs, because it may delete the node that they
    // come from; node must not be used after this.
    RemoveFound(missing::Relocate(m_map, node.data(0, kComponentsRole).toStringList(), newPath, byKind));
}

void CDlgMissSearch::RemoveFound(const QStringList& keys)
{
    QTreeWidgetItem* root = m_tree->invisibleRootItem();
    for (const QString& key : keys) {
        QTreeWidgetItem* node = root;
        const QStringList path = missing::Split(key);
        // Follows the key with the same matching that built the tree; a key without a node ends
        // the walk with null and is passed over.
        for (qsizetype i = 0; node && i < path.size(); ++i)
            node = FindChild(node, path[i], i + 1 == path.size());
        // The file's node, then every ancestor that is left without children.
        while (node && node != root && node->childCount() == 0) {
            // A top-level item reports no parent, while the index files it under the invisible
            // root.
            QTreeWidgetItem* parent = node->parent() ? node->parent() : root;
            // The index entries go before the node does: ComponentOf still reads it, and a stale
            // key could match a later node at the same address.
            m_children[parent][ComponentOf(*node).toCaseFolded()].removeOne(node);
            m_children.remove(node);
            delete node;
            node = parent;
        }
    }
    if (m_tree->topLevelItemCount() == 0) {
        m_path->SetWindowText(QString());
        m_search->setEnabled(false);
    }
}

void CDlgMissSearch::resizeEvent(QResizeEvent* event)
{
    QDialog::resizeEvent(event);
    // Qt holds back resize events while a widget is hidden, so the first one comes after the
    // constructor has made the widgets.
    Layout();
}

// Anchors the buttons to the bottom right and gives the tree the rest. At 600 by 450, Cancel is at
// 500, 411, OK at 400, 411, Search at 500, 361, and the tree runs from 65 to 315, ending 20 above
// the caption.
void CDlgMissSearch::Layout()
{
    const int l = kMarginX;
    const int t = kMarginY;
    const int r = width() - kMarginX;
    const int b = height() - kMarginY;
    const int w = r - l;
    m_heading->setGeometry(l, t, w, 40);
    m_cancel->setGeometry(r - 80, b - 24, 80, 24);
    m_ok->setGeometry(r - 180, b - 24, 80, 24);
    m_search->setGeometry(r - 80, b - 74, 80, 24);
    m_path->setGeometry(l, b - 74, w - 100, 24);
    m_caption->setGeometry(l, b - 100, w, 20);
    m_tree->setGeometry(l, t + 50, w, b - 120 - (t + 50));
}
