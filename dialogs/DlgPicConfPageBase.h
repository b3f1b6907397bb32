#pragma once
// The pages of the slide settings sheet: each wizard page of the sheet (the main page, the
// crop page) edits one slide. Back and Next do not leave the page: they walk to the previous
// and next slide of the slide's container, and the sheet keeps its other pages on the slide.
//
// A wizard page of the sheet derives from CDlgPicConfPageBase, shows the slide in
// DataToControls and writes its pending values in ControlsToData; the sheet adds it after the
// main page and calls SetSlide on it whenever the slide changes.
#include "dialogs/DlgWizard.h"

class CDlgPicConfPageBase;
class CSlide;

// The sheet that hosts the slide pages.
class IPicConfSheet {
public:
    // The page moved to a slide: the sheet shows its place and path, and the other pages
    // follow it.
    virtual void OnPageSlide(CSlide* slide, CDlgPicConfPageBase* sender) = 0;

protected:
    ~IPicConfSheet() = default;
};

class CDlgPicConfPageBase : public CDlgWizardPage {
    Q_OBJECT
public:
    explicit CDlgPicConfPageBase(QWidget* parent = nullptr);

    // Stores the slide (not owned; null: none) and shows it once the page exists.
    virtual void SetSlide(CSlide* slide);
    CSlide* GetSlide() const { return m_slide; }

    // The wizard buttons and the page's own caption; the sheet's Cancel button reads "Close".
    bool OnSetActive() override;
    // Commit, then the previous / next slide of the container; always stays on the page.
    int OnWizardBack() override;
    int OnWizardNext() override;

    // Back when a previous slide exists, Next when a next one does (never Finish), then the
    // sheet learns of the slide.
    void PostNavigationState();

protected:
    CSlide* m_slide = nullptr;

private:
    int Walk(bool forward);
};
