#pragma once
// Project items and change notification. An item that changes tells its parent's
// listener; the change climbs to the project, whose notifier calls every project listener
// (or, while notifications are suspended, marks a change as pending).
#include "core/ClassRegistry.h"

#include <vector>

class CProjItem;

class IProjItemListener {
public:
    virtual ~IProjItemListener() = default;
    // A child (or a descendant) changed.
    virtual void OnItemChanged(CProjItem* item) = 0;
};

class IProjectListener {
public:
    virtual ~IProjectListener() = default;
    virtual void OnProjectChanged() = 0;
};

// Base of the items of the project tree. The parent's listener is not owned and never
// stored in the file; it is null while the item is detached. A copy starts detached: the
// container that takes it sets the link.
class CProjItem : public CObject {
public:
    CProjItem() = default;
    CProjItem(const CProjItem&) : CObject() {}
    CProjItem& operator=(const CProjItem&) { return *this; }

    IProjItemListener* GetListener() const { return m_pListener; }
    void SetListener(IProjItemListener* listener) { m_pListener = listener; }

    // Tells the parent's listener that this item changed; nothing while detached.
    void NotifyChanged();

protected:
    IProjItemListener* m_pListener = nullptr;
};

// The project's notification switch. Suspensions nest: the listeners are called once,
// when the outermost suspension ends, and only when a change arrived meanwhile.
class CProjectNotifier {
public:
    // Appends the listener unless it is already registered (not owned).
    void AddListener(IProjectListener* listener);
    // Calls every listener in registration order, or marks the change as pending.
    void NotifyChanged();
    void SuspendNotifications();
    // A resume without a matching suspension does nothing.
    void ResumeNotifications();

    bool IsNotifying() const { return m_suspendCount == 0; }
    bool IsChangePending() const { return m_bChangePending; }

private:
    std::vector<IProjectListener*> m_listeners;
    int m_suspendCount = 0;
    bool m_bChangePending = false;
};
