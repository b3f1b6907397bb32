#pragma once
// The DVD menu tried out as a viewer of the disc would: the current menu page on a canvas,
// its music looping, the button under the pointer lit in the page's highlight colour, and a
// click following the button's link to another page, to an album (played with the rest of
// its group, around again while the group loops) or to every album in turn. The "Menu"
// button comes back from the albums to the menu; the slider shows and sets the position of
// the albums or of the music.
#include "controls/CtrlCanvas.h"
#include "platform/PostMessage.h"

#include <QDialog>

#include <deque>
#include <memory>

class CAlbum;
class CAudioPlay2;
class CCtrlBtnMac;
class CCtrlPreviewAlbum;
class CCtrlSlider;
class CDirectSound;
class CProject;
class CProjMenuPage;
class CProjMenuPageItem;

// One menu button on the preview canvas: drawn lit while selected; a click posts its action.
class CMenuObj : public CCtrlCanvasObj {
public:
    CMenuObj(CCtrlCanvas* canvas, CProjMenuPageItem* item, QObject* dialog, unsigned message);

    bool Draw(QPainter& painter, bool selected, double scaleX, double scaleY) override;
    void Refresh() override;
    bool Activate() override;
    int GetToolId(Qt::KeyboardModifiers, QPoint, bool) override;
    CProjMenuPageItem* GetItem() const { return m_item; }

private:
    CProjMenuPageItem* m_item; // not owned
    double m_scaleX = 1.0;
    double m_scaleY = 1.0;
    QObject* m_dialog;
    unsigned m_message;
};

// The preview's tool: hovering lights one button, a release follows it (or, without a page,
// plays everything).
class CMenuObjSelect : public CCtrlCanvasTool {
public:
    static constexpr int kId = 4;
    CMenuObjSelect() : CCtrlCanvasTool(kId) {}
    static CMenuObjSelect& Instance();

    void SetEnabled(bool enabled) { m_enabled = enabled; }
    bool IsEnabled() const { return m_enabled; }
    void OnMouseMove(CCtrlCanvas& canvas, Qt::KeyboardModifiers keys, QPoint point) override;
    void OnLButtonUp(CCtrlCanvas& canvas, Qt::KeyboardModifiers keys, QPoint point) override;

private:
    bool m_enabled = true;
};

class CDlgPreview : public platform::MessageHandler<QDialog> {
    Q_OBJECT
public:
    enum Message : unsigned {
        kMsgNavigate = 1025,
        kMsgAlbumPosition = 1026,
        kMsgAlbumState = 1027,
        kMsgMusicPosition = 1028,
        kMsgMusicStarted = 1029,
        kMsgMusicStopped = 1030,
    };
    enum Action { kPlayAlbum = 1, kMainPage = 2, kChapterPage = 3, kPlayAll = 4 };
    static constexpr int kMenuButtonId = 4097;
    static constexpr int kMaxWidth = 800;
    static constexpr int kMaxHeight = 600;

    // The application context's current project when given none.
    explicit CDlgPreview(CProject* project = nullptr, QWidget* parent = nullptr);
    ~CDlgPreview() override;

    void Navigate(int action, int target);
    void BackToMenu();
    // Slider position 0 to 100; final at the end of a drag.
    void Seek(int position, bool final);

    CCtrlCanvas* Canvas() const { return m_canvas; }
    CCtrlPreviewAlbum* AlbumPreview() const { return m_preview; }
    CCtrlSlider* Slider() const { return m_slider; }
    CCtrlBtnMac* MenuButton() const { return m_menuButton; }
    int GetCurrentPage() const { return m_page; }
    bool IsPlayingAlbums() const { return m_playing; }
    bool IsLooping() const { return m_loop; }
    // The albums queued, in play order, and the album playing now.
    const std::deque<CAlbum*>& Queue() const { return m_queue; }
    CAlbum* GetPlayingAlbum() const { return m_current; }
    double GetMusicLength() const { return m_musicLength; }
    CAudioPlay2& MusicPlayer() const { return *m_player; }

protected:
    void OnMessage(const platform::MessageEvent& message) override;
    void resizeEvent(QResizeEvent* event) override;
    void paintEvent(QPaintEvent* event) override;
    void closeEvent(QCloseEvent* event) override;

private:
    CProjMenuPage* CurrentPage() const;
    void LoadPage();
    void StartMusic(bool start);
    void StartAlbums();
    void PlayNext();

    CProject* m_project; // not owned
    std::unique_ptr<CDirectSound> m_sound;
    std::unique_ptr<CAudioPlay2> m_player;
    CCtrlCanvas* m_canvas = nullptr; // children
    CCtrlPreviewAlbum* m_preview = nullptr;
    CCtrlSlider* m_slider = nullptr;
    CCtrlBtnMac* m_menuButton = nullptr;
    int m_page = 0;
    double m_musicLength = 0.0;
    std::deque<CAlbum*> m_queue;
    std::size_t m_next = 0; // queue index of the next album; the queue's size at the end
    CAlbum* m_current = nullptr;
    bool m_loop = false;
    bool m_playing = false;
};
