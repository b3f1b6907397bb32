/*
 * Lets the list base run without a real list view, and joins it to a document. The base reads and
 * writes rows through index-based overrides, while a posted kThumbReadyMessage comes back through
 * OnMessage into the base's OnThumbReady. ListDocument registers itself as a view, records each
 * update hint and hands it to the list it refers to, so that list must outlive it.
 */
#pragma once
// A slide list over a plain vector of items, for the tests of the list base: the items
// keep their slide, texts, image and selection, and the worker's messages arrive here.
#include "app/PanelMainList.h"
#include "core/AppModelHooks.h"
#include "core/MainDoc.h"
#include "platform/PostMessage.h"

#include <QWidget>

#include <vector>

namespace apptest {

class FakeSlideList : public platform::MessageHandler<QWidget>, public CPanelMainList {
public:
    struct Item {
        // Not owned: erasing an item drops the pointer and leaves the slide alone.
        CSlide* slide = nullptr;
        QString name;
        QString type;
        int image = 0;
        bool selected = false;
    };

    // Runs while the items and the base still exist; a virtual call from a destructor lands on
    // this class's version.
    ~FakeSlideList() override { DeleteAllItems(); }

    int GetCount() override { return int(items.size()); }
    int GetSelectedCount() override
    {
        int n = 0;
        for (const Item& item : items)
            n += item.selected ? 1 : 0;
        return n;
    }
    bool UpdateItem(int, bool force) override { return force; }
    QString GetItemText(int index) override { return items.at(std::size_t(index)).name; }
    void SetItemText(int index, const QString& text) override { items.at(std::size_t(index)).name = text; }
    // The index must name an existing item, since erase does not check it as at() does. Later
    // items move down by one.
    void DeleteItem(int index) override { items.erase(items.begin() + index); }
    bool IsSelected(int index) override
    {
        return index >= 0 && index < GetCount() && items[std::size_t(index)].selected;
    }
    void SetSelected(int index, bool selected) override { items.at(std::size_t(index)).selected = selected; }
    void SetImageList(const CThumbImageList* list) override { images = list; }
    CSlide* GetItemSlide(int index, bool pendingOnly) override
    {
        if (index < 0 || index >= GetCount())
            return nullptr;
        const Item& item = items[std::size_t(index)];
        // With pendingOnly set, an item whose image is no longer kImagePending gives null, the
        // same answer as an index out of range.
        return pendingOnly && item.image != kImagePending ? nullptr : item.slide;
    }
    void SetItemSlide(int index, CSlide* slide) override { items.at(std::size_t(index)).slide = slide; }
    void SetItemImage(int index, int image) override { items.at(std::size_t(index)).image = image; }
    void DeleteAllItems() override
    {
        items.clear();
        ForgetAllSlides();
    }
    QWidget* GetListWindow() override { return this; }
    int InsertItem(CSlide* slide, int index, const QString& name, const QString& type, int image) override
    {
        // An index out of range appends: with three items, -1 and 7 both become 3. The caller gets
        // the index really used.
        if (index < 0 || index > GetCount())
            index = GetCount();
        items.insert(items.begin() + index, Item{slide, name, type, image, false});
        return index;
    }
    QObject* GetOwnerWindow() override { return this; }
    bool IsThumbnailView() override { return thumbnailView; }
    QWidget* GetPanelWindow() override { return this; }

    // Replaces the whole selection, so an empty list of indices clears it.
    void Select(std::initializer_list<int> indices)
    {
        for (Item& item : items)
            item.selected = false;
        for (int i : indices)
            items.at(std::size_t(i)).selected = true;
    }
    QStringList Paths()
    {
        QStringList paths;
        // An item without a slide still adds an entry, so positions in the result match item
        // indices.
        for (const Item& item : items)
            paths << (item.slide ? item.slide->GetFilePath() : QStringLiteral("?"));
        return paths;
    }

    std::vector<Item> items;
    const CThumbImageList* images = nullptr;
    bool thumbnailView = true;

protected:
    void OnMessage(const platform::MessageEvent& message) override
    {
        if (message.Message() == kThumbReadyMessage)
            OnThumbReady(int(message.WParam()), int(message.LParam()));
    }
};

// A document with the list as a view of it: hints reach the list and are recorded.
class ListDocument : public IDocumentView {
public:
    explicit ListDocument(FakeSlideList& list) : m_list(list)
    {
        InstallAppModelHooks();
        document.OnNewDocument();
        document.GetProject().SetCurrentAlbum(document.GetProject().GetAlbum(0));
        document.AddView(this);
        // Drops hints recorded during setup, so a test sees just those that follow.
        hints.clear();
    }
    ~ListDocument() override { document.RemoveView(this); }

    void OnDocumentUpdate(IDocumentView*, int hint, void* hintObject) override
    {
        // Recorded before the list reacts, so any hint its reaction raises comes later in the
        // vector.
        hints.push_back(hint);
        m_list.OnUpdate(hint, hintObject);
    }
    CAlbum* Album() { return document.GetProject().GetAlbum(document.GetProject().GetCurrentAlbumIndex()); }

    CMainDoc document{true};
    std::vector<int> hints;

private:
    FakeSlideList& m_list;
};

} // namespace apptest
