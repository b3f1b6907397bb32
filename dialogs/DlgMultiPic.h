#pragma once
// The multi-picture slide wizard: a slide of several pictures and clips laid out and moved
// by a multi-picture effect (or by each item's own keyframes when no effect is chosen) is
// built on the effect page with a live preview, then rendered once into a video file that
// becomes the slide's rendered video. Its pages: the crop page of one chosen item (reached
// from the item controls), the effect page (the start page) and the output page.
//
// While the wizard runs the slide has no container and no transition, and its display
// duration is its whole visible length; the end of the wizard puts both back and turns the
// edited length into a display duration again.
#include "dialogs/DlgPicConfCrop.h"
#include "dialogs/DlgPicConfPage.h"
#include "dialogs/DlgRenderVid.h"

#include <QSet>
#include <QString>

#include <memory>

class CCtrlBtnMac;
class CCtrlComboBox;
class CCtrlEditNumeric;
class CCtrlLabel;
class CDlgMultiPicEff_Conf;
class CEffect;
class CSlideFrameSrc;
class ISlideContainer;

// Brings the slide's item count into the range of the effect (the slide's own effect when
// null). With a change (items to add, negative to remove), a count outside the range is
// refused with a warning (the change set to 0); else the change becomes the room there is:
// how many items may be added, or (negative) how many may be removed. 1 when the slide may
// go on, 0 when the user refused or the change is not allowed.
int CheckPictureCount(CSlide& slide, CEffect* effect, int* change);

// The start page: effect, duration, preview and the tabs below it.
class CDlgMultiPicEff : public CDlgPicConfPage {
    Q_OBJECT
public:
    static constexpr int kIdEffectLabel = 4100;
    static constexpr int kIdEffect = 4101;
    static constexpr int kIdLoadLibrary = 4102;
    static constexpr int kIdEffectInfo = 4103;
    static constexpr int kIdDurationLabel = 4104;
    static constexpr int kIdDuration = 4105;
    static constexpr int kIdDurationUnit = 4106;
    // A sub-page applied an effect's layout to the items.
    static constexpr unsigned kMsgLayoutApplied = 1130;

    explicit CDlgMultiPicEff(QWidget* parent = nullptr);
    ~CDlgMultiPicEff() override;

    void CreateSubPages() override;
    void DeleteSubPages() override;
    void DataToControls() override;
    void LoadPreview() override;
    void OnSubPageActivated(CDlgPicConfPage_subpg* page) override;
    bool OnSetActive() override;
    int OnWizardBack() override { return 0; }
    int OnWizardNext() override;

    // The combo entry chosen (the last: no effect).
    void OnEffectChosen(int entry);
    void OnDurationCommitted();
    // Loads another effect library (the "..." button); true when it added effects.
    bool LoadLibrary(const QString& path);

    CCtrlComboBox* EffectBox() const { return m_effect; }
    CCtrlLabel* EffectInfo() const { return m_info; }
    CCtrlEditNumeric* DurationBox() const { return m_duration; }
    CCtrlBtnMac* LoadLibraryButton() const { return m_load; }
    CDlgMultiPicEff_Conf* ConfigurationPage() const { return m_conf; }

protected:
    int& RememberedTab() override { return s_lastTab; }
    void OnMessage(const platform::MessageEvent& message) override;
    void resizeEvent(QResizeEvent* event) override;

private:
    void FillEffects();
    void ShowEffectInfo();
    CEffect* ChosenEffect() const;

    CCtrlLabel* m_effectLabel;
    CCtrlComboBox* m_effect;
    CCtrlBtnMac* m_load = nullptr;
    CCtrlLabel* m_info;
    CCtrlLabel* m_durationLabel;
    CCtrlEditNumeric* m_duration;
    CCtrlLabel* m_unit;
    CDlgMultiPicEff_Conf* m_conf = nullptr; // a tab, deleted with the sub-pages
    // Libraries of effects the combo offers besides the plug-in folder's.
    QSet<QString> m_paths;
    bool m_filling = false;

    static int s_lastTab;
};

class CDlgMultiPic : public CDlgRenderVid {
    Q_OBJECT
public:
    enum PageIndex : int { kPageCrop = 0, kPageEffect = 1, kPageOutput = 2 };

    // The crop page of one chosen item.
    class CDlgPicConfCrop2 : public CDlgPicConfCrop {
    public:
        using CDlgPicConfCrop::CDlgPicConfCrop;
        CAlbumItem* GetItem() const override { return m_item; }
        void SetItem(CAlbumItem* item) { m_item = item; }
        bool OnSetActive() override;

    private:
        CAlbumItem* m_item = nullptr;
    };

    explicit CDlgMultiPic(QWidget* parent = nullptr);
    ~CDlgMultiPic() override;

    // Before the run: the slide to build (not owned); a new slide gets the first effect and
    // the default length.
    void SetSlide(CSlide* slide, bool newSlide);
    // Shows the crop page for the item.
    void EditCrop(CAlbumItem* item);

    void OnCancelRender() override;
    void OnRenderDone(const QString& path) override;
    void EndWizard(int result) override;

    CDlgMultiPicEff* GetEffectPage() const { return m_effectPage; }
    CDlgPicConfCrop2* GetCropPage() const { return m_cropPage; }

private:
    CDlgMultiPicEff* m_effectPage; // owned by the sheet
    CDlgPicConfCrop2* m_cropPage;  // owned by the sheet
    std::unique_ptr<CSlideFrameSrc> m_source;
    CSlide* m_slide = nullptr;
    double m_savedTransition = 0.0;
    ISlideContainer* m_savedContainer = nullptr;
    bool m_restored = true;
};
