#pragma once
// The pictures tab of the multi-picture wizard: two panels of the same size, one shown at a
// time. The list panel shows the slide's items as thumbnails (placeholders as numbered
// empty slots) and adds, replaces, removes and reorders them; the item panel adjusts one
// item: brightness and contrast of a picture (and its crop, on the wizard's crop page) or
// the part of a clip that plays. Both keep the wizard's preview in step.
#include "dialogs/DlgPicConfSubpg.h"
#include "editors/CtrlPicList.h"
#include "platform/PostMessage.h"

#include <QStringList>

#include <map>
#include <memory>

class CAlbumItem;
class CCtrlBtnMac;
class CCtrlLabel;
class CCtrlRange;
class CCtrlSlider;
class CWndMediaView;
class CDlgMultiPicEff_Pic2Nav;

// The open dialog for pictures and clips, in the remembered pictures folder; the number of
// files chosen (their paths appended).
int BrowsePictureOrVideoFiles(QStringList& files);
// A new item for the file: a clip for the video extensions, else a picture.
std::unique_ptr<CAlbumItem> MakeItemForFile(const QString& path);

// The list panel.
class CDlgMultiPicEff_Pic1 : public QWidget {
    Q_OBJECT
public:
    static constexpr int kIdList = 4096;
    static constexpr int kIdAdd = 4098;
    static constexpr int kIdReplace = 4099;
    static constexpr int kIdRemove = 4100;
    static constexpr int kIdEdit = 4101;
    using Chooser = std::function<int(QStringList& files)>;

    explicit CDlgMultiPicEff_Pic1(QWidget* parent = nullptr);
    ~CDlgMultiPicEff_Pic1() override;

    void SetSlide(CSlide* slide) { m_slide = slide; }
    void SetPreview(CCtrlSlidePreview* preview) { m_preview = preview; }
    // The open dialog (tests replace it).
    void SetChooser(Chooser chooser) { m_chooser = std::move(chooser); }
    // Refills the list with clones of the slide's items.
    bool Load();
    // The slide's items become the list's, in list order.
    void Commit();
    // The first selected entry that is no placeholder, -1 when none.
    int GetItemIndex() const;
    void SelectOnly(int index);

    void OnAdd();
    void OnReplace();
    void OnRemove();
    void OnEdit();

    CCtrlPicList* List() const;
    CCtrlBtnMac* AddButton() const { return m_add; }
    CCtrlBtnMac* ReplaceButton() const { return m_replace; }
    CCtrlBtnMac* RemoveButton() const { return m_remove; }
    CCtrlBtnMac* EditButton() const { return m_edit; }

signals:
    // The user asked for the item panel.
    void EditRequested();

protected:
    void resizeEvent(QResizeEvent* event) override;
    void paintEvent(QPaintEvent* event) override;

private:
    class CPicList;
    CAlbumItem* ItemAt(int row) const;
    std::vector<int> SelectedRows() const;
    void OnSelection();
    void OnReordered();

    CSlide* m_slide = nullptr;
    CCtrlSlidePreview* m_preview = nullptr;
    CPicList* m_list;
    CCtrlBtnMac* m_add;
    CCtrlBtnMac* m_replace;
    CCtrlBtnMac* m_remove;
    CCtrlBtnMac* m_edit;
    Chooser m_chooser;
    bool m_loading = false;
};

// The item panel.
class CDlgMultiPicEff_Pic2 : public platform::MessageHandler<QWidget> {
    Q_OBJECT
public:
    static constexpr int kIdNavigator = 4096;
    static constexpr int kIdBack = 4097;
    static constexpr int kIdCrop = 4098;
    static constexpr int kIdBrightness = 4099;
    static constexpr int kIdContrast = 4100;
    static constexpr int kIdRange = 4105;
    static constexpr unsigned kMsgNavigate = 1125;
    static constexpr unsigned kMsgMarkerClicked = 1126;

    explicit CDlgMultiPicEff_Pic2(QWidget* parent = nullptr);
    ~CDlgMultiPicEff_Pic2() override;

    void SetSlide(CSlide* slide) { m_slide = slide; }
    void SetPreview(CCtrlSlidePreview* preview) { m_preview = preview; }
    // Refills the navigator, keeping the current item when it is still there.
    bool Load();
    // Stores the controls into the current item.
    void Commit();
    // The slide index of the current item, -1 when none.
    int GetItemIndex() const;
    // Shows the item at that slide index.
    void ShowSlideItem(int index);
    CAlbumItem* CurrentItem() const;

    void OnRange(int code, bool released);
    void OnSlider();
    void OnNavigate(int entry);

    CDlgMultiPicEff_Pic2Nav* Navigator() const { return m_navigator; }
    CCtrlSlider* Brightness() const { return m_brightness; }
    CCtrlSlider* Contrast() const { return m_contrast; }
    CCtrlRange* Range() const { return m_range; }
    CCtrlLabel* StartLabel() const { return m_start; }
    CCtrlLabel* LengthLabel() const { return m_length; }
    CCtrlBtnMac* CropButton() const { return m_crop; }
    CCtrlBtnMac* BackButton() const { return m_back; }

signals:
    void BackRequested();

protected:
    void OnMessage(const platform::MessageEvent& message) override;
    void resizeEvent(QResizeEvent* event) override;
    void paintEvent(QPaintEvent* event) override;

private:
    void ShowItem(CAlbumItem* item);
    void UpdateTimes();

    CSlide* m_slide = nullptr;
    CCtrlSlidePreview* m_preview = nullptr;
    CDlgMultiPicEff_Pic2Nav* m_navigator;
    CCtrlBtnMac* m_back;
    CCtrlBtnMac* m_crop;
    CCtrlLabel* m_brightnessLabel;
    CCtrlLabel* m_contrastLabel;
    CCtrlSlider* m_brightness;
    CCtrlSlider* m_contrast;
    CCtrlRange* m_range;
    CCtrlLabel* m_start;
    CCtrlLabel* m_length;
    bool m_loading = false;
};

class CDlgMultiPicEff_Pic : public CDlgPicConfPage_subpg {
    Q_OBJECT
public:
    explicit CDlgMultiPicEff_Pic(QWidget* parent = nullptr);

    QString GetTitle() const override;
    bool IsPageShown() override;
    void ApplyToSlide(CSlide* slide) override;
    void SetSlide(CSlide* slide) override;
    void SetContext(CCtrlSlidePreview* preview, CDlgPicConfTimeline* timeline, CCtrlBtnMac* playButton,
                    CCtrlEdit* pathBox) override;
    int GetItemIndex() const override;

    CDlgMultiPicEff_Pic1* ListPanel() const { return m_list; }
    CDlgMultiPicEff_Pic2* ItemPanel() const { return m_single; }
    void ShowItemPanel();
    void ShowListPanel();

protected:
    void resizeEvent(QResizeEvent* event) override;

private:
    // Whether the tab shows the item panel, whether or not the tab is on screen.
    bool ShowsItemPanel() const;

    CDlgMultiPicEff_Pic1* m_list;
    CDlgMultiPicEff_Pic2* m_single;
};
