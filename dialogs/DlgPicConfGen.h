#pragma once
// The general tab of the slide settings: what the slide's main item is (file name, frame
// size, length) and the settings of its kind: for a video the part of the clip that plays
// and the extra time the slide stays after it; for a picture automatic levels, brightness
// and contrast; for a file that cannot be read, a button that points the slide at another
// file. Every change is stored into the main item at once.
//
// A slide of several items (a multi-picture slide, whose main item is its rendered video)
// is edited in the multi-picture wizard: the page runs it on the slide with a backup copy
// and puts the backup back unless the wizard finishes. Without a wizard (none set) the
// button stays greyed.
#include "dialogs/DlgPicConfSubpg.h"
#include "platform/PostMessage.h"

#include <QDialog>
#include <QFont>

#include <functional>
#include <memory>

class CAlbumItem;
class CCtrlBtnMac;
class CCtrlCheckBoxMac;
class CCtrlComboBox;
class CCtrlLabel;
class CCtrlRange;
class CCtrlSlider;

class CDlgPicConfPage_Gen : public platform::MessageHandler<CDlgPicConfPage_subpg> {
    Q_OBJECT
public:
    static constexpr int kIdInfoCaptions = 4096;
    static constexpr int kIdInfo = 4097;
    static constexpr int kIdRange = 4098;
    static constexpr int kIdTrimCaptions = 4099;
    static constexpr int kIdTrim = 4100;
    static constexpr int kIdExtraLabel = 4101;
    static constexpr int kIdMultiPicture = 4102;
    static constexpr int kIdExtra = 4103;
    static constexpr int kIdBrightnessLabel = 4104;
    static constexpr int kIdContrastLabel = 4105;
    static constexpr int kIdBrightness = 4106;
    static constexpr int kIdContrast = 4107;
    static constexpr int kIdAutoLevels = 4108;
    static constexpr int kIdReplace = 4109;
    static constexpr int kIdMissingLabel = 4110;
    static constexpr int kIdMissingReplace = 4111;
    static constexpr unsigned kMsgRange = 1124;
    static constexpr unsigned kMsgMarkerClicked = 1125;

    // Builds the wizard on a slide of several items (the wizard fills and renders it).
    using WizardFactory = std::function<std::unique_ptr<QDialog>(QWidget* parent, CSlide& slide)>;
    // Chooses a replacement file for a video (true) or a picture; empty when cancelled.
    using FileChooser = std::function<QString(bool video)>;

    explicit CDlgPicConfPage_Gen(QWidget* parent = nullptr);

    QString GetTitle() const override;
    bool IsPageShown() override;
    void ApplyToSlide(CSlide* slide) override;

    void SetWizardFactory(WizardFactory factory) { m_wizard = std::move(factory); }
    // Null restores the program's open dialogs.
    void SetFileChooser(FileChooser chooser) { m_chooser = std::move(chooser); }

    // Runs the multi-picture wizard on the slide (several items only); true when it finished.
    bool RunMultiPictureWizard();
    // Asks for another file and points the slide's main item at it; true when replaced.
    bool ReplaceFile();

    // The extra time as typed: a leading decimal number (either decimal separator), else 0;
    // never negative.
    static double ParseExtraTime(const QString& text);
    static QString FormatExtraTime(double seconds);
    // Adjustment value <-> slider position: x 100, halves away from zero.
    static int ToSliderPos(double value);
    // The file-name part of the path as one line at most that wide in the font, shortened in
    // the middle with an ellipsis when longer.
    static QString ShownFileName(const QString& path, const QFont& font, int width);

    CCtrlLabel* InfoLabel() const { return m_info; }
    CCtrlLabel* TrimLabel() const { return m_trim; }
    CCtrlRange* Range() const { return m_range; }
    CCtrlComboBox* ExtraBox() const { return m_extra; }
    CCtrlSlider* Brightness() const { return m_brightness; }
    CCtrlSlider* Contrast() const { return m_contrast; }
    CCtrlCheckBoxMac* AutoLevels() const { return m_autoLevels; }
    CCtrlBtnMac* MultiPictureButton() const { return m_multi; }
    CCtrlBtnMac* ReplaceButton() const { return m_replace; }
    CCtrlBtnMac* MissingReplaceButton() const { return m_missingReplace; }
    CCtrlLabel* MissingLabel() const { return m_missing; }

    // The trim changed (code 1 start, 2 end, 3 the whole selection; 0 ignored).
    void OnTrimChanged(int code);
    void OnSliderChanged();
    void OnAutoLevels();
    void OnExtraCommitted();

protected:
    void OnMessage(const platform::MessageEvent& message) override;
    void resizeEvent(QResizeEvent* event) override;
    void paintEvent(QPaintEvent* event) override;

private:
    enum class Group { kNone, kVideo, kPicture, kMissing };
    void ShowGroup(Group group);
    void LoadVideo(const CAlbumItem& item, int width, int height);
    void LoadPicture(const CAlbumItem& item, int width, int height);
    // The info label: the item's file name, then the other values; the full path as tool tip.
    void ShowInfo(const QString& path, const QString& rest);
    void UpdateTrimLabel();
    void Store();

    CCtrlLabel* m_infoCaptions;
    CCtrlLabel* m_info;
    CCtrlRange* m_range;
    CCtrlLabel* m_trimCaptions;
    CCtrlLabel* m_trim;
    CCtrlLabel* m_extraLabel;
    CCtrlBtnMac* m_multi;
    CCtrlComboBox* m_extra;
    CCtrlLabel* m_brightnessLabel;
    CCtrlLabel* m_contrastLabel;
    CCtrlSlider* m_brightness;
    CCtrlSlider* m_contrast;
    CCtrlCheckBoxMac* m_autoLevels;
    CCtrlBtnMac* m_replace;
    CCtrlLabel* m_missing;
    CCtrlBtnMac* m_missingReplace;
    Group m_group = Group::kNone;
    bool m_loading = false;
    WizardFactory m_wizard;
    FileChooser m_chooser;
};
