#pragma once
// The background tab of the slide settings: the background chooser bound to the sheet's
// slide and to its preview. Colour and picture path are kept side by side in the slide, so
// switching to the colour and back restores the picture.
#include "dialogs/DlgPicConfSubpg.h"
#include "dialogs/TabPanelPgBkg.h"

class CDlgPicConfPage_Bkg : public CDlgPicConfPage_subpg {
    Q_OBJECT
public:
    class XCtrlTabPanelPg_Bkg : public CCtrlTabPanelPg_Bkg {
    public:
        explicit XCtrlTabPanelPg_Bkg(CDlgPicConfPage_Bkg& page);

        // Stores the chooser into a slide: mode 0 colour, 1 or 2 a picture with its fit.
        void StoreInto(CSlide& slide) const;

    protected:
        void LoadValues() override;
        void OnValuesChanged() override;

    private:
        CDlgPicConfPage_Bkg& m_page;
    };

    explicit CDlgPicConfPage_Bkg(QWidget* parent = nullptr);
    ~CDlgPicConfPage_Bkg() override;

    // Null: the chooser into the own slide; another slide: the own slide's background
    // (mode, colour and path) copied into it.
    void ApplyToSlide(CSlide* slide) override;

    XCtrlTabPanelPg_Bkg* Panel() const { return m_panel; }

protected:
    void resizeEvent(QResizeEvent* event) override;

private:
    // Shows the slide's background in the preview.
    void ShowInPreview();

    XCtrlTabPanelPg_Bkg* m_panel;
};
