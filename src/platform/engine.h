#pragma once
#include <cstdint>
#include <functional>
#include <map>
#include <memory>
#include <optional>
#include <string>
#include <vector>

#include "platform/services.h"
#include "platform/files.h"
#include "platform/gui.h"
#include "platform/main_queue.h"
#include "platform/math.h"
#include "platform/save_report.h"
#include "platform/scene.h"
#include "platform/settings.h"
#include "platform/tween.h"

namespace plat {

// Key codes: upper-case letters and digits are their ASCII codes.
enum Key : int {
    KeyNone = 0,
    KeySpace = ' ',
    KeyEscape = 256,
    KeyReturn,
    KeyBackspace,
    KeyTab,
    KeyLeft,
    KeyRight,
    KeyUp,
    KeyDown,
    KeyF11,
    KeyControl, // either Ctrl key
    KeyF1,
    KeyF2,
    KeyF3,
    KeyF4,
    KeyShift, // either Shift key
};

// Pointer and keys as sampled at the start of a frame. Position in screen
// pixels with the origin at the bottom left.
class Input {
public:
    virtual ~Input() = default;
    virtual Vec2 mousePosition() const = 0;
    virtual bool mouseButton(int button) const = 0;
    virtual bool keyDown(int key) const = 0; // went down this frame
    virtual bool keyUp(int key) const = 0;   // released this frame
    virtual bool keyHeld(int key) const = 0;
    // False only when no key went down this frame: the idle frame skips its
    // key checks.
    virtual bool anyKeyDown() const { return true; }
};

// Frame time. deltaTime is scaled by timeScale; unscaled time runs on.
class Clock {
public:
    float deltaTime = 0;
    float unscaledDeltaTime = 0;
    float timeScale = 1;
    double time = 0;         // scaled seconds since start
    double realtime = 0;     // unscaled seconds since start
    int64_t frameCount = 0;
    // Local wall-clock moment in stored-moment ticks, and the UTC one.
    virtual int64_t nowTicks() const = 0;
    virtual int64_t utcNowTicks() const = 0;
    virtual ~Clock() = default;
};

// One-shot timers that call back off the main thread (a timer thread in the
// window, the virtual clock in headless). Callbacks only post to the main
// queue (`MainQueue::postAfter`) or write a single flag.
class Timers {
public:
    virtual ~Timers() = default;
    virtual void runAfter(int milliseconds, std::function<void()> fn) = 0;
};

class Audio {
public:
    virtual ~Audio() = default;
    // Plays a clip on a named source ("effect", "card", "music", ...).
    virtual void play(const std::string& source, const std::string& clip, bool looping, float volume, float pitch = 1) = 0;
    virtual void stop(const std::string& source) = 0;
};

struct TextureInfo {
    int width = 0, height = 0;
};

// Resources by path: text files under the resources folder, and the
// textures the front end generates (registered by name with their size).
class Resources {
public:
    explicit Resources(std::string root = defaultRoot()) : root_(std::move(root)) {}
    // Where the running program's resources are: the nearest
    // share/solitaire/resources in its own folder or the folders above it
    // (bin/../share/... when installed, build/share/... in a build tree);
    // empty when there is none.
    static std::string defaultRoot();
    virtual ~Resources() = default;
    std::optional<std::string> text(const std::string& path) const;
    void addTexture(const std::string& name, TextureInfo info) {
        textures_[name] = info;
        ++revision_;
    }
    // Changes whenever a texture is added or replaced: what callers keep of
    // the sizes holds while it stays.
    unsigned revision() const { return revision_; }
    bool hasTexture(const std::string& name) const { return textures_.count(name) != 0; }
    std::optional<TextureInfo> texture(const std::string& name) const;
    // Textures under a folder ("Textures/Cards"), in name order.
    std::vector<std::string> texturesIn(const std::string& folder) const;
    const std::string& root() const { return root_; }
    void setRoot(std::string r) { root_ = std::move(r); }

private:
    std::string root_;
    std::map<std::string, TextureInfo> textures_;
    unsigned revision_ = 0;
};

// Orthographic camera looking along +z.
class Camera {
public:
    Vec3 position{0, 0, -300};
    float orthographicSize = 360; // half the visible height in world units
    float nearClip = 0.3f;
    float farClip = 1000;
    int screenWidth = 1080, screenHeight = 1920;

    float unitsPerPixel() const { return 2 * orthographicSize / static_cast<float>(screenHeight); }
    // Screen pixels (origin bottom left) to world; depth is the distance from the camera.
    Vec3 screenToWorld(Vec3 screen) const;
    // World to screen pixels; z is the distance from the camera.
    Vec3 worldToScreen(Vec3 world) const;
    Ray screenPointToRay(Vec2 screen) const;
};

class Engine {
public:
    explicit Engine(std::string dataDir);
    virtual ~Engine() = default;

    Scene scene;
    Tweens tweens;
    Camera camera;
    Resources resources;
    Files files;
    SaveReport saves;  // failed saves and files set aside, for the player
    Services services; // hosted services; filled in by the program
    // Work handed to the main thread; the frame steps drain its lanes.
    MainQueue mainQueue{[this]() -> Timers& { return timers(); }};

    virtual Clock& clock() = 0;
    virtual Input& input() = 0;
    virtual Audio& audio() = 0;
    virtual Timers& timers() = 0;
    virtual Settings& settings() = 0;
    virtual Gui& gui() = 0;

    int screenWidth() const { return camera.screenWidth; }
    int screenHeight() const { return camera.screenHeight; }
    virtual void setScreenSize(int w, int h) { camera.screenWidth = w; camera.screenHeight = h; }
    virtual void openUrl(const std::string& url);
    virtual void quit() { quitRequested = true; }
    bool quitRequested = false;
    // The program's exit status once it ends (a failed start sets it), and
    // why, for standard error.
    int exitStatus = 0;
    std::string exitReason;
    // The window's title and full-screen mode (nothing where there is no window).
    virtual void setTitle(const std::string& title) { title_ = title; }
    const std::string& title() const { return title_; }
    virtual void setFullscreen(bool on) { fullscreen_ = on; }
    bool fullscreen() const { return fullscreen_; }
    // The pointer's shape the game asks for; the window shows a hand over
    // its own buttons whatever is asked.
    enum class Pointer { Arrow, Hand, Move };
    void setPointer(Pointer p) { pointer_ = p; }
    Pointer pointer() const { return pointer_; }

    // The input field typed into: set by a press on it or by Tab; none once
    // it is hidden.
    SceneObject* focusedField() const {
        auto f = focused_.lock();
        return f && f->inputField && f->activeInHierarchy() ? f.get() : nullptr;
    }
    void focusField(SceneObject* field) { focused_ = field ? scene.refOf(field) : nullptr; }

    // A hosted service (an ad on screen) has taken the whole screen: the
    // immediate-mode pages are neither drawn nor pressed meanwhile.
    bool screenTaken = false;

    // Per-frame callbacks of the game (in registration order) and the GUI phase.
    int addUpdate(std::function<void()> fn);
    int addGui(std::function<void()> fn);
    // Application pause (true: minimised or the focus lost) and resume (false).
    int addPause(std::function<void(bool)> fn);
    void removeCallback(int id);
    // Calls the pause callbacks when the state changes.
    void setPaused(bool paused);
    bool paused() const { return paused_; }

    // One frame: the implementation has advanced its clock and sampled input.
    void runFrameCallbacks();
    void runGuiCallbacks();

private:
    struct Callback { int id; std::function<void()> fn; };
    // A list run in place: what is added meanwhile waits in `added` for the
    // next run, what is removed meanwhile is skipped and swept after.
    struct CallbackList {
        std::vector<Callback> live, added;
        int running = 0;
        bool removed = false;
        void run();
    };
    CallbackList updates_, guis_;
    struct PauseCallback { int id; std::function<void(bool)> fn; };
    std::vector<PauseCallback> pauses_;
    int nextId_ = 1;
    bool paused_ = false;
    bool fullscreen_ = false;
    std::weak_ptr<SceneObject> focused_;
    Pointer pointer_ = Pointer::Arrow;
    std::string title_;
};

} // namespace plat
