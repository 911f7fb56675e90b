/*
 * Runs the engine one frame at a time on a virtual clock that moves only in step(). Injected
 * pointer state is read directly by the frame's callbacks, while key presses wait in queues that
 * step() turns into down, held and up states. The tap and drag helpers are built from these same
 * steps, so each call also advances time, timers and tweens.
 */
#include "platform/headless/headless_engine.h"

#include <algorithm>

#include "platform/datetime.h"
#include "platform/random.h"

namespace plat {

HeadlessEngine::HeadlessEngine(std::string dataDir, std::string settingsPath)
    : Engine(std::move(dataDir)), timers_(clock_) {
    if (settingsPath.empty()) settings_ = std::make_unique<MemorySettings>();
    else {
        auto settings = std::make_unique<SqliteSettings>(settingsPath);
        settings->reportTo(&saves);
        settings_ = std::move(settings);
    }
    // A fixed, ordinary moment: 2026-03-02 10:00 local, UTC one hour behind.
    clock_.startTicks = ticksFromCivil({2026, 3, 2, 10, 0, 0, 0});
    // At realtime 0 nowTicks() gives 10:00 and utcNowTicks() 09:00.
    clock_.utcOffsetTicks = 3600 * kTicksPerSecond;
    // Tests and tools repeat: the global generator starts from 0 here, not
    // from the clock as in the window; once per process, as several engines
    // may start at the same time on threads of one tool.
    Random::seedGlobalOnce(0);
}

int64_t HeadlessEngine::VirtualClock::nowTicks() const {
    return startTicks + static_cast<int64_t>(realtime * static_cast<double>(kTicksPerSecond));
}

int64_t HeadlessEngine::VirtualClock::utcNowTicks() const { return nowTicks() - utcOffsetTicks; }

int HeadlessEngine::AudioLog::count(const std::string& clip) const {
    return static_cast<int>(std::count_if(plays.begin(), plays.end(), [&](const Play& p) { return p.clip == clip; }));
}

void HeadlessEngine::step(float dt) {
    clock_.unscaledDeltaTime = dt;
    clock_.deltaTime = dt * clock_.timeScale;
    clock_.realtime += dt;
    clock_.time += clock_.deltaTime;
    ++clock_.frameCount;
    // Runs after the clock has advanced, so a timer due exactly at the new time fires in this
    // frame, still seeing the previous frame's key state.
    timers_.fireDue();

    input_.keysDown.clear();
    input_.keysUp.clear();
    // Releases come before presses: a key pressed again on the frame it goes up is in both keysUp
    // and keysDown, and stays held.
    for (int k : pendingKeyUp_) { input_.keysUp.insert(k); input_.keysHeld.erase(k); }
    pendingKeyUp_.clear();
    for (int k : pendingKeyDown_) { input_.keysDown.insert(k); input_.keysHeld.insert(k); pendingKeyUp_.push_back(k); }
    pendingKeyDown_.clear();

    runFrameCallbacks();
    tweens.update(clock_.deltaTime, clock_.unscaledDeltaTime);
    gui_.beginFrame();
    runGuiCallbacks();
}

void HeadlessEngine::steps(int frames, float dt) {
    for (int i = 0; i < frames; ++i) step(dt);
}

bool HeadlessEngine::stepUntil(const std::function<bool()>& cond, int maxFrames, float dt) {
    // The condition is tested before each frame and once after the last, so one that already holds
    // costs no frame.
    for (int i = 0; i < maxFrames; ++i) {
        if (cond()) return true;
        step(dt);
    }
    return cond();
}

void HeadlessEngine::keyPress(int key) { pendingKeyDown_.push_back(key); }

Vec2 HeadlessEngine::screenOf(Vec3 world) const {
    Vec3 s = camera.worldToScreen(world);
    return {s.x, s.y};
}

void HeadlessEngine::tapWorld(Vec3 world) {
    pointerTo(screenOf(world));
    pointerDown();
    step();
    step();
    pointerUp();
    step();
}

void HeadlessEngine::dragWorld(Vec3 from, Vec3 to, int moveFrames) {
    pointerTo(screenOf(from));
    pointerDown();
    step();
    // Starts at 1 because the press frame already sampled the start point; 4 frames visit 1/4,
    // 1/2, 3/4 and the end.
    for (int i = 1; i <= moveFrames; ++i) {
        pointerTo(screenOf(Vec3::lerp(from, to, static_cast<float>(i) / static_cast<float>(moveFrames))));
        step();
    }
    pointerUp();
    step();
}

} // namespace plat
