#pragma once
// The slide settings sheet: the editor of one slide, opened from the slide panel. Its main
// page shows the slide's live preview and the tabs of the settings; Back and Next walk to
// the previous and next slide of the slide's container. Every change is written into the
// slide at once: the sheet has no cancel, and closing it (its Close button, Escape or the
// window's close box) lets the pages commit what they still hold and ends with result 1.
// Return commits the field it is typed in and stays on the slide; Escape throws away what the
// focused field holds uncommitted before the sheet closes.
//
// The position label and the path box along the bottom show where the slide stands and
// which file it shows. Further wizard pages (the crop page) are added after the main page
// and follow the slide the main page shows.
#include "dialogs/DlgPicConfPageBase.h"

class CCtrlEdit;
class CCtrlLabel;
class CDlgPicConfPage;
class CSlide;

class CDlgPicConf : public CDlgWizard, public IPicConfSheet {
    Q_OBJECT
public:
    static constexpr int kResultClosed = 1;
    static constexpr int kWidth = 744;
    static constexpr int kHeight = 630;
    static constexpr int kIdLabel = 4096;
    static constexpr int kIdPathBox = 4097;

    explicit CDlgPicConf(QWidget* parent = nullptr);
    ~CDlgPicConf() override;

    // The slide to show first (not owned); called once before the sheet runs.
    virtual void SetSlide(CSlide* slide);

    CDlgPicConfPage* GetMainPage() const { return m_main; }
    CCtrlLabel* GetPositionLabel() const { return m_label; }
    CCtrlEdit* GetPathBox() const { return m_pathBox; }

    void OnPageSlide(CSlide* slide, CDlgPicConfPageBase* sender) override;

    // The position label's text for the slide: "Slide 2 of 3:".
    static QString PositionText(const CSlide& slide);

protected:
    void OnCommand(int id) override;
    void keyPressEvent(QKeyEvent* event) override;
    void resizeEvent(QResizeEvent* event) override;

private:
    void LayoutBottom();
    // The focused field lets go of the focus without committing its typed text.
    void DiscardPendingEdit();

    CDlgPicConfPage* m_main;
    CCtrlLabel* m_label;
    CCtrlEdit* m_pathBox;
};
