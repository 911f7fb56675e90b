/*
 * Checks the platform layer's scene tree, ray casts, recorded interface calls, camera, tweens,
 * timers, main queue, dates, key input and frame callbacks against worked values. Tests that need
 * a frame loop build a HeadlessEngine and move it by hand: step() advances tweens and virtual
 * timers by a chosen number of seconds and runs the update callbacks, so nothing there waits on
 * real time. Others drive Scene, Tweens, RecordingGui, Camera or MainQueue directly. The thread
 * timer test is the exception: its callbacks run on another thread and post into a MainQueue that
 * the test's own thread drains. Each test builds its own objects, and the engines share just the
 * folder path from tmpDir().
 */
#include <functional>
#include <gtest/gtest.h>

#include <chrono>
#include <filesystem>
#include <thread>

#include "platform/main_queue.h"
#include "platform/datetime.h"
#include "platform/gui.h"
#include "platform/headless/headless_engine.h"
#include "platform/thread_timers.h"

using namespace plat;

namespace {
// The process id keeps test processes running side by side apart. Engines within one process all
// get the same path, and nothing here creates or empties the folder.
std::string tmpDir() { return (std::filesystem::temp_directory_path() / ("sol_engine_" + std::to_string(::getpid()))).string(); }
} // namespace

TEST(Scene, PathsParentsAndDestroy) {
    Scene s;
    auto root = s.create("Canvas", nullptr, Layer::UI);
    auto panel = s.create("Panel", root.get());
    auto ok = s.create("OK", panel.get());
    EXPECT_EQ(s.find("Canvas/Panel/OK"), ok.get());
    EXPECT_EQ(root->find("Panel/OK"), ok.get());
    EXPECT_EQ(root->findDeep("OK"), ok.get());
    EXPECT_EQ(s.find("Canvas/Nope"), nullptr);
    EXPECT_EQ(ok->path(), "Canvas/Panel/OK");
    // The button was created without a layer, so UI can only have come down from the canvas
    // through the panel.
    EXPECT_EQ(ok->layer, Layer::UI);

    root->position = {10, 0, 0};
    root->scale = {2, 2, 1};
    panel->position = {5, 1, 0};
    // Parent scale applies before parent position: x is 10 + 2 * 5 = 20 and y is 0 + 2 * 1 = 2.
    // Setting a world position goes the other way, so world x 0 becomes local (0 - 10) / 2 = -5.
    EXPECT_EQ(panel->worldPosition(), (Vec3{20, 2, 0}));
    panel->setWorldPosition({0, 0, 0});
    EXPECT_EQ(panel->position, (Vec3{-5, 0, 0}));

    panel->active = false;
    EXPECT_FALSE(ok->activeInHierarchy());
    // Destroying the panel takes its subtree along. The test still holds its handle to the button,
    // which is why the button can be asked whether it is destroyed.
    s.destroy(panel.get());
    EXPECT_TRUE(ok->destroyed());
    EXPECT_EQ(s.find("Canvas/Panel"), nullptr);
}

TEST(Scene, RaycastReportsFrontToBack) {
    Scene s;
    auto back = s.create("back");
    back->position = {0, 0, -0.01f};
    back->scale = {48, 72, 1};
    back->hitArea = HitArea{};
    // Created after the back object but nearer to the ray's start (95 away against 99.99), so the
    // expected order must come from depth and not from creation. Its y offset of 10 still leaves
    // the ray inside its half height of 36.
    auto front = s.create("front");
    front->position = {0, 10, -5};
    front->scale = {48, 72, 1};
    front->hitArea = HitArea{};
    auto off = s.create("off");
    off->position = {100, 0, -1};
    off->scale = {48, 72, 1};
    off->hitArea = HitArea{};
    // Lies on the ray between the other two, so only its inactive flag keeps it out of the hits.
    auto hidden = s.create("hidden");
    hidden->position = {0, 0, -2};
    hidden->scale = {48, 72, 1};
    hidden->hitArea = HitArea{};
    hidden->active = false;

    auto hits = s.raycastAll({{0, 0, -100}, {0, 0, 1}}, 400);
    ASSERT_EQ(hits.size(), 2u);
    EXPECT_EQ(hits[0].object, front.get());
    EXPECT_EQ(hits[1].object, back.get());
    // Objects behind the ray's start are not hit.
    hits = s.raycastAll({{0, 0, -3}, {0, 0, 1}}, 400);
    ASSERT_EQ(hits.size(), 1u);
    EXPECT_EQ(hits[0].object, back.get());
    // Nor beyond its length.
    EXPECT_TRUE(s.raycastAll({{0, 0, -500}, {0, 0, 1}}, 400).empty());
    // Edge of the rectangle counts; just outside does not.
    EXPECT_EQ(s.raycastAll({{24, 0, -100}, {0, 0, 1}}, 400).size(), 2u);
    // The width of 48 reaches 24 to each side, so x = 24.5 misses both objects. At y = -30 the
    // front one, which spans -26 to 46, is missed by its height as well.
    EXPECT_TRUE(s.raycastAll({{24.5f, -30, -100}, {0, 0, 1}}, 400).empty());
}

// Children hit through their parents' transforms; an inactive or destroyed
// branch hides its subtree, interface objects are never hit, and objects at
// the same depth come in tree order (depth first, children in order).
TEST(Scene, RaycastWalksTheTreeInOrder) {
    Scene s;
    auto pile = s.create("pile");
    pile->position = {100, 0, 0};
    pile->scale = {2, 2, 1};
    auto card = s.create("card", pile.get());
    card->position = {10, 0, -1}; // world (120, 0, -1), 48 x 72 after the parent's scale
    card->scale = {24, 36, 1};
    card->hitArea = HitArea{};
    auto twin = s.create("twin");
    twin->position = {120, 0, -1};
    // Half of 40 is 20, so the ray at y = 20 touches the very edge of this object, while the later
    // one at y = 30 passes it and still hits the card, which reaches 36.
    twin->scale = {48, 40, 1};
    twin->hitArea = HitArea{};
    auto first = s.create("first", card.get()); // same depth as its parent, visited after it
    first->scale = {1, 1, 1};
    first->hitArea = HitArea{};
    auto closed = s.create("closed");
    closed->active = false;
    auto inside = s.create("inside", closed.get());
    // Would be nearer than every expected hit; it is active itself and hidden only by its parent.
    // The interface object and the destroyed one below are also placed in front, so a missing
    // filter would put an extra name at the head of the list.
    inside->position = {120, 0, -3};
    inside->scale = {48, 72, 1};
    inside->hitArea = HitArea{};
    auto ui = s.create("ui", nullptr, Layer::UI);
    ui->position = {120, 0, -4};
    ui->scale = {48, 72, 1};
    ui->hitArea = HitArea{};
    auto doomed = s.create("doomed", pile.get());
    doomed->position = {10, 0, -2};
    doomed->scale = {24, 36, 1};
    doomed->hitArea = HitArea{};
    s.destroy(doomed.get());

    std::vector<RayHit> hits;
    s.raycastAll({{120, 20, -100}, {0, 0, 1}}, 400, hits);
    std::vector<std::string> names;
    for (auto& h : hits) names.push_back(h.object->name);
    EXPECT_EQ(names, (std::vector<std::string>{"card", "first", "twin"}));
    EXPECT_FLOAT_EQ(hits[0].distance, 99);
    EXPECT_FLOAT_EQ(hits[0].point.y, 20);
    // The buffer is refilled, not appended to; a miss leaves it empty.
    s.raycastAll({{120, 30, -100}, {0, 0, 1}}, 400, hits);
    ASSERT_EQ(hits.size(), 2u);
    EXPECT_EQ(hits[0].object, card.get());
    EXPECT_EQ(hits[1].object, first.get());
    // The card covers x from 96 to 144, so a ray at x = 0 misses everything and must clear the two
    // hits left from the call before.
    s.raycastAll({{0, 0, -100}, {0, 0, 1}}, 400, hits);
    EXPECT_TRUE(hits.empty());
    // The returning form agrees.
    EXPECT_EQ(s.raycastAll({{120, 20, -100}, {0, 0, 1}}, 400).size(), 3u);
}

// Each frame's record holds that frame's calls only, also after a frame that
// drew more, and a press reaches the next button drawn with its text.
TEST(RecordingGui, AFrameRecordsOnlyItsOwnCalls) {
    RecordingGui gui;
    gui.beginFrame();
    gui.setColor({1, 0, 0, 1});
    gui.texture({1, 2, 3, 4}, "Textures/a long picture name past the short size");
    gui.label({0, 0, 10, 10}, "first", {});
    gui.button({5, 5, 5, 5}, "OK", {});
    // Four calls give three entries: setting the colour records nothing by itself, but is stored
    // with the entries drawn after it, as the green checked in the next frame shows.
    ASSERT_EQ(gui.entries().size(), 3u);

    gui.beginFrame();
    gui.setColor({0, 1, 0, 1});
    GuiStyle bold;
    bold.bold = true;
    gui.label({7, 8, 9, 10}, "second", bold);
    // The press waits for the next button with this text and is used up by it. Two buttons share
    // the text here, so the first returns true and the second false.
    gui.press("OK");
    EXPECT_TRUE(gui.button({1, 1, 1, 1}, "OK", {}));
    EXPECT_FALSE(gui.button({1, 1, 1, 1}, "OK", {}));
    const auto& e = gui.entries();
    ASSERT_EQ(e.size(), 3u);
    EXPECT_EQ(e[0].kind, "label");
    EXPECT_EQ(e[0].text, "second");
    EXPECT_TRUE(e[0].style.bold);
    EXPECT_EQ(e[0].rect.x, 7);
    EXPECT_EQ(e[0].color.g, 1);
    EXPECT_EQ(e[1].kind, "button");
    EXPECT_FALSE(gui.hasText("first"));
    EXPECT_EQ(gui.texts(), (std::vector<std::string>{"second", "OK", "OK"}));

    gui.beginFrame();
    EXPECT_TRUE(gui.entries().empty());
    gui.endScrollView();
    ASSERT_EQ(gui.entries().size(), 1u);
    EXPECT_EQ(gui.entries()[0].kind, "endscroll");
    // The first entry of the frame before held the text "second", so an empty text here shows that
    // nothing of it was carried over.
    EXPECT_EQ(gui.entries()[0].text, "");
}

TEST(Camera, ScreenWorldRoundTrip) {
    Camera c;
    c.screenWidth = 1080;
    c.screenHeight = 1920;
    c.orthographicSize = 360;
    c.position = {0, 10, -300};
    // The middle of a 1080 x 1920 screen maps to the camera's own x and y, and the z passed in is
    // the distance from the camera: -300 + 300 = 0.
    Vec3 w = c.screenToWorld({540, 960, 300});
    EXPECT_NEAR(w.x, 0, 1e-4);
    EXPECT_NEAR(w.y, 10, 1e-4);
    EXPECT_NEAR(w.z, 0, 1e-4);
    Vec3 s = c.worldToScreen({-150, 200, -0.01f});
    Vec3 back = c.screenToWorld(s);
    EXPECT_NEAR(back.x, -150, 1e-3);
    EXPECT_NEAR(back.y, 200, 1e-3);
    EXPECT_NEAR(back.z, -0.01f, 1e-3);
    Ray r = c.screenPointToRay({0, 0});
    // Screen y 0 is the bottom edge, and the orthographic size is half the visible height, hence
    // 10 - 360 = -350. The ray starts 0.3 in front of the camera, not at its position.
    EXPECT_NEAR(r.origin.y, 10 - 360, 1e-3);
    EXPECT_NEAR(r.origin.z, -299.7f, 1e-3);
}

TEST(Tween, MoveSnapDelayCompletionAndKill) {
    HeadlessEngine e(tmpDir());
    auto o = e.scene.create("card");
    int done = 0;
    e.tweens.move(o, {10.4f, 0, 0}, 1.0f)->delay(0.5f)->ease(Ease::Linear)->snapping()->onComplete([&] { ++done; });
    // Still inside the delay of 0.5, so the object must not have moved. After the next step 0.75
    // has passed, which is 0.25 of the move: 10.4 * 0.25 = 2.6.
    e.step(0.25f);
    EXPECT_EQ(o->position.x, 0);
    e.step(0.5f); // 0.25 into the move
    EXPECT_EQ(o->position.x, 3); // 2.6 snapped
    e.step(1.0f);
    EXPECT_EQ(o->position.x, 10);
    EXPECT_EQ(done, 1);
    EXPECT_EQ(e.tweens.running(), 0u);

    auto t = e.tweens.scaleTo(o, {2, 2, 2}, 1.0f)->onComplete([&] { ++done; });
    e.step(0.1f);
    // Killing without completing leaves the scale where it was and skips the completion callback;
    // the full second that follows must change neither.
    t->kill(false);
    e.step(1.0f);
    EXPECT_LT(o->scale.x, 2);
    EXPECT_EQ(done, 1);
    t = e.tweens.scaleTo(o, {3, 3, 3}, 1.0f)->onComplete([&] { ++done; });
    // Killing with completion jumps to the end value and runs the callback within the call itself:
    // both are checked without another step.
    t->kill(true);
    EXPECT_EQ(o->scale, (Vec3{3, 3, 3}));
    EXPECT_EQ(done, 2);
}

TEST(Tween, SequenceRunsStepsInOrderAndUnscaledIgnoresTimeScale) {
    HeadlessEngine e(tmpDir());
    auto o = e.scene.create("card");
    std::vector<std::string> order;
    auto seq = e.tweens.sequence();
    seq->append(e.tweens.localMove(o, {0, 0, -20}, 0.1f)->ease(Ease::Linear));
    seq->append(e.tweens.rotate(o, {0, 360, 0}, 0.3f)->ease(Ease::Linear));
    seq->appendCallback([&] { order.push_back("turned"); });
    seq->append(e.tweens.localMove(o, {0, 0, 0}, 0.1f));
    seq->onComplete([&] { order.push_back("done"); });
    // The steps add up to 0.1 + 0.3 + 0.1; the callback between them takes no time.
    EXPECT_NEAR(seq->duration(), 0.5f, 1e-6);
    e.step(0.1f);
    EXPECT_NEAR(o->position.z, -20, 1e-3);
    e.step(0.15f);
    // 0.25 s in all, less the 0.1 s of the first move, is half of the 0.3 s turn, hence 180
    // degrees. At the end the rotation stays at 360 and is not wrapped back to 0.
    EXPECT_NEAR(o->rotation.y, 180, 1e-2);
    e.steps(10, 0.05f);
    EXPECT_EQ(order, (std::vector<std::string>{"turned", "done"}));
    EXPECT_NEAR(o->rotation.y, 360, 1e-3);
    EXPECT_NEAR(o->position.z, 0, 1e-3);

    e.clock().timeScale = 0;
    auto p = e.scene.create("popup");
    e.tweens.scaleTo(p, {2, 2, 2}, 0.2f)->unscaled();
    auto q = e.scene.create("frozen");
    e.tweens.scaleTo(q, {2, 2, 2}, 0.2f);
    // One second of frame time, five times what either tween needs. With a time scale of 0 only
    // the unscaled one gets to its end, and the other does not start to grow.
    e.steps(20, 0.05f);
    EXPECT_EQ(p->scale.x, 2);
    EXPECT_EQ(q->scale.x, 1);
}

TEST(Tween, PunchShakeAndFadeSettle) {
    HeadlessEngine e(tmpDir());
    auto o = e.scene.create("card");
    o->scale = {48, 72, 1};
    o->sprite = Sprite{};
    bool moved = false;
    e.tweens.punch(o, Channel::Scale, {4, 4, 0}, 0.5f, 10, 1);
    for (int i = 0; i < 10; ++i) {
        e.step(0.02f);
        // Looked at on every frame, because a swinging value can pass through its starting size at
        // any single one.
        moved = moved || o->scale.x != 48;
    }
    e.steps(40, 0.02f);
    EXPECT_TRUE(moved);
    // Compared exactly, not within a tolerance: the punch must hand back the starting scale
    // itself, or repeated punches could make a card drift in size.
    EXPECT_EQ(o->scale, (Vec3{48, 72, 1}));
    e.tweens.shake(o, Channel::Scale, 0.3f, {20, 20, 0}, 40, 90, true);
    e.steps(30, 0.02f);
    EXPECT_EQ(o->scale, (Vec3{48, 72, 1}));
    e.tweens.fade(o, 0, 0.2f);
    e.steps(20, 0.02f);
    EXPECT_EQ(o->sprite->color.a, 0);
}

TEST(Tween, DestroyedTargetEndsTween) {
    HeadlessEngine e(tmpDir());
    auto o = e.scene.create("card");
    bool done = false;
    e.tweens.move(o, {5, 5, 5}, 1)->onComplete([&] { done = true; });
    // The test keeps its own handle, so the tween has to notice that the object is destroyed and
    // cannot count on it being freed. Ending this way does not count as completion.
    e.scene.destroy(o.get());
    e.steps(100);
    EXPECT_FALSE(done);
    EXPECT_EQ(e.tweens.running(), 0u);
}

TEST(Timers, VirtualTimersFireOnTheVirtualClockInOrder) {
    HeadlessEngine e(tmpDir());
    std::vector<int> fired;
    // The later timer is set first, so the expected order can only come from the due times.
    e.timers().runAfter(500, [&] { fired.push_back(2); });
    e.timers().runAfter(100, [&] { fired.push_back(1); });
    e.steps(6, 0.02f); // 0.12 s
    EXPECT_EQ(fired, (std::vector<int>{1}));
    // Time scale does not slow background timers.
    e.clock().timeScale = 0;
    // Adds 0.4 s to the 0.12 s already passed, which takes the clock beyond 500 ms even though
    // scaled time stands still.
    e.steps(20, 0.02f);
    EXPECT_EQ(fired, (std::vector<int>{1, 2}));
}

// Timers due at the same moment fire in the order they were set, whatever
// came between; one set by a firing timer for now fires in the same frame.
TEST(Timers, VirtualTimersDueTogetherFireInTheOrderSet) {
    HeadlessEngine e(tmpDir());
    std::vector<int> fired;
    for (int i = 0; i < 40; ++i) {
        int delay = (i * 7) % 5 * 100; // 0, 200, 400, 100, 300, 0, ...
        e.timers().runAfter(delay, [&fired, i, &e] {
            fired.push_back(i);
            // Timer 5 has delay 5 * 7 % 5 * 100 = 0, so the new timer is due at the same moment as
            // timers 0, 5, ... 35. It was set after all of them and must therefore wait until 35
            // has fired.
            if (i == 5) e.timers().runAfter(0, [&fired] { fired.push_back(99); });
        });
    }
    e.steps(30, 0.02f); // 0.6 s
    std::vector<int> want;
    for (int slot = 0; slot < 5; ++slot)
        for (int i = 0; i < 40; ++i)
            if ((i * 7) % 5 == slot) {
                want.push_back(i);
                if (i == 35) want.push_back(99); // after the last one due with timer 5
            }
    EXPECT_EQ(fired, want);
}

TEST(Timers, ThreadTimersRunOffTheCallingThread) {
    MainQueue q;
    std::thread::id caller = std::this_thread::get_id();
    std::atomic<bool> offThread{false};
    std::atomic<int> count{0};
    {
        // The inner block ends the timers before the queue is drained. The queue, the flag and the
        // counter are declared outside it because the callbacks refer to them.
        ThreadTimers t;
        for (int i = 0; i < 3; ++i)
            t.runAfter(1 + i, [&, i] {
                offThread = std::this_thread::get_id() != caller;
                // Each action expects the counter to equal its own index, so the final count of 3
                // comes with a check that the posts arrived in order of delay (1, 2 and 3 ms). The
                // actions run later, on the thread that calls drain().
                q.post([&count, i] { EXPECT_EQ(count.load(), i); ++count; });
            });
        // Waiting on the queue, not sleeping for a fixed time; the bound only
        // keeps a broken timer thread from hanging the suite.
        auto deadline = std::chrono::steady_clock::now() + std::chrono::seconds(30);
        while (q.pending() < 3 && std::chrono::steady_clock::now() < deadline) std::this_thread::yield();
    }
    EXPECT_TRUE(offThread);
    q.drain();
    EXPECT_EQ(count, 3);
}

TEST(MainQueue, DrainRunsInOrderIncludingActionsPostedWhileDraining) {
    MainQueue q;
    std::vector<int> out;
    // The inner action is posted when 2 is already waiting, so it runs behind it, yet within the
    // same drain.
    q.post([&] { out.push_back(1); q.post([&] { out.push_back(3); }); });
    q.post([&] { out.push_back(2); });
    q.drain();
    EXPECT_EQ(out, (std::vector<int>{1, 2, 3}));
    EXPECT_EQ(q.pending(), 0u);
}

TEST(DateTime, TicksRoundTripAndKnownValues) {
    // 1970-01-01 is 621355968000000000 ticks after 0001-01-01.
    EXPECT_EQ(ticksFromCivil({1970, 1, 1, 0, 0, 0, 0}), 621355968000000000LL);
    EXPECT_EQ(ticksFromCivil({1, 1, 1, 0, 0, 0, 0}), 0);
    EXPECT_EQ(ticksFromUnixSeconds(0), 621355968000000000LL);
    // A leap day one second before the last of the day, with a part below one second, so that an
    // error in any field or carry shows in the round trip.
    CivilTime c{2024, 2, 29, 23, 59, 58, 1234};
    CivilTime back = civilFromTicks(ticksFromCivil(c));
    EXPECT_EQ(back.year, 2024);
    EXPECT_EQ(back.month, 2);
    EXPECT_EQ(back.day, 29);
    EXPECT_EQ(back.hour, 23);
    EXPECT_EQ(back.minute, 59);
    EXPECT_EQ(back.second, 58);
    EXPECT_EQ(back.subTicks, 1234);
    EXPECT_EQ(ticksFromText("638712345678901234"), 638712345678901234LL);
    EXPECT_FALSE(ticksFromText("12x").has_value());
    EXPECT_FALSE(ticksFromText("").has_value());
    EXPECT_EQ(ticksToText(5), "5");
}

TEST(HeadlessInput, KeysAreReleasedOnTheFollowingFrame) {
    HeadlessEngine e(tmpDir());
    int ups = 0, downs = 0;
    // Adding up over the frames, instead of looking at one, also catches a key reported as pressed
    // or released on more than one frame.
    e.addUpdate([&] { ups += e.input().keyUp('P'); downs += e.input().keyDown('P'); });
    e.keyPress('P');
    e.step();
    EXPECT_EQ(downs, 1);
    EXPECT_EQ(ups, 0);
    e.step();
    EXPECT_EQ(ups, 1);
    e.step();
    EXPECT_EQ(ups, 1);
}

TEST(Tween, LoopsRestartAndYoyo) {
    HeadlessEngine e(tmpDir());
    auto a = e.scene.create("a");
    auto b = e.scene.create("b");
    int done = 0;
    e.tweens.localMove(a, {10, 0, 0}, 1)->ease(Ease::Linear)->loops(2, LoopType::Restart)->onComplete([&] { ++done; });
    e.tweens.localMove(b, {10, 0, 0}, 1)->ease(Ease::Linear)->loops(2, LoopType::Yoyo);
    e.step(0.5f);
    EXPECT_NEAR(a->position.x, 5, 1e-4);
    // 1.25 s in all. Restart begins again from 0 and stands at 2.5, while yoyo runs back from 10
    // and stands at 7.5. The completion callback waits for the last loop, so the count is still 0.
    e.step(0.75f); // 0.25 into the second loop
    EXPECT_NEAR(a->position.x, 2.5f, 1e-4);
    EXPECT_NEAR(b->position.x, 7.5f, 1e-4); // on its way back
    EXPECT_EQ(done, 0);
    e.step(1.0f);
    EXPECT_EQ(done, 1);
    EXPECT_NEAR(a->position.x, 10, 1e-4);
    EXPECT_NEAR(b->position.x, 0, 1e-4); // a yoyo of two ends where it began
    // Endless loops run until killed.
    auto c = e.scene.create("c");
    auto t = e.tweens.localMove(c, {1, 0, 0}, 0.1f)->loops(-1);
    // Five seconds, or fifty rounds of a 0.1 s tween.
    e.steps(100, 0.05f);
    EXPECT_TRUE(t->alive());
    t->kill();
    e.step();
    EXPECT_FALSE(t->alive());
}

// Killing the tweens of several objects at once stops exactly theirs, with or
// without completing them, and leaves the rest running.
TEST(TweensTest, KillAllOfSeveralObjectsInOnePass) {
    for (bool complete : {false, true}) {
        SCOPED_TRACE(complete ? "completing" : "dropping");
        plat::Scene scene;
        plat::Tweens tweens;
        auto a = scene.create("a"), b = scene.create("b"), c = scene.create("c");
        int completions = 0;
        for (auto& o : {a, b, c}) {
            tweens.move(o, {10, 0, 0}, 1)->onComplete([&] { ++completions; });
            tweens.scaleTo(o, {2, 2, 2}, 1);
        }
        bool valueRan = false;
        // Belongs to no object, so killing by object must leave it running.
        tweens.value(0, 1, 1, [&](float) { valueRan = true; });
        tweens.update(0.5f, 0.5f);
        plat::SceneObject* gone[] = {a.get(), c.get()};
        tweens.killAll(gone, complete);
        EXPECT_EQ(tweens.running(), 3u); // b's two and the value tween
        // Only the moves carry a completion callback, so completing two objects counts 2 and not
        // 4. The remaining object's move adds one more in the last update.
        EXPECT_EQ(completions, complete ? 2 : 0);
        // When dropped, the two killed objects are compared with each other: they had the same
        // tweens and stopped at the same moment, so the test need not know the easing curve.
        EXPECT_EQ(a->position.x, complete ? 10.0f : c->position.x);
        EXPECT_EQ(a->scale.x, complete ? 2.0f : c->scale.x);
        EXPECT_LT(b->position.x, 10.0f);
        tweens.update(1, 1);
        EXPECT_EQ(b->position.x, 10.0f);
        EXPECT_EQ(completions, complete ? 3 : 1);
        EXPECT_TRUE(valueRan);
        EXPECT_EQ(tweens.running(), 0u);
    }
}

// The frame's callbacks change while they run: a callback that adds one, or
// removes itself or another, must neither lose nor call a dead one.
TEST(EngineCallbacks, ChangedWhileRunning) {
    // One row per way of changing the list. In the log, "a" and "b" are the first and second
    // callback, "n" is an added one and "|" ends a frame, so "ab\|abn\|" means the new one first
    // ran in the second frame.
    struct Case {
        const char* name;
        // What the first callback does on the first frame, given the ids of the
        // second and a recorder; returns nothing.
        std::function<void(Engine&, int& first, int& second, std::string& log)> act;
        const char* log; // after two frames
    };
    const Case cases[] = {
        {"adds one: it runs from the next frame", [](Engine& e, int&, int&, std::string& log) { e.addUpdate([&log] { log += "n"; }); },
         "ab|abn|"},
        {"removes itself: runs out this call, then no more", [](Engine& e, int& first, int&, std::string& log) {
             e.removeCallback(first);
             log += "!"; // still alive after its own removal
         },
         "a!b|b|"},
        {"removes the next: not called even this frame", [](Engine& e, int&, int& second, std::string&) { e.removeCallback(second); }, "a|a|"},
        {"adds one and removes it again: never runs", [](Engine& e, int&, int&, std::string& log) {
             e.removeCallback(e.addUpdate([&log] { log += "n"; }));
         },
         "ab|ab|"},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        HeadlessEngine e(tmpDir());
        std::string log;
        // The ids are captured by reference because the first callback is registered before the
        // second has an id. Both are filled in by the time a step runs the callbacks.
        int first = 0, second = 0;
        bool acted = false;
        first = e.addUpdate([&] {
            log += "a";
            // The change is made once; without this the row that adds a callback would add another
            // on every frame.
            if (!acted) {
                acted = true;
                c.act(e, first, second, log);
            }
        });
        second = e.addUpdate([&] { log += "b"; });
        for (int frame = 0; frame < 2; ++frame) {
            e.step();
            log += "|";
        }
        EXPECT_EQ(log, c.log);
    }
}
