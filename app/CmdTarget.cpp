/*
 * Keeps the handlers a target registers by command number and answers both runs and update
 * requests from them. Registering the same number or range start again replaces the earlier entry.
 * OnCmdMsg by default asks only this target's maps, and PostCommand reaches it later through the
 * event queue.
 */
#include "app/CmdTarget.h"

#include <QMetaObject>

namespace {

// The entry of a range map whose range holds the id, or end().
template <class Map>
auto FindRange(Map& map, int id)
{
    // Only the range with the nearest start at or below the id is tested, so ranges must not
    // overlap. With 10 to 19 and 30 to 39, id 25 steps back from 30 to 10 and fails on 19.
    auto it = map.upper_bound(id);
    if (it == map.begin())
        return map.end();
    --it;
    return id <= it->second.last ? it : map.end();
}

} // namespace

void CCmdTarget::OnCommand(int id, Handler handler)
{
    m_handlers[id] = std::move(handler);
}

void CCmdTarget::OnCommandRange(int first, int last, RangeHandler handler)
{
    m_ranges[first] = Range{last, std::move(handler)};
}

void CCmdTarget::OnUpdateCommand(int id, Updater updater)
{
    m_updaters[id] = std::move(updater);
}

void CCmdTarget::OnUpdateCommandRange(int first, int last, Updater updater)
{
    m_updateRanges[first] = UpdateRange{last, std::move(updater)};
}

bool CCmdTarget::DispatchOwn(int id, CCmdUI* ui)
{
    const auto handler = m_handlers.find(id);
    const auto range = FindRange(m_ranges, id);
    const bool hasHandler = handler != m_handlers.end() || range != m_ranges.end();
    if (!ui) {
        // A handler for the single number wins over a range that also holds it.
        if (handler != m_handlers.end())
            handler->second();
        else if (range != m_ranges.end())
            range->second.handler(id);
        return hasHandler;
    }
    // An update handler, single before range, decides alone; the default enabling below is reached
    // only without one.
    if (const auto updater = m_updaters.find(id); updater != m_updaters.end()) {
        updater->second(*ui);
        return true;
    }
    if (const auto updater = FindRange(m_updateRanges, id); updater != m_updateRanges.end()) {
        updater->second.updater(*ui);
        return true;
    }
    if (hasHandler)
        ui->Enable(true);
    return hasHandler;
}

bool CCmdTarget::OnCmdMsg(int id, CCmdUI* ui)
{
    return DispatchOwn(id, ui);
}

CCmdTarget* CommandTargetOf(QWidget* window)
{
    return dynamic_cast<CCmdTarget*>(window);
}

void PostCommand(QWidget* window, int id)
{
    if (!window)
        return;
    QPointer<QWidget> guard(window);
    QMetaObject::invokeMethod(
        window,
        [guard, id] {
            if (CCmdTarget* target = CommandTargetOf(guard.data()))
                target->OnCmdMsg(id, nullptr);
        },
        Qt::QueuedConnection);
}
