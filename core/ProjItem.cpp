/*
 * Carries a change from an item to its parent's listener, and from the notifier to its registered
 * listeners, with a nesting counter that holds calls back.
 */
#include "core/ProjItem.h"

#include <algorithm>

void CProjItem::NotifyChanged()
{
    if (m_pListener)
        m_pListener->OnItemChanged(this);
}

void CProjectNotifier::AddListener(IProjectListener* listener)
{
    if (listener && std::find(m_listeners.begin(), m_listeners.end(), listener) == m_listeners.end())
        m_listeners.push_back(listener);
}

void CProjectNotifier::NotifyChanged()
{
    if (m_suspendCount > 0) {
        m_bChangePending = true;
        return;
    }
    // By index: a listener may register another one while being called.
    for (std::size_t i = 0; i < m_listeners.size(); ++i)
        m_listeners[i]->OnProjectChanged();
}

void CProjectNotifier::SuspendNotifications()
{
    if (m_suspendCount++ == 0)
        m_bChangePending = false;
}

void CProjectNotifier::ResumeNotifications()
{
    if (m_suspendCount == 0)
        return;
    if (--m_suspendCount == 0 && m_bChangePending) {
        // Cleared before the call, so that a change marked by a listener that suspends again is
        // not wiped afterwards.
        m_bChangePending = false;
        NotifyChanged();
    }
}
