#pragma once
// The pan-and-zoom keyframe editor: the keyframes of a slide's main item, one at a time.
// Three fields (zoom, rotation, opacity), two position boxes with a link that centres the
// picture, and a motion choice edit the current keyframe; a navigator steps through the
// keyframes and edits the current one's time; a menu inserts, deletes, copies from a
// neighbour, makes a random or the default motion; the hold button inserts a still stretch.
//
// The editor changes the item's keyframes directly, tells the item's listener, and reports
// every change to its owner (the window set as owner, else the parent) with the notification
// message, sent at once: wParam the code, lParam the keyframe index.
//   0 a keyframe was inserted after i     1 keyframe i was deleted
//   2 keyframe i changes while dragged    3 keyframe i was edited
//   4 keyframe i's time moved             5 the navigator moved to keyframe i
//   6 all keyframes were replaced
// The list keeps at least two keyframes; the first and the last are never deleted, and
// neighbours stay at least 0.01 (of the slide) apart.
//
// With the item choice, every entry shows a small picture: the placeholder icon for a
// placeholder item, else the item's thumbnail, made in the background by the thumbnail
// worker and shown once it comes (an entry whose file cannot be read shows none).
#include "controls/CtrlBtnMenu.h"
#include "controls/CtrlPrevNext.h"
#include "media/ThumbMgr.h"
#include "platform/PostMessage.h"

#include <QWidget>

#include <functional>
#include <memory>
#include <optional>

class CAlbumItem;
class CCtrlComboBox;
class CCtrlImgList;
class CCtrlEditNumeric;
class CCtrlLabel;
class CCtrlSlider;
class CSlide;
struct CPZKeyframe;

class CCtrlPanZoom : public platform::MessageHandler<QWidget>, public ICtrlBtnMenuModify {
    Q_OBJECT
public:
    enum Code : int {
        kInserted = 0,
        kDeleted = 1,
        kChanging = 2,
        kChanged = 3,
        kTimeMoved = 4,
        kCurrentChanged = 5,
        kReplaced = 6,
        kItemChosen = 7,
        kViewChosen = 8,
        kViewAll = 9,
    };
    enum Command : int {
        kCmdInsert = 32798,
        kCmdDelete = 32790,
        kCmdCopyPrevious = 33016,
        kCmdCopyNext = 33017,
        kCmdRandom = 32946,
        kCmdDefault = 32947,
        kCmdViewAll = 32968,
        kCmdViewChosen = 32967,
        kCmdTiming = 33069,
        kCmdFlipMarks = 32785,
    };
    static constexpr int kMenuKeyframe = 145;
    static constexpr unsigned kMsgNavigate = 1034;
    static constexpr unsigned kMsgTime = 1035;
    static constexpr unsigned kMsgField = 1036;
    static constexpr int kIdZoom = 4097;
    static constexpr int kIdRotation = 4098;
    static constexpr int kIdOpacity = 4099;
    static constexpr int kIdX = 4105;
    static constexpr int kIdY = 4106;
    static constexpr double kMinGap = 0.01;
    static constexpr double kMinInsertGap = 0.02;
    // The pictures of the item choice: the placeholder icon, then the picture of an entry
    // without one; thumbnails follow.
    static constexpr int kIconPlaceholder = 213;
    static constexpr int kImagePlaceholder = 0;
    static constexpr int kImageNone = 1;

    // A labelled number: caption, slider (hundredths, logarithmic with a base) with a marker
    // at the default value, and a box. Reports (message, its id, live) to its owner.
    class CField : public platform::MessageHandler<QWidget> {
    public:
        CField(const QString& caption, double minimum, double maximum, double def, double base, int id,
               unsigned message, QWidget* parent);
        // Clamped into the range, shown in the box and on the slider.
        virtual void SetValue(double value);
        virtual double GetValue() const;
        int ToPosition(double value) const;
        double FromPosition(int position) const;
        CCtrlSlider* Slider() const { return m_slider; }
        CCtrlEditNumeric* Box() const { return m_box; }
        int Id() const { return m_id; }

    protected:
        void OnMessage(const platform::MessageEvent& message) override;
        void resizeEvent(QResizeEvent* event) override;

    private:
        void Notify(bool live);
        void OnSlider(bool live);

        CCtrlLabel* m_label;
        CCtrlSlider* m_slider;
        CCtrlEditNumeric* m_box;
        double m_min, m_max, m_default, m_base;
        int m_id;
        unsigned m_message;
        bool m_setting = false;
    };

    // The navigator: "<", the current keyframe's name and time box, ">".
    class CPrevNext : public CCtrlPrevNextBase {
    public:
        CPrevNext() : CCtrlPrevNextBase(kMsgNavigate) {}
        void SetTime(double seconds);
        CCtrlEditNumeric* TimeBox() const { return m_time; }
        QString ShownName() const;

    protected:
        QWidget* CreateItemWnd(QWidget* parent, int id) override;
        void ShowItem(const QString& name) override;

    private:
        QWidget* m_item = nullptr;
        CCtrlLabel* m_name = nullptr;
        CCtrlEditNumeric* m_time = nullptr;
        CCtrlLabel* m_unit = nullptr;
        void LayoutItem();
    };

    explicit CCtrlPanZoom(unsigned notifyMessage, QWidget* parent = nullptr);
    ~CCtrlPanZoom() override;

    void SetOwner(QObject* owner) { m_owner = owner; }
    // Stores the slide (not owned); does not reload. With the item choice the editor works
    // on any item of the slide (the items of a multi-picture slide), else on its main item.
    void SetSlide(CSlide* slide, bool showItemChoice = false);
    CSlide* GetSlide() const { return m_slide; }
    // Rebuilds from the slide: the navigator lists the main item's keyframes, the first shown.
    void Reload();
    // The item chosen (with the item choice) or the slide's main item, or null.
    CAlbumItem* GetCurrentItem() const;
    // The entry of the item choice; 0 without it.
    int GetItemComboSel() const;
    bool IsViewAll() const { return m_viewAll; }
    CCtrlComboBox* ItemCombo() const { return m_items; }
    // The item choice's pictures, all of the placeholder icon's size.
    const CCtrlImgList& ItemImages() const { return *m_itemImages; }
    // Index of the navigator's current keyframe (-1 none) and its record.
    int GetCurrentKeyframe(CPZKeyframe** record) const;
    void SelectKeyframe(int index);
    // Shows t in the time box when i is current; with apply and a new time, stores it and
    // tells the item's listener. True when stored. No notification.
    bool SetKeyframeTime(int index, double fraction, bool apply);
    void RefreshCurrentKeyframe();
    // After a duration change (seconds); keyframes that keep their absolute times are
    // rescaled. True when times changed; a new duration of 0 or less changes nothing.
    bool RescaleKeyframes(double oldSeconds, double newSeconds);
    bool IsTimingStretched() const { return m_timingStretched; }
    double GetSlideDuration() const;

    // Runs a menu command.
    void OnCommand(int command);
    void OnModifyMenu(int menuId, CCtrlMenu* popup) override;
    void OnHold();

    // The hold dialog's question: the chosen hold in seconds within [min, max], or none when
    // cancelled. Replaceable (tests).
    std::function<std::optional<double>(double minimum, double maximum)> askHold;
    // A warning box with the UI text. Replaceable (tests).
    std::function<void(unsigned text)> warn;

    CField* ZoomField() const { return m_zoom; }
    CField* RotationField() const { return m_rotation; }
    CField* OpacityField() const { return m_opacity; }
    CCtrlEditNumeric* XBox() const { return m_x; }
    CCtrlEditNumeric* YBox() const { return m_y; }
    CCtrlLabel* CentreLink() const { return m_centre; }
    CCtrlComboBox* MotionBox() const { return m_motion; }
    CPrevNext* Navigator() const { return m_navigator; }
    CCtrlBtnMenu* MenuButton() const { return m_menu; }
    CCtrlBtnMac* HoldButton() const { return m_hold; }

protected:
    void OnMessage(const platform::MessageEvent& message) override;
    void resizeEvent(QResizeEvent* event) override;
    void paintEvent(QPaintEvent* event) override;

    virtual void OnKeyframesReplaced();
    virtual void OnCurrentKeyframeChanged(int index);
    virtual void OnKeyframeChanged(int index, bool timeMoved, bool live);
    virtual void OnKeyframeDeleted(int index);
    virtual void OnKeyframeInserted(int index);

private:
    // The current item, its current keyframe and the slide's length in seconds, when all are
    // there and the length is above 0.
    struct KeyframeAtHand {
        CAlbumItem* item;
        CPZKeyframe* record;
        int index;
        double duration;
    };
    std::optional<KeyframeAtHand> GetKeyframeAtHand() const;

    class CItemThumbs;

    void LoadItem(CAlbumItem* item);
    void FillItems();
    void OnThumbReady(std::uint32_t key, int image);
    void OnItemChosen(int entry);
    bool RescaleItem(CAlbumItem* item, double factor);
    void ShowKeyframe(const CPZKeyframe* record);
    void EnableControls(bool enable);
    void Send(int code, qint64 lParam);
    void TellListener();
    void OnField(int id, bool live);
    void OnPositionBox(int id);
    void OnCentre();
    void OnMotion(int entry);
    void OnNavigate(int index);
    void OnTime(double seconds);
    void Insert();
    void Delete();
    void CopyFrom(int step);
    // Reloads and moves the navigator to the keyframe, sending code 5.
    void ReloadAt(int index);

    unsigned m_notifyMessage;
    QObject* m_owner = nullptr;
    CSlide* m_slide = nullptr;
    bool m_viewAll = true;
    bool m_timingStretched = true;
    bool m_showItems = false;
    CCtrlComboBox* m_items;
    std::unique_ptr<CCtrlImgList> m_itemImages;
    std::unique_ptr<CItemThumbs> m_thumbs;
    CThumbRequests m_thumbRequests;

    CField* m_zoom;
    CField* m_rotation;
    CField* m_opacity;
    CCtrlLabel* m_positionLabel;
    CCtrlEditNumeric* m_x;
    CCtrlLabel* m_centre;
    CCtrlEditNumeric* m_y;
    CCtrlBtnMenu* m_menu;
    CPrevNext* m_navigator;
    CCtrlLabel* m_motionLabel;
    CCtrlComboBox* m_motion;
    CCtrlLabel* m_holdLabel;
    CCtrlBtnMac* m_hold;
};
