#pragma once
// What the editors opened over one cell of a list or a grid share.
//
// An edit ends once, with the key that ended it (0 when the focus left or a drop-down list
// closed). Escape ends it with the text it started with. An end is reported to the owner
// only when it can change something: Escape (reported, so that the owner knows the edit is
// over, and changing nothing), a confirming key, an item picked from the drop-down list, or
// a text that differs from the one the edit started with. An editor left without any of
// these (the focus moved on, the list closed without a pick) ends silently.
//
// An editor still open when the model under its host window changes (a reload, a new or
// opened project, undo, redo, another album or slide shown) is dropped: it closes without a
// report, so that its result never reaches the model that replaced its own.
#include <QString>

class QWidget;

class CInPlaceEditor {
public:
    static constexpr int kKeyEscape = 27;

    virtual ~CInPlaceEditor();
    CInPlaceEditor(const CInPlaceEditor&) = delete;
    CInPlaceEditor& operator=(const CInPlaceEditor&) = delete;

    // Closes every open editor inside the host window, without a report.
    static void DropAll(const QWidget* host);

    bool HasEnded() const { return m_ended; }
    const QString& InitialText() const { return m_initial; }

protected:
    // The editor's own window; the initial text may be given later.
    explicit CInPlaceEditor(QWidget& window, const QString& initialText = QString());

    void SetInitialText(const QString& text) { m_initial = text; }
    // An item was picked from the drop-down list: the end is a choice even when the text
    // is the one the edit started with.
    void SetPicked() { m_picked = true; }
    // Marks the end; false when the edit had ended or was dropped before.
    bool TakeEnd();
    // Whether an end with this key and text is reported.
    bool IsReported(int key, const QString& text) const;
    // Hides the window and deletes it once the event that ended the edit is done.
    void CloseWindow();
    // Called when the editor is dropped, before its window closes.
    virtual void OnDropped() {}

private:
    QWidget& m_window;
    QString m_initial;
    bool m_ended = false;
    bool m_picked = false;
};
