/*
 * Tests the undo and redo history of CExtUndo with a small list of integers as the state. Edit
 * changes the list and then calls Checkpoint, so a snapshot holds the state after a change, and a
 * first Checkpoint is needed to record the untouched list. Undo and Redo bring a snapshot back
 * through DeleteState and the loading half of SerializeState. GetUndoCount includes the snapshot
 * of the current state, so it is one more than the number of steps back.
 */
#include "core/Archive.h"
#include "core/ExtUndo.h"

#include <gtest/gtest.h>

#include <vector>

namespace {

// A state of a few numbers, written as a count and the values.
class NumberState : public CExtUndo {
public:
    using CExtUndo::CExtUndo;

    std::vector<int> values;
    // Counts calls of DeleteState, so a test can tell that a refused Undo did not clear and
    // rebuild the state.
    int deletes = 0;

    void Edit(int value)
    {
        values.push_back(value);
        Checkpoint();
    }

protected:
    void SerializeState(CArchive& ar) override
    {
        if (ar.IsStoring()) {
            ar.WriteInt32(static_cast<int>(values.size()));
            for (int v : values)
                ar.WriteInt32(v);
        } else {
            // Loading appends to values and does not clear them, so it relies on DeleteState
            // having emptied the list first.
            const int n = ar.ReadCount(4);
            for (int i = 0; i < n; ++i)
                values.push_back(ar.ReadInt32());
        }
    }
    void DeleteState() override
    {
        values.clear();
        ++deletes;
    }
};

using Values = std::vector<int>;

TEST(ExtUndo, FourEditsUndoneAndRedone)
{
    NumberState state;
    state.Checkpoint(); // base state: empty
    for (int i = 1; i <= 5; ++i)
        state.Edit(i);
    // Six snapshots were taken, but the history holds five: the empty base has dropped out, which
    // is why {1} is the oldest state reached below.
    EXPECT_EQ(state.GetUndoCount(), 5);

    // Four steps back; the fifth finds nothing and leaves the state alone.
    const Values expected[] = {{1, 2, 3, 4}, {1, 2, 3}, {1, 2}, {1}};
    for (const Values& e : expected) {
        ASSERT_TRUE(state.Undo());
        EXPECT_EQ(state.values, e);
    }
    EXPECT_FALSE(state.CanUndo());
    const int deletes = state.deletes;
    EXPECT_FALSE(state.Undo());
    EXPECT_EQ(state.values, Values({1}));
    EXPECT_EQ(state.deletes, deletes);

    const Values redone[] = {{1, 2}, {1, 2, 3}, {1, 2, 3, 4}, {1, 2, 3, 4, 5}};
    for (const Values& e : redone) {
        ASSERT_TRUE(state.Redo());
        EXPECT_EQ(state.values, e);
    }
    EXPECT_FALSE(state.CanRedo());
    EXPECT_FALSE(state.Redo());
    EXPECT_EQ(state.values, Values({1, 2, 3, 4, 5}));
    EXPECT_EQ(state.GetUndoCount(), 5);
}

TEST(ExtUndo, NewChangeAfterUndoDropsRedo)
{
    NumberState state;
    state.Checkpoint();
    state.Edit(1);
    state.Edit(2);
    ASSERT_TRUE(state.Undo());
    EXPECT_TRUE(state.CanRedo());
    // The history stands at {1} with {1, 2} ahead of it; this edit makes {1, 7} and discards {1,
    // 2}.
    state.Edit(7);
    EXPECT_FALSE(state.CanRedo());
    EXPECT_FALSE(state.Redo());
    EXPECT_EQ(state.values, Values({1, 7}));
    ASSERT_TRUE(state.Undo());
    EXPECT_EQ(state.values, Values({1}));
}

TEST(ExtUndo, HistoryKeepsLevelsPlusCurrent)
{
    for (int levels : {0, 1, 4}) {
        NumberState state(levels);
        state.Checkpoint();
        for (int i = 0; i < 8; ++i)
            state.Edit(i);
        EXPECT_EQ(state.GetUndoCount(), levels + 1) << levels;
        int undone = 0;
        while (state.Undo())
            ++undone;
        EXPECT_EQ(undone, levels);
        // With 4 levels, nine snapshots shrink to five, four undos succeed and 8 - 4 = 4 values
        // remain.
        EXPECT_EQ(state.values.size(), 8u - levels);
        // Redoing every step keeps the list bounded as well.
        while (state.Redo()) {
        }
        EXPECT_EQ(state.GetUndoCount(), levels + 1);
        EXPECT_EQ(state.values.size(), 8u);
    }
}

TEST(ExtUndo, ClearAllEmptiesBothLists)
{
    NumberState state;
    state.Checkpoint();
    state.Edit(1);
    state.Edit(2);
    ASSERT_TRUE(state.Undo());
    state.ClearAll();
    EXPECT_EQ(state.GetUndoCount(), 0);
    EXPECT_FALSE(state.CanRedo());
    EXPECT_FALSE(state.Undo());
    // ClearAll drops the snapshots but leaves the live state as the last Undo left it.
    EXPECT_EQ(state.values, Values({1}));
}

} // namespace
