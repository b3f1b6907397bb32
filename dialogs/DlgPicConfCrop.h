#pragma once
// The crop page of the slide settings sheet: the slide's main picture in the crop view, a
// box that holds the rectangle to the frame's aspect (4:3, or 16:9 with the wide-screen
// setting), a reset, and OK, which stores the rectangle, shows it in the preview and goes
// back to the main page. Back and Next store the rectangle and walk the slides. The picture
// shows turned and mirrored as on the slide, and the rectangle is drawn on it as shown; the
// item keeps it as fractions of the picture as stored.
#include "dialogs/DlgPicConfPageBase.h"

class CAlbumItem;
class CCtrlBtnMac;
class CCtrlCheckBoxMac;
class CCtrlPicViewCrop;
class CCtrlSlidePreview;

class CDlgPicConfCrop : public CDlgPicConfPageBase {
    Q_OBJECT
public:
    enum ControlId : int { kIdOk = 4096, kIdReset = 4097, kIdView = 4098, kIdAspect = 4099 };

    explicit CDlgPicConfCrop(QWidget* parent = nullptr);
    ~CDlgPicConfCrop() override;

    // The main page's preview (not owned; may be null).
    void SetPreview(CCtrlSlidePreview* preview) { m_preview = preview; }

    // The item's picture and rectangle into the view (a free aspect); without an item, the
    // empty view.
    void DataToControls() override;
    // The rectangle drawn into the item, while the view shows a picture.
    void ControlsToData() override;
    // Shown again from the item, which the transform tab may have turned.
    bool OnSetActive() override;
    // The whole picture, in the item at once and in the view.
    virtual void OnReset();
    // The item the page crops: the slide's main item, null without a slide.
    virtual CAlbumItem* GetItem() const;

    CCtrlPicViewCrop* View() const { return m_view; }
    CCtrlCheckBoxMac* AspectBox() const { return m_aspect; }
    CCtrlBtnMac* ResetButton() const { return m_reset; }
    CCtrlBtnMac* OkButton() const { return m_ok; }

protected:
    void resizeEvent(QResizeEvent* event) override;

private:
    void ShowCrop(const CAlbumItem& item);
    void OnOk();
    void OnAspect();

    CCtrlPicViewCrop* m_view;
    CCtrlCheckBoxMac* m_aspect;
    CCtrlBtnMac* m_reset;
    CCtrlBtnMac* m_ok;
    CCtrlSlidePreview* m_preview = nullptr;
};
