#pragma once
// The subtitle tab of the slide settings: the slide's DVD subtitle edited in place with the
// caption editor, and copied whole (text and style) to other slides.
#include "dialogs/DlgPicConfSubpg.h"

#include "core/Slide.h"

class CCtrlTxtEdit;

class CDlgPicConfPage_Subp : public CDlgPicConfPage_subpg {
    Q_OBJECT
public:
    static constexpr unsigned kTextTitle = 10252;
    static constexpr unsigned kMsgEditorChanged = 1024;
    static constexpr int kInsertMenu = 217;

    explicit CDlgPicConfPage_Subp(QWidget* parent = nullptr);

    QString GetTitle() const override;
    bool IsPageShown() override { return true; }
    void ApplyToSlide(CSlide* slide) override;
    void SetSlide(CSlide* slide) override;

    // The slide's subtitle; null: the own slide's, or null without one.
    CSlide::CSubtitle* GetSubtitle(CSlide* slide) const;
    CCtrlTxtEdit* Editor() const { return m_editor; }

protected:
    void resizeEvent(QResizeEvent* event) override;
    void paintEvent(QPaintEvent* event) override;

private:
    CCtrlTxtEdit* m_editor;
};
