#pragma once
#include <map>
#include <memory>
#include <set>
#include <string>
#include <vector>

#include "platform/engine.h"
#include "platform/frame_timers.h"

namespace plat {

// Deterministic engine: virtual clock and timers, injected pointer and keys,
// an audio log and a recording GUI. Nothing touches a display or sleeps.
class HeadlessEngine : public Engine {
public:
    // With an empty settings path the store lives in memory only.
    explicit HeadlessEngine(std::string dataDir, std::string settingsPath = "");

    class VirtualClock : public Clock {
    public:
        int64_t startTicks = 0;
        int64_t utcOffsetTicks = 0;
        int64_t nowTicks() const override;
        int64_t utcNowTicks() const override;
    };

    using VirtualInput = SampledInput;
    using VirtualTimers = FrameTimers;

    class AudioLog : public Audio {
    public:
        struct Play { std::string source, clip; bool looping; float volume, pitch; };
        std::vector<Play> plays;
        void play(const std::string& source, const std::string& clip, bool looping, float volume, float pitch) override {
            plays.push_back({source, clip, looping, volume, pitch});
        }
        void stop(const std::string&) override {}
        int count(const std::string& clip) const;
    };

    Clock& clock() override { return clock_; }
    Input& input() override { return input_; }
    Audio& audio() override { return audio_; }
    Timers& timers() override { return timers_; }
    Settings& settings() override { return *settings_; }
    Gui& gui() override { return gui_; }

    VirtualClock& virtualClock() { return clock_; }
    VirtualInput& virtualInput() { return input_; }
    VirtualTimers& virtualTimers() { return timers_; }
    AudioLog& audioLog() { return audio_; }
    RecordingGui& recordingGui() { return gui_; }
    // The pages are laid out for the screen as it is, as in the window.
    void setScreenSize(int w, int h) override {
        Engine::setScreenSize(w, h);
        gui_.setScreenSize({static_cast<float>(w), static_cast<float>(h)});
    }

    // One frame of dt seconds: clock, due timers, game callbacks, tweens, GUI.
    void step(float dt = 1.0f / 60.0f);
    void steps(int frames, float dt = 1.0f / 60.0f);
    // Frames until the condition holds (at most maxFrames); returns whether it did.
    bool stepUntil(const std::function<bool()>& cond, int maxFrames = 10000, float dt = 1.0f / 60.0f);

    // Input injection: state the next frame samples.
    void pointerTo(Vec2 screen) { input_.pos = screen; }
    void pointerDown(int button = 0) { input_.held[button] = true; }
    void pointerUp(int button = 0) { input_.held[button] = false; }
    void keyPress(int key);   // down on the next frame, up on the one after
    // A whole tap at a world point: press, one held frame, release.
    void tapWorld(Vec3 world);
    // Press at one world point, move in steps to another, release.
    void dragWorld(Vec3 from, Vec3 to, int moveFrames = 4);
    Vec2 screenOf(Vec3 world) const;

private:
    VirtualClock clock_;
    VirtualInput input_;
    VirtualTimers timers_;
    AudioLog audio_;
    RecordingGui gui_;
    std::unique_ptr<Settings> settings_;
    std::vector<int> pendingKeyDown_, pendingKeyUp_;
};

} // namespace plat
