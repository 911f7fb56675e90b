#include "platform/sdl/sdl_engine.h"

#include <SDL.h>
#include <SDL_syswm.h>
#ifdef SOL_HAVE_X11
#include <X11/Xatom.h>
#include <X11/Xlib.h>
#endif
#include <imgui.h>
#include <imgui_impl_sdl.h>
#include <imgui_impl_sdlrenderer.h>

#include <algorithm>
#include <cmath>
#include <limits>
#include <cstdlib>
#include <ctime>
#include <filesystem>

#include "platform/datetime.h"
#include "platform/log.h"
#include "platform/sdl/png_writer.h"
#include "platform/sdl/scene_renderer.h"
#include "platform/sdl/map_artwork.h"
#include "platform/sdl/sdl_artwork.h"
#include "platform/thread_timers.h"

namespace plat {

namespace {
constexpr Uint8 kFeltR = 24, kFeltG = 104, kFeltB = 58;
// The remembered window in the settings store.
const char* const kWinWidth = "window_width";
const char* const kWinHeight = "window_height";
const char* const kWinX = "window_x";
const char* const kWinY = "window_y";
const char* const kWinMaximized = "window_maximized";
const char* const kWinFullscreen = "window_fullscreen";
// A scripted release happens wherever the pointer is by then.
const float kHere = std::numeric_limits<float>::quiet_NaN();

double unixNow() {
    using namespace std::chrono;
    return duration<double>(system_clock::now().time_since_epoch()).count();
}

int mapKey(SDL_Keycode k) {
    if (k >= SDLK_a && k <= SDLK_z) return 'A' + (k - SDLK_a);
    if (k >= SDLK_0 && k <= SDLK_9) return '0' + (k - SDLK_0);
    switch (k) {
    case SDLK_SPACE: return KeySpace;
    case SDLK_ESCAPE: return KeyEscape;
    case SDLK_RETURN:
    case SDLK_KP_ENTER: return KeyReturn;
    case SDLK_BACKSPACE: return KeyBackspace;
    case SDLK_TAB: return KeyTab;
    case SDLK_LEFT: return KeyLeft;
    case SDLK_RIGHT: return KeyRight;
    case SDLK_UP: return KeyUp;
    case SDLK_DOWN: return KeyDown;
    case SDLK_F11: return KeyF11;
    case SDLK_LCTRL:
    case SDLK_RCTRL: return KeyControl;
    case SDLK_LSHIFT:
    case SDLK_RSHIFT: return KeyShift;
    case SDLK_F1: return KeyF1;
    case SDLK_F2: return KeyF2;
    case SDLK_F3: return KeyF3;
    case SDLK_F4: return KeyF4;
    default: return KeyNone;
    }
}

// Removes one whole code point, not one byte. Continuation bytes have the form 10xxxxxx, so the
// loop pops until it has taken a byte that is not one: for C3 A9 it drops A9, goes on, drops C3
// and stops. An empty string stays empty.
void dropLastUtf8(std::string& s) {
    while (!s.empty()) {
        unsigned char c = static_cast<unsigned char>(s.back());
        s.pop_back();
        if ((c & 0xC0) != 0x80) break;
    }
}
} // namespace

// Local time is made by shifting the Unix time by the zone's current offset before converting, so
// at UTC+2 7200 seconds are added. The offset is looked up for this very moment, which takes in
// daylight saving. The whole seconds in t serve only the lookup; the fraction survives in u.
int64_t RealClock::nowTicks() const {
    double u = unixNow();
    std::time_t t = static_cast<std::time_t>(u);
    std::tm local{};
    localtime_r(&t, &local);
    return ticksFromUnixSeconds(u + static_cast<double>(local.tm_gmtoff));
}

int64_t RealClock::utcNowTicks() const { return ticksFromUnixSeconds(unixNow()); }

SdlEngine::SdlEngine(std::string dataDir, SdlOptions options)
    : Engine(dataDir), options_(std::move(options)), frameTimers_(clock_) {
    std::error_code ec;
    std::filesystem::create_directories(dataDir, ec);
    auto settings = std::make_unique<SqliteSettings>(dataDir + "/settings.db");
    settings->reportTo(&saves);
    store_ = settings.get();
    settings_ = std::move(settings);
    if (!options_.fixedStep) threadTimers_ = std::make_unique<ThreadTimers>();
    camera.screenWidth = options_.width;
    camera.screenHeight = options_.height;
    start_ = std::chrono::steady_clock::now();
}

SdlEngine::~SdlEngine() {
    stopTimers();
    close();
}

Timers& SdlEngine::timers() {
    if (timersStopped_) return noTimers_;
    if (options_.fixedStep) return frameTimers_;
    return wakingTimers_;
}

void SdlEngine::WakingTimers::runAfter(int milliseconds, std::function<void()> fn) {
    if (!owner.threadTimers_) return;
    owner.threadTimers_->runAfter(milliseconds, [fn = std::move(fn)] {
        fn();
        // What it posted runs in the next frame, now, not after an idle wait.
        SDL_Event e{};
        e.type = SDL_USEREVENT;
        SDL_PushEvent(&e);
    });
}

// The flag is set before the reset so that timers() no longer reaches for the object being
// destroyed.
void SdlEngine::stopTimers() {
    timersStopped_ = true;
    threadTimers_.reset();
}

bool SdlEngine::open(std::string& error) {
    if (window_) return true;
    // Touch arrives as finger events; the mouse copies SDL makes of them are dropped.
    SDL_SetHint(SDL_HINT_TOUCH_MOUSE_EVENTS, "0");
    if (SDL_Init(SDL_INIT_VIDEO | SDL_INIT_EVENTS) != 0) {
        error = std::string("cannot open the display: ") + SDL_GetError();
        return false;
    }
    sdlStarted_ = true;
    // Without a display SDL quietly falls back to drawing nowhere; that is
    // only wanted when asked for by name.
    std::string driver = SDL_GetCurrentVideoDriver() ? SDL_GetCurrentVideoDriver() : "";
    const char* asked = std::getenv("SDL_VIDEODRIVER");
    if ((!asked || !*asked) && (driver == "offscreen" || driver == "dummy")) {
        error = "cannot open the display: no X11 or Wayland display found (set DISPLAY, or SDL_VIDEODRIVER=offscreen to draw off screen)";
        close();
        return false;
    }
    int wx = SDL_WINDOWPOS_CENTERED, wy = SDL_WINDOWPOS_CENTERED, ww = options_.width, wh = options_.height;
    restoreGeometry(wx, wy, ww, wh);
    window_ = SDL_CreateWindow(options_.title.c_str(), wx, wy, ww, wh, SDL_WINDOW_RESIZABLE | SDL_WINDOW_ALLOW_HIGHDPI);
    if (!window_) {
        error = std::string("cannot open a window: ") + SDL_GetError();
        close();
        return false;
    }
    Uint32 flags = SDL_RENDERER_ACCELERATED | (options_.fixedStep ? 0 : SDL_RENDERER_PRESENTVSYNC);
    // The GLES2 renderer builds a shader program when a draw first needs it;
    // the desktop GL one builds every variant up front, and on a software GL
    // driver that is megabytes of heap and compiler code the game never uses.
    // Both draw the same pixels. Where GLES2 cannot start SDL tries the others
    // in turn; SDL_RENDER_DRIVER in the environment still picks one. Naming a
    // driver turns SDL's draw batching off unless it is asked for.
    SDL_SetHintWithPriority(SDL_HINT_RENDER_DRIVER, "opengles2", SDL_HINT_DEFAULT);
    SDL_SetHintWithPriority(SDL_HINT_RENDER_BATCHING, "1", SDL_HINT_DEFAULT);
    renderer_ = SDL_CreateRenderer(window_, -1, flags);
    if (!renderer_) renderer_ = SDL_CreateRenderer(window_, -1, SDL_RENDERER_SOFTWARE);
    if (!renderer_) {
        error = std::string("cannot create a renderer: ") + SDL_GetError();
        close();
        return false;
    }
    SDL_RendererInfo info;
    if (SDL_GetRendererInfo(renderer_, &info) == 0) Log::write(std::string("renderer: ") + info.name + ", video: " + driver);
    fonts_ = std::make_unique<Fonts>();
    if (!fonts_->ok(&error)) {
        close();
        return false;
    }
    textures_ = std::make_unique<TextureStore>(renderer_);
    if (int failed = loadTableArtwork(*fonts_, *textures_, resources)) Log::write("artwork: " + std::to_string(failed) + " pictures failed");
    if (int failed = loadMapArtwork(*fonts_, *textures_, resources)) Log::write("map artwork: " + std::to_string(failed) + " pictures failed");
    sceneRenderer_ = std::make_unique<SceneRenderer>(renderer_, *fonts_, *textures_);

    IMGUI_CHECKVERSION();
    ImGui::CreateContext();
    ImGuiIO& io = ImGui::GetIO();
    io.IniFilename = nullptr;
    io.Fonts->AddFontFromFileTTF(fonts_->regularPath().c_str(), 32.0f);
    ImGui_ImplSDL2_InitForSDLRenderer(window_);
    ImGui_ImplSDLRenderer_Init(renderer_);
    imgui_ = true;
    gui_ = std::make_unique<ImGuiGui>(textures_.get());

    // Opened once the first frame is shown (or at the first sound).
    if (options_.audio) audio_.openLater();
    // The start-up's settings writes commit together once the first frame is shown.
    store_->holdSaves();
    SDL_GetWindowPosition(window_, &normal_.x, &normal_.y);
    SDL_GetWindowSize(window_, &normal_.w, &normal_.h);
    if (!options_.sizeGiven) {
        if (settings_->getInt(kWinMaximized, 0) == 1) SDL_MaximizeWindow(window_);
        if (settings_->getInt(kWinFullscreen, 0) == 1) setFullscreen(true);
    }
    updateScreenSize();
    SDL_StartTextInput();
    return true;
}

// The remembered window, when it still fits on a display now attached.
void SdlEngine::restoreGeometry(int& x, int& y, int& w, int& h) {
    if (options_.sizeGiven || !settings_->hasKey(kWinWidth)) return;
    int sw = settings_->getInt(kWinWidth), sh = settings_->getInt(kWinHeight);
    if (sw < 64 || sh < 64 || sw > 8192 || sh > 8192) return;
    w = sw;
    h = sh;
    if (!settings_->hasKey(kWinX)) return;
    int sx = settings_->getInt(kWinX), sy = settings_->getInt(kWinY);
    for (int d = 0; d < SDL_GetNumVideoDisplays(); ++d) {
        SDL_Rect b;
        // Its top left corner on a display: it can be grabbed there.
        if (SDL_GetDisplayBounds(d, &b) == 0 && sx >= b.x && sy >= b.y && sx < b.x + b.w - 32 && sy < b.y + b.h - 32) {
            x = sx;
            y = sy;
            return;
        }
    }
}

void SdlEngine::rememberGeometry() {
    if (!window_) return;
    Uint32 flags = SDL_GetWindowFlags(window_);
    bool maximized = (flags & SDL_WINDOW_MAXIMIZED) != 0;
    if (!maximized && !fullscreen() && !(flags & SDL_WINDOW_MINIMIZED)) {
        SDL_GetWindowPosition(window_, &normal_.x, &normal_.y);
        SDL_GetWindowSize(window_, &normal_.w, &normal_.h);
    }
    if (normal_.w <= 0 || normal_.h <= 0) return;
    settings_->setInt(kWinWidth, normal_.w);
    settings_->setInt(kWinHeight, normal_.h);
    settings_->setInt(kWinX, normal_.x);
    settings_->setInt(kWinY, normal_.y);
    settings_->setInt(kWinMaximized, maximized ? 1 : 0);
    settings_->setInt(kWinFullscreen, fullscreen() ? 1 : 0);
}

// A window manager runs: full screen is asked of it. Without one (a bare X
// server) the request would leave the window as it was, undrawn.
bool SdlEngine::windowManagerPresent() const {
#ifdef SOL_HAVE_X11
    SDL_SysWMinfo info;
    SDL_VERSION(&info.version);
    if (!window_ || !SDL_GetWindowWMInfo(window_, &info) || info.subsystem != SDL_SYSWM_X11) return true;
    Display* d = info.info.x11.display;
    Atom check = XInternAtom(d, "_NET_SUPPORTING_WM_CHECK", True);
    if (check == None) return false;
    Atom type = None;
    int format = 0;
    unsigned long n = 0, after = 0;
    unsigned char* data = nullptr;
    int rc = XGetWindowProperty(d, DefaultRootWindow(d), check, 0, 1, False, XA_WINDOW, &type, &format, &n, &after, &data);
    bool found = rc == Success && data && n == 1;
    if (data) XFree(data);
    return found;
#else
    return true;
#endif
}

void SdlEngine::close() {
    if (window_) {
        // The window as it is left is the one the next start opens.
        rememberGeometry();
        store_->releaseSaves();
        settings_->save();
    }
    audio_.close();
    for (auto& c : cursors_) {
        if (c) SDL_FreeCursor(c);
        c = nullptr;
    }
    if (imgui_) {
        ImGui_ImplSDLRenderer_Shutdown();
        ImGui_ImplSDL2_Shutdown();
        ImGui::DestroyContext();
        imgui_ = false;
    }
    gui_.reset();
    if (kept_) SDL_DestroyTexture(kept_);
    kept_ = nullptr;
    keptValid_ = false;
    sceneRenderer_.reset();
    textures_.reset();
    fonts_.reset();
    if (renderer_) SDL_DestroyRenderer(renderer_);
    renderer_ = nullptr;
    if (window_) SDL_DestroyWindow(window_);
    window_ = nullptr;
    if (sdlStarted_) SDL_Quit();
    sdlStarted_ = false;
}

// Zero sizes, as when there is no renderer, leave the last known size in place, and
// setScreenSize() runs only on a real change.
void SdlEngine::updateScreenSize() {
    int w = 0, h = 0;
    if (renderer_) SDL_GetRendererOutputSize(renderer_, &w, &h);
    if (w > 0 && h > 0 && (w != screenWidth() || h != screenHeight())) setScreenSize(w, h);
}

// SDL reports the mouse in window units, while the scene is laid out in drawable pixels. With a
// window 540 wide and a drawable of 1080, x = 100 becomes 200. A zero window size falls back to a
// factor of 1 instead of dividing by it.
Vec2 SdlEngine::windowToDrawable(float x, float y) const {
    int ww = 0, wh = 0;
    SDL_GetWindowSize(window_, &ww, &wh);
    float sx = ww > 0 ? static_cast<float>(screenWidth()) / static_cast<float>(ww) : 1;
    float sy = wh > 0 ? static_cast<float>(screenHeight()) / static_cast<float>(wh) : 1;
    return {x * sx, y * sy};
}

void SdlEngine::setTitle(const std::string& title) {
    if (title == this->title()) return;
    Engine::setTitle(title);
    if (window_) SDL_SetWindowTitle(window_, title.c_str());
}

void SdlEngine::setFullscreen(bool on) {
    if (window_ && on && !fullscreen()) rememberGeometry();
    Engine::setFullscreen(on);
    if (window_) {
        if (on && !windowManagerPresent()) {
            // A borderless window over the whole display instead.
            SDL_Rect b{0, 0, 0, 0};
            int d = SDL_GetWindowDisplayIndex(window_);
            if (SDL_GetDisplayBounds(d < 0 ? 0 : d, &b) == 0 && b.w > 0) {
                SDL_SetWindowBordered(window_, SDL_FALSE);
                SDL_SetWindowPosition(window_, b.x, b.y);
                SDL_SetWindowSize(window_, b.w, b.h);
                borderlessFull_ = true;
            }
        } else if (on) {
            SDL_SetWindowFullscreen(window_, SDL_WINDOW_FULLSCREEN_DESKTOP);
        } else if (borderlessFull_) {
            borderlessFull_ = false;
            SDL_SetWindowBordered(window_, SDL_TRUE);
            SDL_SetWindowSize(window_, normal_.w, normal_.h);
            SDL_SetWindowPosition(window_, normal_.x, normal_.y);
        } else {
            SDL_SetWindowFullscreen(window_, 0);
        }
        rememberGeometry();
    }
    updateScreenSize();
}

void SdlEngine::handleEvent(const SDL_Event& e) {
    if (imgui_) ImGui_ImplSDL2_ProcessEvent(&e);
    switch (e.type) {
    case SDL_QUIT: quit(); break;
    case SDL_WINDOWEVENT:
        if (e.window.event == SDL_WINDOWEVENT_SIZE_CHANGED || e.window.event == SDL_WINDOWEVENT_RESIZED) updateScreenSize();
        if (e.window.event == SDL_WINDOWEVENT_MOVED || e.window.event == SDL_WINDOWEVENT_RESIZED ||
            e.window.event == SDL_WINDOWEVENT_MAXIMIZED || e.window.event == SDL_WINDOWEVENT_RESTORED)
            rememberGeometry();
        // Minimised or left: the application pauses; restored or back: it resumes.
        if (e.window.event == SDL_WINDOWEVENT_MINIMIZED || e.window.event == SDL_WINDOWEVENT_FOCUS_LOST) setPaused(true);
        if (e.window.event == SDL_WINDOWEVENT_RESTORED || e.window.event == SDL_WINDOWEVENT_FOCUS_GAINED) setPaused(false);
        break;
    case SDL_MOUSEMOTION:
        if (e.motion.which != SDL_TOUCH_MOUSEID) {
            Vec2 p = windowToDrawable(static_cast<float>(e.motion.x), static_cast<float>(e.motion.y));
            pending_.push_back({Pending::Move, p.x, p.y});
        }
        break;
    case SDL_MOUSEBUTTONDOWN:
    case SDL_MOUSEBUTTONUP:
        if (e.button.which != SDL_TOUCH_MOUSEID) {
            int b = e.button.button == SDL_BUTTON_LEFT ? 0 : e.button.button == SDL_BUTTON_RIGHT ? 1 : e.button.button == SDL_BUTTON_MIDDLE ? 2 : -1;
            if (b < 0) break;
            Vec2 p = windowToDrawable(static_cast<float>(e.button.x), static_cast<float>(e.button.y));
            pending_.push_back({e.type == SDL_MOUSEBUTTONDOWN ? Pending::Down : Pending::Up, p.x, p.y, b});
        }
        break;
    case SDL_FINGERDOWN:
    case SDL_FINGERUP:
    case SDL_FINGERMOTION: {
        // Touch coordinates are fractions of the window.
        float x = e.tfinger.x * static_cast<float>(screenWidth()), y = e.tfinger.y * static_cast<float>(screenHeight());
        Pending::Kind k = e.type == SDL_FINGERDOWN ? Pending::Down : e.type == SDL_FINGERUP ? Pending::Up : Pending::Move;
        pending_.push_back({k, x, y, 0});
        break;
    }
    case SDL_KEYDOWN:
    case SDL_KEYUP:
        if (!e.key.repeat) {
            int k = mapKey(e.key.keysym.sym);
            if (k != KeyNone) pending_.push_back({e.type == SDL_KEYDOWN ? Pending::KeyDown : Pending::KeyUp, 0, 0, 0, k});
        }
        break;
    case SDL_TEXTINPUT: pending_.push_back({Pending::TextIn, 0, 0, 0, 0, e.text.text}); break;
    default: break;
    }
}

void SdlEngine::pollEvents() {
    if (!sdlStarted_) return;
    SDL_Event e;
    while (SDL_PollEvent(&e)) {
        // Shown again, uncovered or resized: the window's pixels are drawn anew.
        if (e.type == SDL_WINDOWEVENT) redrawDue_ = true;
        handleEvent(e);
    }
}

void SdlEngine::playScript() {
    while (scriptNext_ < script_.size() && script_[scriptNext_].time <= clock_.realtime + 1e-9) {
        const ScriptEvent& s = script_[scriptNext_++];
        float x = s.x, y = s.y;
        if (s.kind == ScriptEvent::WorldDown || s.kind == ScriptEvent::WorldMove || s.kind == ScriptEvent::WorldRightClick) {
            Vec3 p = camera.worldToScreen({s.x, s.y, 0});
            x = p.x;
            y = static_cast<float>(screenHeight()) - p.y;
        } else if (window_) {
            Vec2 p = windowToDrawable(x, y);
            x = p.x;
            y = p.y;
        }
        switch (s.kind) {
        case ScriptEvent::Down:
        case ScriptEvent::WorldDown:
            pending_.push_back({Pending::Move, x, y});
            pending_.push_back({Pending::Down, x, y, 0});
            break;
        case ScriptEvent::Move:
        case ScriptEvent::WorldMove: pending_.push_back({Pending::Move, x, y}); break;
        case ScriptEvent::Up: pending_.push_back({Pending::Up, kHere, kHere, 0}); break;
        case ScriptEvent::RightClick:
        case ScriptEvent::WorldRightClick:
            pending_.push_back({Pending::Move, x, y});
            pending_.push_back({Pending::Down, x, y, 1});
            pending_.push_back({Pending::Up, x, y, 1});
            break;
        case ScriptEvent::Key:
            if (s.modifier) pending_.push_back({Pending::KeyDown, 0, 0, 0, s.modifier});
            pending_.push_back({Pending::KeyDown, 0, 0, 0, s.key});
            pending_.push_back({Pending::KeyUp, 0, 0, 0, s.key});
            if (s.modifier) pending_.push_back({Pending::KeyUp, 0, 0, 0, s.modifier});
            break;
        case ScriptEvent::Text: pending_.push_back({Pending::TextIn, 0, 0, 0, 0, s.file}); break;
        case ScriptEvent::Screenshot: requestScreenshot(s.file); break;
        case ScriptEvent::Quit: quit(); break;
        }
    }
}

void SdlEngine::applyOne(const Pending& event) {
    float h = static_cast<float>(screenHeight());
    Pending p = event;
    if (std::isnan(p.x)) {
        p.x = input_.pos.x;
        p.y = h - input_.pos.y;
    }
    switch (p.kind) {
    case Pending::Move: input_.pos = {p.x, h - p.y}; break;
    case Pending::Down: {
        input_.pos = {p.x, h - p.y};
        if (p.button == 0 && pageItemHovered_) {
            // A page's own control takes the press, not what lies under the page.
            uiCaptured_ = true;
            pressedUi_.reset();
            break;
        }
        if (p.button == 1) {
            // The right button plays on the table only, never through a panel.
            UiHit hit = uiHitTest(uiItems(scene, UiLayout::fit(screenWidth(), screenHeight())), {p.x, p.y});
            if (hit.target || hit.blocked || pageItemHovered_) break;
        }
        if (p.button == 0) {
            UiHit hit = uiHitTest(uiItems(scene, UiLayout::fit(screenWidth(), screenHeight())), {p.x, p.y});
            if (hit.target || hit.blocked) {
                // A press on the interface is not a press on the table.
                uiCaptured_ = true;
                pressedUi_ = hit.target ? scene.refOf(hit.target) : nullptr;
                break;
            }
            focusField(nullptr);
        }
        input_.held[p.button] = true;
        break;
    }
    case Pending::Up: {
        input_.pos = {p.x, h - p.y};
        if (p.button == 0 && uiCaptured_) {
            uiCaptured_ = false;
            auto pressed = pressedUi_.lock();
            pressedUi_.reset();
            UiHit hit = uiHitTest(uiItems(scene, UiLayout::fit(screenWidth(), screenHeight())), {p.x, p.y});
            if (!pressed || hit.target != pressed.get() || !pressed->activeInHierarchy()) break;
            if (pressed->button) pressed->button->click();
            else if (pressed->toggle) pressed->toggle->set(!pressed->toggle->isOn);
            else if (pressed->inputField) focusField(pressed.get());
            break;
        }
        input_.held[p.button] = false;
        break;
    }
    case Pending::KeyDown:
        if (SceneObject* f = focusedField(); f && p.key == KeyBackspace) {
            std::string t = f->inputField->text;
            dropLastUtf8(t);
            f->inputField->setText(t);
        }
        input_.keysDown.insert(p.key);
        input_.keysHeld.insert(p.key);
        break;
    case Pending::KeyUp:
        input_.keysUp.insert(p.key);
        input_.keysHeld.erase(p.key);
        break;
    case Pending::TextIn:
        if (SceneObject* f = focusedField()) f->inputField->setText(f->inputField->text + p.text);
        break;
    }
}

void SdlEngine::applyInput() {
    // The down and up sets describe a single frame, whereas keysHeld lasts until the release.
    input_.keysDown.clear();
    input_.keysUp.clear();
    // Events apply in order, one change per button and key per frame: a press
    // and release that arrive together are seen on two frames, and whatever
    // came after the second change waits with it.
    bool buttonChanged[3] = {false, false, false};
    std::set<int> keyChanged;
    while (!pending_.empty()) {
        const Pending& p = pending_.front();
        bool isButton = p.kind == Pending::Down || p.kind == Pending::Up;
        bool isKey = p.kind == Pending::KeyDown || p.kind == Pending::KeyUp;
        // With Down, Up, Move queued for one button, this frame applies Down and stops at Up; the
        // next applies Up and Move. Moves and text never stop the loop themselves.
        if (isButton && buttonChanged[p.button]) break;
        if (isKey && keyChanged.count(p.key)) break;
        if (isButton) buttonChanged[p.button] = true;
        if (isKey) keyChanged.insert(p.key);
        // Copied because pop_front() destroys the element that p refers to.
        Pending copy = p;
        pending_.pop_front();
        applyOne(copy);
    }
}

int idleWaitMs(uint64_t undrawnFrames, bool tweening, double frameMs, double msToNextSecond) {
    // About 60 frames a second while anything is drawn (vsync paces only a
    // frame that is presented).
    double wait = 16.0 - frameMs;
    // Idle a while: 20 frames a second, and a frame at each whole second for
    // the texts that tick then. (Well under the 0.1 s a frame step may take.)
    if (undrawnFrames >= kIdleAfterFrames && !tweening) wait = std::min(kIdleFrameMs - frameMs, msToNextSecond + 1);
    return wait >= 1 ? static_cast<int>(wait) : 0;
}

bool SdlEngine::frame() {
    auto begin = std::chrono::steady_clock::now();
    // Sound starts once the first frame is on screen.
    if (!firstFrame_) audio_.openPending();
    pollEvents();

    float dt = options_.step;
    if (!options_.fixedStep) {
        dt = firstFrame_ ? options_.step : std::chrono::duration<float>(begin - lastFrameAt_).count();
        dt = std::clamp(dt, 0.0f, 0.1f);
    }
    lastFrameAt_ = begin;
    clock_.unscaledDeltaTime = dt;
    clock_.deltaTime = dt * clock_.timeScale;
    clock_.realtime += dt;
    clock_.time += clock_.deltaTime;
    ++clock_.frameCount;

    if (options_.fixedStep && !timersStopped_) frameTimers_.fireDue();
    playScript();
    applyInput();
    runFrameCallbacks();
    tweens.update(clock_.deltaTime, clock_.unscaledDeltaTime);
    render();

    auto end = std::chrono::steady_clock::now();
    lastFrameMs_ = std::chrono::duration<double, std::milli>(end - begin).count();
    if (firstFrame_) {
        firstFrame_ = false;
        Log::write("first frame after " + std::to_string(std::chrono::duration<double, std::milli>(end - start_).count()) + " ms");
        store_->releaseSaves();
    }
    // Until the next frame's moment, or an event (input, a timer that fired).
    if (!options_.fixedStep && !quitRequested) {
        double second = unixNow();
        int wait = idleWaitMs(undrawnFrames_, tweens.running() > 0, lastFrameMs_, (std::ceil(second) - second) * 1000);
        if (wait > 0) {
            if (sdlStarted_) SDL_WaitEventTimeout(nullptr, wait);
            else SDL_Delay(static_cast<Uint32>(wait));
        }
    }
    return !quitRequested;
}

void SdlEngine::render() {
    if (!window_) {
        // Without a window the GUI phase still runs for the pages' logic.
        closedGui_.beginFrame();
        runGuiCallbacks();
        return;
    }
    updateScreenSize();
    int w = screenWidth(), h = screenHeight();

    ImGui_ImplSDLRenderer_NewFrame();
    ImGui_ImplSDL2_NewFrame();
    ImGuiIO& io = ImGui::GetIO();
    io.DisplaySize = ImVec2(static_cast<float>(w), static_cast<float>(h));
    io.DisplayFramebufferScale = ImVec2(1, 1);
    io.DeltaTime = std::max(1e-4f, clock_.unscaledDeltaTime);
    io.MousePos = ImVec2(input_.pos.x, static_cast<float>(h) - input_.pos.y);
    for (int b = 0; b < 3; ++b) io.MouseDown[b] = input_.held[b] || (b == 0 && uiCaptured_);
    ImGui::NewFrame();
    gui_->beginFrame({static_cast<float>(w), static_cast<float>(h)}, 28.0f * static_cast<float>(h) / 1920.0f * 2);
    runGuiCallbacks();
    pageItemHovered_ = gui_->controlHovered();
    gui_->endFrame();
    ImGui::Render();
    // The font atlas is a texture now: its pixels in memory and the font
    // file it was built from are not needed (the glyph tables stay).
    // Unlocked only after Render.
    io.Fonts->ClearTexData();
    io.Fonts->ClearInputData();

    // A frame that would draw what the window shows already is not drawn:
    // an idle game costs its frame steps only.
    std::vector<WorldQuad> world = worldQuads(scene, camera);
    std::vector<UiItem> ui = uiItems(scene, UiLayout::fit(w, h));
    SceneObject* focused = focusedField();
    // The control under the pointer is drawn lighter: a frame of its own.
    SceneObject* hovered = hoveredControl(ui);
    showPointer(hovered);
    frameKey_.clear();
    appendFrameKey(frameKey_, world, ui, focused, &frameItems_);
    frameKey_.insert(frameKey_.end(), reinterpret_cast<const uint8_t*>(&hovered), reinterpret_cast<const uint8_t*>(&hovered) + sizeof hovered);
    appendGuiKey(frameKey_, w, h, textures_->generation());
    bool changed = frameKey_ != drawnKey_;
    if (options_.skipUnchangedFrames && !changed && !redrawDue_ && screenshots_.empty()) {
        ++skippedFrames_;
        ++undrawnFrames_;
        return;
    }
    SDL_Rect part{0, 0, w, h};
    bool partial = !redrawDue_ && changedRect(w, h, ui, part);
    // Drawn one after another (an animation): such a frame is not kept.
    bool backToBack = undrawnFrames_ == 0 && drawnFrames_ > 0;
    undrawnFrames_ = 0;
    redrawDue_ = false;
    std::swap(frameKey_, drawnKey_);
    std::swap(frameItems_, drawnItems_);
    ++drawnFrames_;

    if (partial) {
        // The last frame as it was, and only the changed rectangle drawn
        // anew: everything as a whole frame would, cut to it (a clear
        // ignores the cut: a fill instead).
        ++partFrames_;
        SDL_RenderCopy(renderer_, kept_, nullptr, nullptr);
        SDL_RenderSetClipRect(renderer_, &part);
        SDL_SetRenderDrawBlendMode(renderer_, SDL_BLENDMODE_NONE);
        SDL_SetRenderDrawColor(renderer_, kFeltR, kFeltG, kFeltB, 255);
        SDL_RenderFillRect(renderer_, &part);
    } else {
        SDL_SetRenderDrawColor(renderer_, kFeltR, kFeltG, kFeltB, 255);
        SDL_RenderClear(renderer_);
    }
    if (!partial || part.w > 0) {
        sceneRenderer_->drawWorld(world);
        sceneRenderer_->drawUi(ui, focused, hovered);
        ImDrawData* pages = ImGui::GetDrawData();
        if (partial && pages) {
            // The pages set their own cuts: each is kept inside the rectangle.
            for (int i = 0; i < pages->CmdListsCount; ++i)
                for (ImDrawCmd& c : pages->CmdLists[i]->CmdBuffer) {
                    c.ClipRect.x = std::max(c.ClipRect.x, static_cast<float>(part.x));
                    c.ClipRect.y = std::max(c.ClipRect.y, static_cast<float>(part.y));
                    c.ClipRect.z = std::min(c.ClipRect.z, static_cast<float>(part.x + part.w));
                    c.ClipRect.w = std::min(c.ClipRect.w, static_cast<float>(part.y + part.h));
                }
        }
        ImGui_ImplSDLRenderer_RenderDrawData(pages);
    }
    SDL_RenderSetClipRect(renderer_, nullptr);
    // (The first frame is shown as soon as it can be.)
    if (partial) keep(part);
    else if (!backToBack && drawnFrames_ > 1) keep({0, 0, w, h});
    else keptValid_ = false;

    if (!screenshots_.empty() || keepLastFrame) {
        std::vector<uint8_t> px(static_cast<size_t>(w) * static_cast<size_t>(h) * 4);
        if (SDL_RenderReadPixels(renderer_, nullptr, SDL_PIXELFORMAT_RGBA32, px.data(), w * 4) == 0) {
            for (auto& path : screenshots_)
                if (!writePng(path, w, h, px)) Log::write("cannot write screenshot " + path);
            lastFrame_ = std::move(px);
            lastW_ = w;
            lastH_ = h;
        } else {
            Log::write(std::string("cannot read the frame: ") + SDL_GetError());
        }
        screenshots_.clear();
    }
    SDL_RenderPresent(renderer_);
    textures_->endFrame();
}

// The drawn pixels of `rect` into the kept frame (drawn straight to the
// window, as always; a frame drawn into a texture instead would round some
// edges the other way).
void SdlEngine::keep(const SDL_Rect& rect) {
    int w = screenWidth(), h = screenHeight();
    if (rect.w <= 0 || rect.h <= 0) return;
    if (!kept_ || keptW_ != w || keptH_ != h) {
        if (kept_) SDL_DestroyTexture(kept_);
        kept_ = SDL_CreateTexture(renderer_, SDL_PIXELFORMAT_ARGB8888, SDL_TEXTUREACCESS_STATIC, w, h);
        keptW_ = w;
        keptH_ = h;
        keptValid_ = false;
        if (!kept_) return;
        SDL_SetTextureBlendMode(kept_, SDL_BLENDMODE_NONE);
        SDL_SetTextureScaleMode(kept_, SDL_ScaleModeNearest);
        // Only a whole frame fills a new one.
        if (rect.w != w || rect.h != h) return;
    }
    // (Kept frames are few: the pixels in passing are not held.)
    std::vector<uint8_t> px(static_cast<size_t>(rect.w) * static_cast<size_t>(rect.h) * 4);
    keptValid_ = SDL_RenderReadPixels(renderer_, &rect, SDL_PIXELFORMAT_ARGB8888, px.data(), rect.w * 4) == 0 &&
                 SDL_UpdateTexture(kept_, &rect, px.data(), rect.w * 4) == 0;
}

// Whether this frame differs from the drawn one only in some interface
// items, and the rectangle of window pixels they cover, before and after.
// False when anything else differs (the world, the pages, the pointer,
// the window's size) or the change covers most of the window anyway.
bool SdlEngine::changedRect(int w, int h, const std::vector<UiItem>& ui, SDL_Rect& rect) {
    const std::vector<size_t>& was = drawnItems_;
    const std::vector<size_t>& now = frameItems_;
    if (!kept_ || !keptValid_ || keptW_ != w || keptH_ != h || was.empty() || was.size() != now.size()) return false;
    if (drawnKey_.size() - was.back() != frameKey_.size() - now.back()) return false;
    // Before the items: the world; after them: the pages, pointer and size.
    if (was.front() != now.front() || !std::equal(drawnKey_.begin(), drawnKey_.begin() + static_cast<long>(was.front()), frameKey_.begin()))
        return false;
    if (!std::equal(drawnKey_.begin() + static_cast<long>(was.back()), drawnKey_.end(), frameKey_.begin() + static_cast<long>(now.back())))
        return false;
    const std::vector<Rect>& drawn = sceneRenderer_->drawnBounds();
    if (drawn.size() != now.size() - 1 || ui.size() != drawn.size()) return false;
    float x0 = 1e9f, y0 = 1e9f, x1 = -1e9f, y1 = -1e9f;
    for (size_t i = 0; i + 1 < now.size(); ++i) {
        size_t n = was[i + 1] - was[i];
        if (n == now[i + 1] - now[i] &&
            std::equal(drawnKey_.begin() + static_cast<long>(was[i]), drawnKey_.begin() + static_cast<long>(was[i + 1]),
                       frameKey_.begin() + static_cast<long>(now[i])))
            continue;
        for (Rect r : {drawn[i], sceneRenderer_->itemBounds(ui[i])}) {
            x0 = std::min(x0, r.x);
            y0 = std::min(y0, r.y);
            x1 = std::max(x1, r.x + r.width);
            y1 = std::max(y1, r.y + r.height);
        }
    }
    if (x1 < x0) {
        // Nothing changed (a screenshot, say): the kept frame as it is.
        rect = {0, 0, 0, 0};
        return true;
    }
    // Whole pixels around it, with one to spare for filtering at the edges.
    int left = std::max(0, static_cast<int>(std::floor(x0)) - 2), top = std::max(0, static_cast<int>(std::floor(y0)) - 2);
    int right = std::min(w, static_cast<int>(std::ceil(x1)) + 2), bottom = std::min(h, static_cast<int>(std::ceil(y1)) + 2);
    if (right <= left || bottom <= top) return false;
    rect = {left, top, right - left, bottom - top};
    return static_cast<long>(rect.w) * rect.h * 2 < static_cast<long>(w) * h;
}

// The immediate-mode pages' part of the frame key: their vertices, indices,
// textures and clips, with the window's size and the pictures' generation.
void SdlEngine::appendGuiKey(std::vector<uint8_t>& key, int w, int h, uint64_t pictures) {
    auto put = [&key](const void* p, size_t n) {
        const auto* b = static_cast<const uint8_t*>(p);
        key.insert(key.end(), b, b + n);
    };
    put(&w, sizeof w);
    put(&h, sizeof h);
    put(&pictures, sizeof pictures);
    const ImDrawData* d = ImGui::GetDrawData();
    if (!d) return;
    put(&d->CmdListsCount, sizeof d->CmdListsCount);
    for (int i = 0; i < d->CmdListsCount; ++i) {
        const ImDrawList* l = d->CmdLists[i];
        int sizes[3] = {l->VtxBuffer.Size, l->IdxBuffer.Size, l->CmdBuffer.Size};
        put(sizes, sizeof sizes);
        put(l->VtxBuffer.Data, sizeof(ImDrawVert) * static_cast<size_t>(l->VtxBuffer.Size));
        put(l->IdxBuffer.Data, sizeof(ImDrawIdx) * static_cast<size_t>(l->IdxBuffer.Size));
        for (const ImDrawCmd& c : l->CmdBuffer) {
            put(&c.ClipRect, sizeof c.ClipRect);
            put(&c.TextureId, sizeof c.TextureId);
            put(&c.VtxOffset, sizeof c.VtxOffset);
            put(&c.IdxOffset, sizeof c.IdxOffset);
            put(&c.ElemCount, sizeof c.ElemCount);
            bool callback = c.UserCallback != nullptr;
            put(&callback, sizeof callback);
        }
    }
}

// The control a press would meet where the pointer is, when the pointer is
// not busy with a press elsewhere; null over the table, a page's control or
// a panel.
SceneObject* SdlEngine::hoveredControl(const std::vector<UiItem>& items) {
    overPanel_ = false;
    if (input_.held[0] && !uiCaptured_) return nullptr;
    Vec2 at{input_.pos.x, static_cast<float>(screenHeight()) - input_.pos.y};
    if (at.x < 0 || at.y < 0 || at.x >= static_cast<float>(screenWidth()) || at.y >= static_cast<float>(screenHeight())) return nullptr;
    UiHit hit = uiHitTest(items, at);
    overPanel_ = hit.blocked || hit.target;
    if (!hit.target || (hit.target->button && !hit.target->button->interactable)) return nullptr;
    if (uiCaptured_ && pressedUi_.lock().get() != hit.target) return nullptr;
    return hit.target;
}

// The system pointer: a hand over controls (the window's and the pages'),
// otherwise the shape the game asks for over the table.
void SdlEngine::showPointer(const SceneObject* hovered) {
    Pointer want = pointer();
    if (hovered || pageItemHovered_) want = Pointer::Hand;
    else if (overPanel_) want = Pointer::Arrow;
    if (want == shownPointer_ || !window_) return;
    shownPointer_ = want;
    SDL_SystemCursor id = want == Pointer::Hand ? SDL_SYSTEM_CURSOR_HAND : want == Pointer::Move ? SDL_SYSTEM_CURSOR_SIZEALL : SDL_SYSTEM_CURSOR_ARROW;
    auto& c = cursors_[static_cast<size_t>(want)];
    if (!c) c = SDL_CreateSystemCursor(id);
    if (c) SDL_SetCursor(c);
}

// False when no frame has been kept, which needs keepLastFrame or an earlier screenshot.
bool SdlEngine::saveLastFrame(const std::string& path) {
    if (lastFrame_.empty()) return false;
    return writePng(path, lastW_, lastH_, lastFrame_);
}

void SdlEngine::openUrl(const std::string& url) {
    bool web = url.rfind("https://", 0) == 0 || url.rfind("http://", 0) == 0;
    if (!web || url.find_first_of(" \t\r\n\"'`") != std::string::npos) {
        Log::write("open url: refused, not a web address: " + url);
        return;
    }
    if (options_.fixedStep) {
        Log::write("open url (scripted run, not opened): " + url);
        return;
    }
    if (SDL_OpenURL(url.c_str()) != 0) Log::write("open url: failed: " + std::string(SDL_GetError()));
    else Log::write("open url: " + url);
}

} // namespace plat
