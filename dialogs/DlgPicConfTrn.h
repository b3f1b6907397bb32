#pragma once
// The transform tab of the slide settings: how the slide's main item is turned (quarter
// turns), mirrored and fitted into the frame, and the button that opens the crop page. The
// values live in the main item; every choice is stored at once and shown in the preview.
// The mirror boxes act on the picture as it shows, turned; the item keeps the mirroring of
// the picture before it is turned.
#include "dialogs/DlgPicConfSubpg.h"

class CCtrlBtnMac;
class CCtrlCheckBoxMac;
class CCtrlComboBox;
class CCtrlLabel;

class CDlgPicConfPage_Trn : public CDlgPicConfPage_subpg {
    Q_OBJECT
public:
    static constexpr int kIdRotation = 4098;
    static constexpr int kIdFit = 4099;
    static constexpr int kIdMirrorH = 4100;
    static constexpr int kIdMirrorV = 4101;
    static constexpr int kIdCrop = 4102;

    explicit CDlgPicConfPage_Trn(QWidget* parent = nullptr);

    QString GetTitle() const override;
    bool IsPageShown() override;
    void ApplyToSlide(CSlide* slide) override;

    // Rotation list entry <-> clockwise quarter turns: 0, 1, 3 (counter-clockwise), 2.
    static int EntryToRotation(int entry);
    static int RotationToEntry(int rotation);

    CCtrlComboBox* RotationBox() const { return m_rotation; }
    CCtrlComboBox* FitBox() const { return m_fit; }
    CCtrlCheckBoxMac* MirrorH() const { return m_mirrorH; }
    CCtrlCheckBoxMac* MirrorV() const { return m_mirrorV; }
    CCtrlBtnMac* CropButton() const { return m_crop; }

protected:
    void resizeEvent(QResizeEvent* event) override;
    void paintEvent(QPaintEvent* event) override;
    void showEvent(QShowEvent* event) override;

private:
    void OnChanged();

    CCtrlLabel* m_rotationLabel;
    CCtrlComboBox* m_rotation;
    CCtrlCheckBoxMac* m_mirrorH;
    CCtrlCheckBoxMac* m_mirrorV;
    CCtrlLabel* m_fitLabel;
    CCtrlComboBox* m_fit;
    CCtrlBtnMac* m_crop;
    bool m_loading = false;
};
