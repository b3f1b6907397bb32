#pragma once
// The menu side bar: the look of the current DVD menu page. Its background is one of the
// template pictures (a strip of thumbnails) or any picture file; its buttons follow one of
// the sixteen layouts (each with a small preview); its music comes from the sound
// selector. Every change goes into the current page at once, to the other pages too while
// the menu's pages look alike, and is announced to the views with hint 8454.
#include "controls/ImageList.h"
#include "platform/PostMessage.h"

#include <QWidget>

#include <functional>
#include <memory>

class CBarMenu;
class CCtrlAudioSel;
class CCtrlBtnMac;
class CCtrlComboBox;
class CCtrlEdit;
class CCtrlLabel;
class CCtrlPicList;
class CExtThumbCache;
class CProjMenu;

class CBarMenu : public platform::MessageHandler<QWidget> {
    Q_OBJECT
public:
    enum ControlId {
        kIdBackgrounds = 4096,
        kIdBackgroundLabel = 4097,
        kIdBackgroundEdit = 4098,
        kIdBrowse = 4099,
        kIdTemplate = 4100,
        kIdLayoutLabel = 4101,
        kIdLayouts = 4102,
        kIdApplyLayout = 4103,
        kIdMusic = 4104,
        kIdMakeDvd = 4105,
    };
    static constexpr unsigned kMusicChanged = 0x0400;
    static constexpr int kHintMenuPage = 8454;

    // Takes the current project's menu and registers itself as the menu bar of the context.
    explicit CBarMenu(QWidget* parent = nullptr);
    ~CBarMenu() override;

    // Loads the controls from the current page.
    Q_INVOKABLE void Refresh();
    void OnUpdate(int hint, void* hintObject);

    // The user's choices, as the controls make them.
    void ChooseTemplate(int item);
    void BrowseBackground();
    void UseSelectedTemplate();
    void ApplyLayout();
    // What the "Make DVD..." button runs (the side-bar manager hands the shell's command).
    void SetMakeDvd(std::function<void()> makeDvd) { m_makeDvd = std::move(makeDvd); }

    CCtrlPicList* Backgrounds() const { return m_backgrounds; }
    CCtrlComboBox* Layouts() const { return m_layouts; }
    CCtrlEdit* BackgroundEdit() const { return m_edit; }
    CCtrlBtnMac* TemplateButton() const { return m_template; }
    CCtrlBtnMac* BrowseButton() const { return m_browse; }
    CCtrlBtnMac* ApplyLayoutButton() const { return m_apply; }
    CCtrlAudioSel* MusicSelector() const { return m_music; }
    CCtrlBtnMac* MakeDvdButton() const { return m_makeDvdButton; }
    const CImageList& LayoutPictures() const { return m_layoutImages; }

    // Wide enough for the layout row and the background row's buttons.
    QSize minimumSizeHint() const override;

protected:
    void OnMessage(const platform::MessageEvent& message) override;
    void resizeEvent(QResizeEvent* event) override;
    void paintEvent(QPaintEvent* event) override;

private:
    void Propagate(bool rebuild);
    void EnableAll(bool enable);

    CProjMenu* m_menu = nullptr; // not owned
    std::unique_ptr<CExtThumbCache> m_cache;
    CImageList m_layoutImages;
    CCtrlPicList* m_backgrounds = nullptr; // children
    CCtrlLabel* m_layoutLabel = nullptr;
    CCtrlComboBox* m_layouts = nullptr;
    CCtrlBtnMac* m_apply = nullptr;
    CCtrlLabel* m_backgroundLabel = nullptr;
    CCtrlEdit* m_edit = nullptr;
    CCtrlBtnMac* m_template = nullptr;
    CCtrlBtnMac* m_browse = nullptr;
    CCtrlAudioSel* m_music = nullptr;
    CCtrlBtnMac* m_makeDvdButton = nullptr;
    std::function<void()> m_makeDvd;
    bool m_refreshing = false;
};
