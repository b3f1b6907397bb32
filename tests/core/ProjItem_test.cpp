/*
 * Checks how a change report travels, from an item to the one listener set on it and from the
 * notifier to the listeners added to it. The listeners only record or count their calls, so a test
 * makes changes and compares what arrived. Suspending the notifier holds changes back until the
 * last matching resume, which passes them on as one call.
 */
#include "core/ProjItem.h"

#include <gtest/gtest.h>

#include <string>

namespace {

class Item : public CProjItem {
public:
    static const CRuntimeClass kClass;
    const CRuntimeClass* GetRuntimeClass() const override { return &kClass; }
};
const CRuntimeClass Item::kClass{"TestItem", 0, &CreateObjectOf<Item>, nullptr};

struct RecordingItemListener : IProjItemListener {
    std::vector<CProjItem*> items;
    void OnItemChanged(CProjItem* item) override { items.push_back(item); }
};

struct CountingListener : IProjectListener {
    int calls = 0;
    void OnProjectChanged() override { ++calls; }
};

TEST(ProjItemTest, ChangeReachesTheParentListenerOnly)
{
    Item item;
    item.NotifyChanged(); // detached: goes nowhere

    RecordingItemListener parent;
    item.SetListener(&parent);
    item.NotifyChanged();
    ASSERT_EQ(parent.items.size(), 1u);
    EXPECT_EQ(parent.items[0], &item);

    // The listener does not travel with the contents: a copied or assigned item must not report to
    // the original's parent.
    Item copy(item);
    EXPECT_EQ(copy.GetListener(), nullptr);
    Item other;
    other = item;
    EXPECT_EQ(other.GetListener(), nullptr);
}

TEST(ProjectNotifierTest, SuspensionSequences)
{
    // S suspend, R resume, C change.
    const std::pair<std::string, int> cases[] = {
        {"C", 1},
        {"CC", 2},
        {"SCCCR", 1},
        {"SR", 0},
        {"SCR", 1},
        {"SCRR", 1},
        {"R", 0},
        {"RC", 1},
        {"SCRC", 2},
        {"SSCR", 0},
        {"SSCRR", 1},
        {"SCSRR", 1},
        {"SCSR", 0},
        {"SSRR", 0},
    };
    // A fresh notifier per row keeps depth and held changes apart. SSCR ends one level deep and
    // still holds its change, giving 0; the second R of SSCRR releases it, giving 1. The unmatched
    // R in RC must not hinder the later change.
    for (const auto& [ops, expected] : cases) {
        CProjectNotifier notifier;
        CountingListener listener;
        notifier.AddListener(&listener);
        for (char op : ops) {
            if (op == 'S')
                notifier.SuspendNotifications();
            else if (op == 'R')
                notifier.ResumeNotifications();
            else
                notifier.NotifyChanged();
        }
        EXPECT_EQ(listener.calls, expected) << ops;
    }
}

TEST(ProjectNotifierTest, ListenersInOrderAndOnce)
{
    CProjectNotifier notifier;
    std::vector<int> order;
    struct Listener : IProjectListener {
        std::vector<int>* order;
        int id;
        void OnProjectChanged() override { order->push_back(id); }
    } first, second;
    first.order = second.order = &order;
    first.id = 1;
    second.id = 2;
    notifier.AddListener(&first);
    notifier.AddListener(&second);
    // A repeated or null entry must add no call; registering the first listener twice would give
    // 1, 2, 1.
    notifier.AddListener(&first);
    notifier.AddListener(nullptr);
    notifier.NotifyChanged();
    EXPECT_EQ(order, (std::vector<int>{1, 2}));
}

} // namespace
