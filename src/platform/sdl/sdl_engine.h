#pragma once
#include <array>
#include <chrono>
#include <deque>
#include <map>
#include <memory>
#include <set>
#include <string>
#include <vector>

#include "platform/engine.h"
#include "platform/frame_timers.h"
#include "platform/sdl/imgui_gui.h"
#include "platform/sdl/input_script.h"
#include "platform/sdl/scene_renderer.h"
#include "platform/sdl/sdl_audio.h"

struct SDL_Window;
struct SDL_Renderer;
struct SDL_Cursor;
struct SDL_Rect;
struct SDL_Texture;
union SDL_Event;

namespace plat {

class Fonts;
class TextureStore;
class SceneRenderer;

struct SdlOptions {
    int width = 540, height = 960; // portrait
    std::string title = "Solitaire";
    // Every frame advances the clock by `step` and timers run on that clock,
    // so a scripted run is the same run every time.
    bool fixedStep = false;
    float step = 1.0f / 60.0f;
    bool audio = true;
    // The size was asked for (--size): the remembered window is not used.
    bool sizeGiven = false;
    // A frame that would draw the pixels already shown is not drawn.
    bool skipUnchangedFrames = true;
};

// The wall clock of the window build.
class RealClock : public Clock {
public:
    int64_t nowTicks() const override;
    int64_t utcNowTicks() const override;
};


using SdlInput = SampledInput;

// How long the window waits for events after a frame of frameMs: to the next
// frame's moment at about 60 a second; after kIdleAfterFrames frames left
// undrawn with no tween running, at 20 a second but by the next whole second.
inline constexpr uint64_t kIdleAfterFrames = 30;
inline constexpr double kIdleFrameMs = 50;
int idleWaitMs(uint64_t undrawnFrames, bool tweening, double frameMs, double msToNextSecond);

// The engine in a window: SDL2 renderer, mouse and touch, SDL_mixer,
// Dear ImGui pages. Frame order: clock, due timers, input edges, update
// callbacks, tweens, GUI callbacks, drawing.
class SdlEngine : public Engine {
public:
    SdlEngine(std::string dataDir, SdlOptions options);
    ~SdlEngine() override;

    // Opens the window, renderer, fonts, audio and ImGui, and paints the
    // artwork. False with a message when the display cannot be opened.
    bool open(std::string& error);
    // One frame; false once the program should end.
    bool frame();
    // Joins the timer thread; later timers are dropped. Call before the
    // objects the timers write into are destroyed.
    void stopTimers();
    void close();

    // Scripted input, played on the game clock.
    void setScript(std::vector<ScriptEvent> events) { script_ = std::move(events); scriptNext_ = 0; }
    bool scriptDone() const { return scriptNext_ >= script_.size(); }
    // Saves the frame drawn at the end of this frame.
    void requestScreenshot(const std::string& path) { screenshots_.push_back(path); }
    // Saves the last frame drawn (the shutdown screenshot).
    bool saveLastFrame(const std::string& path);
    bool keepLastFrame = false;
    // RGBA rows of the last frame kept (with keepLastFrame or a screenshot).
    const std::vector<uint8_t>& lastFrame() const { return lastFrame_; }
    SDL_Window* window() const { return window_; }

    // Milliseconds of work in the last frame (events to present).
    double lastFrameMs() const { return lastFrameMs_; }
    // Frames drawn, and frames left undrawn because they would have drawn
    // the same pixels as the one before.
    uint64_t drawnFrames() const { return drawnFrames_; }
    uint64_t skippedFrames() const { return skippedFrames_; }
    // Drawn frames that drew only the interface items that changed.
    uint64_t partFrames() const { return partFrames_; }
    bool isOpen() const { return window_ != nullptr; }

    // Web addresses (http, https) open in the system browser; a scripted
    // run only logs them, so that it repeats without side effects.
    void openUrl(const std::string& url) override;

    Clock& clock() override { return clock_; }
    Input& input() override { return input_; }
    Audio& audio() override { return audio_; }
    Timers& timers() override;
    Settings& settings() override { return *settings_; }
    Gui& gui() override { return gui_ ? static_cast<Gui&>(*gui_) : closedGui_; }
    SdlInput& sdlInput() { return input_; }
    void setTitle(const std::string& title) override;
    void setFullscreen(bool on) override;

private:
    struct Pending {
        enum Kind { Move, Down, Up, KeyDown, KeyUp, TextIn };
        Pending(Kind k, float px = 0, float py = 0, int b = 0, int kc = 0, std::string t = {})
            : kind(k), x(px), y(py), button(b), key(kc), text(std::move(t)) {}
        Kind kind;
        float x = 0, y = 0; // drawable pixels, top left
        int button = 0;
        int key = 0;
        std::string text;
    };
    void pollEvents();
    void handleEvent(const SDL_Event& e);
    void playScript();
    void applyInput();
    void applyOne(const Pending& p);
    void render();
    static void appendGuiKey(std::vector<uint8_t>& key, int w, int h, uint64_t pictures);
    void updateScreenSize();
    // The window's size, position, maximised and full-screen state, kept in
    // the settings store between runs.
    void restoreGeometry(int& x, int& y, int& w, int& h);
    void rememberGeometry();
    bool windowManagerPresent() const;
    struct Placed { int x = 0, y = 0, w = 0, h = 0; };
    Placed normal_;          // the last size and place neither maximised nor full screen
    bool borderlessFull_ = false; // full screen as a borderless window over the display
    Vec2 windowToDrawable(float x, float y) const;
    SceneObject* hoveredControl(const std::vector<UiItem>& items);
    void showPointer(const SceneObject* hovered);

    SdlOptions options_;
    RealClock clock_;
    SdlInput input_;
    SdlAudio audio_;
    std::unique_ptr<Settings> settings_;
    SqliteSettings* store_ = nullptr; // settings_ itself
    std::unique_ptr<Timers> threadTimers_;
    FrameTimers frameTimers_;
    class NoTimers : public Timers {
    public:
        void runAfter(int, std::function<void()>) override {}
    } noTimers_;
    // The timer thread's timers, each waking the frame loop once it has fired.
    class WakingTimers : public Timers {
    public:
        explicit WakingTimers(SdlEngine& e) : owner(e) {}
        void runAfter(int milliseconds, std::function<void()> fn) override;
        SdlEngine& owner;
    } wakingTimers_{*this};
    bool timersStopped_ = false;

    SDL_Window* window_ = nullptr;
    SDL_Renderer* renderer_ = nullptr;
    std::unique_ptr<Fonts> fonts_;
    std::unique_ptr<TextureStore> textures_;
    std::unique_ptr<SceneRenderer> sceneRenderer_;
    std::unique_ptr<ImGuiGui> gui_;
    RecordingGui closedGui_;
    bool imgui_ = false;
    bool sdlStarted_ = false;

    std::deque<Pending> pending_;
    std::weak_ptr<SceneObject> pressedUi_;
    bool uiCaptured_ = false;
    bool pageItemHovered_ = false; // an immediate-mode control was under the pointer
    bool overPanel_ = false;       // the interface lies under the pointer
    Pointer shownPointer_ = Pointer::Arrow;
    std::array<SDL_Cursor*, 3> cursors_{};
    std::vector<ScriptEvent> script_;
    size_t scriptNext_ = 0;
    std::vector<std::string> screenshots_;
    std::vector<uint8_t> lastFrame_;
    int lastW_ = 0, lastH_ = 0;
    std::chrono::steady_clock::time_point start_, lastFrameAt_;
    bool firstFrame_ = true;
    double lastFrameMs_ = 0;
    // What the last drawn frame was drawn from, and this frame's.
    std::vector<uint8_t> drawnKey_, frameKey_;
    // Where each interface item's bytes lie in those keys.
    std::vector<size_t> drawnItems_, frameItems_;
    // The last drawn frame, kept (unless it was one of an animation's): a
    // frame that differs from it only in a few interface items (a
    // countdown's text) is the kept one with just their rectangle drawn anew.
    SDL_Texture* kept_ = nullptr;
    int keptW_ = 0, keptH_ = 0;
    bool keptValid_ = false;
    bool changedRect(int w, int h, const std::vector<UiItem>& ui, SDL_Rect& rect);
    void keep(const SDL_Rect& rect);
    bool redrawDue_ = true;
    uint64_t drawnFrames_ = 0, skippedFrames_ = 0, undrawnFrames_ = 0, partFrames_ = 0;
};

} // namespace plat
