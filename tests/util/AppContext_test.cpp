/*
 * Exercises the one context object that GetAppContext hands out: its window slots, the current
 * album, the effect manager and the modal runs that pause running tasks. Fakes take the place of
 * the project model, so a test sets plain fields on a CProject and reads the result back through
 * the context. The context is shared and outlives the tests, so what one test stores is still
 * there for the next. Pausing is observed through small CTaskPause subclasses that count calls,
 * while a dialog with a replaceable exec stands in for a real modal loop.
 */
#include "util/AppContext.h"

#include "util/TaskPause.h"

#include <QDialog>
#include <QWidget>
#include <gtest/gtest.h>

#include <functional>
#include <memory>
#include <stdexcept>

// Stand-ins for the project model's classes.
class CProject {
public:
    // FakeHooks passes this on unchanged; -1 is one of the indices for which GetCurrentAlbum must
    // give null.
    int currentAlbum = -1;
    // Borrowed pointers, null until a test fills one in, so an index can be in range and still
    // name no album.
    CAlbum* albums[3] = {};
};
class CAlbum {
};
class CEffectMgr {
public:
    // Up in the constructor and down in the destructor, so it tells how many managers exist now,
    // not how many were ever made.
    static int alive;
    CEffectMgr() { ++alive; }
    ~CEffectMgr() { --alive; }
};
int CEffectMgr::alive = 0;

namespace {

class FakeHooks : public IAppModelHooks {
public:
    // Points at a counter in the test, which can still be read after the hooks themselves have
    // been moved into the context.
    int* created;
    explicit FakeHooks(int* createdCount)
        : created(createdCount)
    {
    }
    int GetCurrentAlbumIndex(const CProject& project) const override { return project.currentAlbum; }
    CAlbum* GetAlbum(CProject& project, int index) const override
    {
        // Index 3 is already out of range and gives null, as any negative index does.
        return index >= 0 && index < 3 ? project.albums[index] : nullptr;
    }
    std::shared_ptr<CEffectMgr> CreateEffectMgr() override
    {
        ++*created;
        return std::make_shared<CEffectMgr>();
    }
};

// Keeps the balance of pauses and resumes: 1 while paused, 0 once the two match. The tests never
// hand a Preview to the context; its construction is enough for a modal run to reach it.
class Preview : public CTaskPause {
public:
    int paused = 0;
    void Pause() override { ++paused; }
    void Resume() override { --paused; }
};

// Runs the body in place of an event loop, so the test decides what happens during the modal run,
// what it returns and whether it throws.
class TestDialog : public QDialog {
public:
    std::function<int()> body;
    int exec() override { return body(); }
};

TEST(AppContext, SlotsAndRouteFlags)
{
    CAppContext& ctx = GetAppContext();
    EXPECT_EQ(&ctx, &GetAppContext());
    QWidget windows[CAppContext::kSlotCount];
    // Neighbouring slots mostly differ, so a flag stored or read one place off would show up.
    const int flags[CAppContext::kSlotCount] = {0, 1, 0, 1, 0, 0, 1, 1};
    for (int slot = 0; slot < CAppContext::kSlotCount; ++slot)
        ctx.SetWindow(slot, &windows[slot], flags[slot]);
    // Reads back only after all slots are filled; checking inside the first loop would miss a
    // later store that overwrites an earlier slot.
    for (int slot = 0; slot < CAppContext::kSlotCount; ++slot) {
        EXPECT_EQ(ctx.GetWindow(slot), &windows[slot]);
        EXPECT_EQ(ctx.GetRouteFlag(slot), flags[slot]);
    }
    QWidget stray;
    // 8 is the first index past the last slot. Stores outside the range must be ignored, and reads
    // there give null and 0.
    for (int slot : {-1, 8, 1000}) {
        ctx.SetWindow(slot, &stray, 1);
        EXPECT_EQ(ctx.GetWindow(slot), nullptr);
        EXPECT_EQ(ctx.GetRouteFlag(slot), 0);
    }
    for (int slot = 0; slot < CAppContext::kSlotCount; ++slot)
        EXPECT_EQ(ctx.GetWindow(slot), &windows[slot]);
}

TEST(AppContext, DestroyedWindowReadsAsNull)
{
    CAppContext& ctx = GetAppContext();
    auto panel = std::make_unique<QWidget>();
    ctx.SetWindow(CAppContext::kSlotPanelMain, panel.get(), 1);
    // The context is not told of the deletion, so the slot has to notice by itself. The route flag
    // is kept apart from the window and stays 1.
    panel.reset();
    EXPECT_EQ(ctx.GetWindow(CAppContext::kSlotPanelMain), nullptr);
    EXPECT_EQ(ctx.GetRouteFlag(CAppContext::kSlotPanelMain), 1);
}

TEST(AppContext, CurrentAlbum)
{
    CAppContext& ctx = GetAppContext();
    int created = 0;
    CProject project;
    CAlbum album;
    project.albums[2] = &album;

    ctx.SetModelHooks(nullptr);
    ctx.SetProject(&project);
    project.currentAlbum = 2;
    EXPECT_EQ(GetCurrentAlbum(), nullptr); // no model hooks

    ctx.SetModelHooks(std::make_unique<FakeHooks>(&created));
    ctx.SetProject(nullptr);
    EXPECT_EQ(GetCurrentAlbum(), nullptr);

    ctx.SetProject(&project);
    struct Case {
        int index;
        CAlbum* expected;
    };
    // -1 and -2 are negative, 0 is in range but its entry is null, and only 2 leads to the album.
    for (const Case& c : {Case{-1, nullptr}, Case{-2, nullptr}, Case{0, nullptr}, Case{2, &album}}) {
        project.currentAlbum = c.index;
        EXPECT_EQ(GetCurrentAlbum(), c.expected) << "index " << c.index;
    }
    // The project lives on this test's stack and the context does not, so the pointer is taken
    // back before it dangles.
    ctx.SetProject(nullptr);
}

TEST(AppContext, EffectManagerIsBuiltOnceOnFirstUse)
{
    CAppContext& ctx = GetAppContext();
    int created = 0;
    ctx.SetModelHooks(std::make_unique<FakeHooks>(&created));
    // Installing the hooks must build nothing; the first GetEffectMgr does.
    EXPECT_EQ(created, 0);
    CEffectMgr* first = ctx.GetEffectMgr();
    ASSERT_NE(first, nullptr);
    EXPECT_EQ(ctx.GetEffectMgr(), first);
    EXPECT_EQ(created, 1);
    EXPECT_EQ(CEffectMgr::alive, 1);
}

TEST(AppContext, ModalRunsPauseEveryTaskAndResumeOnEveryExit)
{
    using Run = int (CAppContext::*)(QDialog&);
    // Both ways to run a dialog owe the same pausing, so they go through the same checks by member
    // pointer.
    for (Run run : {&CAppContext::RunModalPaused, &CAppContext::RunSheetModalPaused}) {
        Preview first, second;
        TestDialog dlg;
        int pausedInside = 0;
        dlg.body = [&] {
            pausedInside = first.paused + second.paused;
            return 12325;
        };
        EXPECT_EQ((GetAppContext().*run)(dlg), 12325);
        EXPECT_EQ(pausedInside, 2);
        EXPECT_EQ(first.paused, 0);
        EXPECT_EQ(second.paused, 0);

        // Leaving by exception must resume the tasks just as a normal return does.
        dlg.body = []() -> int { throw std::runtime_error("modal run failed"); };
        EXPECT_THROW((GetAppContext().*run)(dlg), std::runtime_error);
        EXPECT_EQ(first.paused, 0);
        EXPECT_EQ(second.paused, 0);
    }
}

TEST(AppContext, NestedModalRunsResumeOnlyWhenTheOutermostEnds)
{
    // Counts pauses and resumes apart, because a balance alone could not show that a task was
    // resumed too early and paused again.
    struct Counting : CTaskPause {
        int pauses = 0;
        int resumes = 0;
        void Pause() override { ++pauses; }
        void Resume() override { ++resumes; }
    };
    Counting preview;
    TestDialog outer;
    TestDialog inner;
    std::unique_ptr<Counting> startedInside;
    // -1 would show that the inner run was never reached, which 0 could not.
    int resumesAfterInner = -1;
    outer.body = [&] {
        // A preview of the outer window plays, then a box comes up over it.
        startedInside = std::make_unique<Counting>();
        inner.body = [] { return 1; };
        EXPECT_EQ(GetAppContext().RunModalPaused(inner), 1);
        resumesAfterInner = preview.resumes + startedInside->resumes;
        // This task came into being after the outer run had paused the others, so only the inner
        // run can have paused it.
        EXPECT_EQ(startedInside->pauses, 1) << "the inner box left the outer window's preview playing";
        {
            // The inner run has ended, so the outer one counts 1 and this object makes it 2 until
            // the block closes.
            CModalPause hook; // a modal run that is no exec()
            EXPECT_EQ(GetAppContext().GetModalDepth(), 2);
        }
        return 2;
    };
    EXPECT_EQ(GetAppContext().RunSheetModalPaused(outer), 2);
    EXPECT_EQ(resumesAfterInner, 0) << "the inner box resumed what the outer window paused";
    EXPECT_EQ(preview.resumes, 1);
    EXPECT_EQ(GetAppContext().GetModalDepth(), 0);
}

} // namespace
