/*
 * Ends an in-place edit once: the first of TakeEnd or DropAll sets m_ended, and whichever comes
 * later finds the edit over.
 */
#include "controls/InPlaceEditor.h"

#include <QApplication>
#include <QWidget>

CInPlaceEditor::CInPlaceEditor(QWidget& window, const QString& initialText) : m_window(window), m_initial(initialText)
{
}

CInPlaceEditor::~CInPlaceEditor() = default;

void CInPlaceEditor::DropAll(const QWidget* host)
{
    if (!host)
        return;
    for (QWidget* child : host->findChildren<QWidget*>()) {
        auto* editor = dynamic_cast<CInPlaceEditor*>(child);
        if (!editor || editor->m_ended)
            continue;
        // Set before the hook and the closing, so that TakeEnd answers false to an end they set
        // off, such as a lost focus.
        editor->m_ended = true;
        editor->OnDropped();
        editor->CloseWindow();
    }
}

bool CInPlaceEditor::TakeEnd()
{
    if (m_ended)
        return false;
    m_ended = true;
    return true;
}

bool CInPlaceEditor::IsReported(int key, const QString& text) const
{
    return key != 0 || m_picked || text != m_initial;
}

void CInPlaceEditor::CloseWindow()
{
    // The host takes the focus back, so that hiding the editor does not pass it on elsewhere.
    const QWidget* focus = QApplication::focusWidget();
    if (focus && (focus == &m_window || m_window.isAncestorOf(focus)))
        if (QWidget* host = m_window.parentWidget())
            host->setFocus(Qt::OtherFocusReason);
    m_window.hide();
    // Deletion waits for the event loop, because the editor's own event handler may still be
    // running.
    m_window.deleteLater();
}
