#pragma once
// The missing-media search: the still-missing paths of the document's replacement map as a
// tree of folders and files; the user points at a node and names where that folder or file
// is now, and every missing file found there gets its replacement in the map. OK and Cancel
// only close the dialog; the caller acts on the replacements after OK.
#include <QDialog>
#include <QHash>
#include <QList>
#include <QStringList>

class CCtrlBtnMac;
class CCtrlEdit;
class CCtrlLabel;
class CReplaceMap;
class QTreeWidget;
class QTreeWidgetItem;

class CDlgMissSearch : public QDialog {
    Q_OBJECT
public:
    static constexpr int kIdPath = 8192;
    static constexpr int kIdTree = 8193;
    static constexpr int kIdSearch = 8194;

    CDlgMissSearch(CReplaceMap& map, QWidget* parent = nullptr);
    ~CDlgMissSearch() override;

    // The path of a node: its components from the root joined with '/', a folder's ending
    // with '/'.
    static QString NodePath(const QTreeWidgetItem& item);

    QTreeWidget* GetTree() const { return m_tree; }
    CCtrlEdit* GetPathField() const { return m_path; }
    CCtrlBtnMac* GetSearchButton() const { return m_search; }
    CCtrlBtnMac* GetOkButton() const { return m_ok; }
    CCtrlBtnMac* GetCancelButton() const { return m_cancel; }

    // Searches for the selected node: a folder picker for a folder, an open-file dialog for a
    // file; nothing without a selection or when the choice is cancelled.
    void OnSearch();

protected:
    void resizeEvent(QResizeEvent* event) override;

private:
    // The child of a node (the invisible root at the top) named like the component: as
    // written, else for a folder one named in another case.
    QTreeWidgetItem* FindChild(const QTreeWidgetItem* parent, const QString& component, bool file) const;
    void BuildTree();
    void OnSelectionChanged();
    void RemoveFound(const QStringList& keys);
    void Layout();

    CReplaceMap& m_map;
    CCtrlEdit* m_path;
    QTreeWidget* m_tree;
    CCtrlBtnMac* m_ok;
    CCtrlBtnMac* m_cancel;
    CCtrlBtnMac* m_search;
    CCtrlLabel* m_heading;
    CCtrlLabel* m_caption;
    // The children of each node by their case-folded component.
    QHash<const QTreeWidgetItem*, QHash<QString, QList<QTreeWidgetItem*>>> m_children;
};
