// Messages that reach a report view while its engine is inside a modal (a nested loop runs in
// the modal) wait until the engine's outermost call returns; other views keep receiving.
#include <gtest/gtest.h>

#include "acquisition/AcquisitionEngine.h"
#include "acquisition/EngineLoopHost.h"
#include "meters/SwitchBoard.h"
#include "report/CorvaneDoc.h"
#include "runtime/HeadlessLoop.h"
#include "runtime/Messages.h"
#include "runtime/ScriptedDialogs.h"
#include "runtime/WindowRegistry.h"

namespace
{

struct View {
    View(HeadlessLoop& loop, WindowRegistry& windows, CSwitchBoard& board) : host(loop, windows, board)
    {
        host.Attach(engine);
        host.SetAfterCall([this] { ++afterCalls; });
        engine.State().meterIndex = 0;
    }
    CCorvaneDoc doc;
    ScriptedDialogs dialogs;
    EngineLoopHost host;
    AcquisitionEngine engine{doc, host, dialogs};
    int afterCalls = 0;
};

class EngineHolding : public ::testing::Test
{
protected:
    bool PostScanState(View& view)
    {
        return windows.Post(view.host.ViewWindow(), Message(ReportViewMsg::WM_SCAN_STATE, 2, 0));
    }
    HeadlessLoop loop;
    WindowRegistry windows{loop};
    CSwitchBoard board{windows};
};

TEST_F(EngineHolding, AMessageDuringAModalWaitsForTheOutermostCall)
{
    View view(loop, windows, board);
    view.host.Call([&] {
        // A modal's nested loop: the scan state arrives but the engine does not see it yet.
        ASSERT_TRUE(PostScanState(view));
        view.host.Call([&] { loop.ProcessPending(); });
        EXPECT_EQ(view.engine.State().meterIndex, 0);
        EXPECT_EQ(view.host.HeldMessages(), 1u);
        EXPECT_EQ(view.afterCalls, 0) << "only the outermost call ends with the after-call";
    });
    EXPECT_EQ(view.host.HeldMessages(), 0u);
    EXPECT_EQ(view.engine.State().meterIndex, -1) << "handled once the outermost call returned";
    EXPECT_EQ(view.engine.Buttons().start.label, u"Select Meter");
    EXPECT_EQ(view.afterCalls, 1);
}

TEST_F(EngineHolding, TwoViewsPromptingAtOnceHoldOnlyTheirOwnMessages)
{
    View a(loop, windows, board);
    View b(loop, windows, board);
    a.host.Call([&] {
        b.host.Call([&] {
            // Both views are inside a prompt; a third message arrives for view a only after b's
            // prompt closed.
            ASSERT_TRUE(PostScanState(a));
            ASSERT_TRUE(PostScanState(b));
            loop.ProcessPending();
            EXPECT_EQ(a.host.HeldMessages(), 1u);
            EXPECT_EQ(b.host.HeldMessages(), 1u);
        });
        EXPECT_EQ(b.engine.State().meterIndex, -1) << "b's prompt closed: b got its message";
        EXPECT_EQ(a.engine.State().meterIndex, 0) << "a is still inside its prompt";
    });
    EXPECT_EQ(a.engine.State().meterIndex, -1);
}

TEST_F(EngineHolding, ADirectMessageOutsideAnyCallIsHandledAtOnceAndDetachDropsHeldOnes)
{
    View view(loop, windows, board);
    ASSERT_TRUE(PostScanState(view));
    loop.ProcessPending();
    EXPECT_EQ(view.engine.State().meterIndex, -1);
    EXPECT_EQ(view.afterCalls, 1) << "every delivered message is an engine call";

    view.engine.State().meterIndex = 0;
    view.host.Call([&] {
        ASSERT_TRUE(PostScanState(view));
        loop.ProcessPending();
        view.host.Detach();
    });
    EXPECT_EQ(view.host.HeldMessages(), 0u);
    EXPECT_EQ(view.engine.State().meterIndex, 0) << "a detached view handles nothing more";
}

} // namespace
