#pragma once
// Command routing. Menu items and tool-bar buttons carry command numbers (QAction::data);
// a command is offered to a chain of command targets until one handles it. The same chain
// answers update requests, which decide whether an item is enabled and checked: a target
// that has a handler for the command but no update handler enables it; a command that no
// target handles is disabled.
#include <QPointer>
#include <QWidget>

#include <functional>
#include <map>

// Command numbers of the framework.
enum FrameworkCommand : int {
    ID_FILE_NEW = 0xE100,
    ID_FILE_OPEN = 0xE101,
    ID_FILE_SAVE = 0xE103,
    ID_FILE_SAVE_AS = 0xE104,
    ID_FILE_MRU_FILE1 = 0xE110,
    ID_FILE_MRU_LAST = 0xE11F,
    ID_EDIT_COPY = 0xE122,
    ID_EDIT_CUT = 0xE123,
    ID_EDIT_PASTE = 0xE125,
    ID_EDIT_SELECT_ALL = 0xE12A,
    ID_EDIT_UNDO = 0xE12B,
    ID_EDIT_REDO = 0xE12C,
    ID_APP_ABOUT = 0xE140,
    ID_APP_EXIT = 0xE141,
};

inline bool IsEditCommand(int id)
{
    return id == ID_EDIT_COPY || id == ID_EDIT_CUT || id == ID_EDIT_PASTE || id == ID_EDIT_SELECT_ALL;
}

// The state an update request collects for one command.
class CCmdUI {
public:
    explicit CCmdUI(int id) : m_id(id) {}
    int GetId() const { return m_id; }
    void Enable(bool on = true)
    {
        m_enabled = on;
        m_enableSet = true;
    }
    // 0 unchecked, 1 checked.
    void SetCheck(int check = 1)
    {
        m_checked = check != 0;
        m_checkSet = true;
    }
    bool IsEnabled() const { return m_enabled; }
    bool IsChecked() const { return m_checked; }
    bool WasEnableSet() const { return m_enableSet; }
    bool WasCheckSet() const { return m_checkSet; }

private:
    int m_id;
    bool m_enabled = false;
    bool m_checked = false;
    bool m_enableSet = false;
    bool m_checkSet = false;
};

// A receiver of commands with a map of handlers. OnCmdMsg with a null CCmdUI runs the
// command; with one it answers the update request. Both return whether this target (or a
// target it passes the command to) handles the command.
class CCmdTarget {
public:
    virtual ~CCmdTarget() = default;
    virtual bool OnCmdMsg(int id, CCmdUI* ui);

protected:
    using Handler = std::function<void()>;
    using RangeHandler = std::function<void(int id)>;
    using Updater = std::function<void(CCmdUI& ui)>;

    void OnCommand(int id, Handler handler);
    void OnCommandRange(int first, int last, RangeHandler handler);
    void OnUpdateCommand(int id, Updater updater);
    void OnUpdateCommandRange(int first, int last, Updater updater);
    // This target's own map only.
    bool DispatchOwn(int id, CCmdUI* ui);

private:
    struct Range {
        int last;
        RangeHandler handler;
    };
    struct UpdateRange {
        int last;
        Updater updater;
    };
    std::map<int, Handler> m_handlers;
    std::map<int, Range> m_ranges;
    std::map<int, Updater> m_updaters;
    std::map<int, UpdateRange> m_updateRanges;
};

// The command target of a window: the window itself when it is one, else null.
CCmdTarget* CommandTargetOf(QWidget* window);

// Posts the command to the window: it runs later on the GUI thread, when the window still
// exists and is a command target.
void PostCommand(QWidget* window, int id);
