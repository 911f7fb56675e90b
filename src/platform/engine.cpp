/*
 * Implements the engine's shared parts: finding resources, converting between screen and world,
 * and running registered callbacks. Update and GUI callbacks live in lists that may be changed
 * while they run: additions wait and removals are only marked until the outermost run ends. Pause
 * callbacks are called from a copy instead. All three kinds draw their ids from one counter, so
 * removeCallback needs only the id.
 */
#include "platform/engine.h"

#include <algorithm>
#include <filesystem>

#include "platform/log.h"

namespace plat {

std::string Resources::defaultRoot() {
    namespace fs = std::filesystem;
    // Searched once per process; later calls return the same answer, even an empty one.
    static const std::string found = [] {
        std::error_code ec;
        fs::path exe = fs::read_symlink("/proc/self/exe", ec);
        if (ec) return std::string();
        fs::path dir = exe.parent_path();
        // Tries the program's own folder and up to three above it: for /usr/bin/game first
        // /usr/bin/share, then /usr/share.
        for (int up = 0; up < 4 && !dir.empty(); ++up, dir = dir.parent_path()) {
            fs::path candidate = dir / "share" / "solitaire" / "resources";
            if (fs::is_directory(candidate, ec)) return candidate.string();
            if (dir == dir.root_path()) break;
        }
        return std::string();
    }();
    return found;
}

std::optional<std::string> Resources::text(const std::string& path) const {
    // Refuses two dots in a row anywhere, so a name like "a..b" is not found either.
    if (path.find("..") != std::string::npos) return std::nullopt;
    if (auto t = Files::readText(root_ + "/" + path)) return t;
    // Second try for names given without an extension: "help/rules" also finds "help/rules.txt",
    // but the exact name wins.
    return Files::readText(root_ + "/" + path + ".txt");
}

std::optional<TextureInfo> Resources::texture(const std::string& name) const {
    auto it = textures_.find(name);
    if (it == textures_.end()) return std::nullopt;
    return it->second;
}

std::vector<std::string> Resources::texturesIn(const std::string& folder) const {
    std::vector<std::string> out;
    // The slash keeps "Textures/CardsOld/x" out of "Textures/Cards". Textures in deeper folders do
    // match, and full names are returned.
    std::string prefix = folder + "/";
    for (auto& [k, v] : textures_)
        if (k.rfind(prefix, 0) == 0) out.push_back(k);
    return out;
}

// The visible height sets the scale for both axes. With size 360 and a 1080 x 1920 screen a pixel
// is 0.375 units, so x = 1080 lies 540 * 0.375 = 202.5 right of the camera.
Vec3 Camera::screenToWorld(Vec3 s) const {
    float u = unitsPerPixel();
    return {position.x + (s.x - static_cast<float>(screenWidth) / 2) * u,
            position.y + (s.y - static_cast<float>(screenHeight) / 2) * u,
            position.z + s.z};
}

Vec3 Camera::worldToScreen(Vec3 w) const {
    float u = unitsPerPixel();
    return {(w.x - position.x) / u + static_cast<float>(screenWidth) / 2,
            (w.y - position.y) / u + static_cast<float>(screenHeight) / 2,
            w.z - position.z};
}

Ray Camera::screenPointToRay(Vec2 s) const {
    Ray r;
    r.origin = screenToWorld({s.x, s.y, nearClip});
    // The projection is orthographic, so all rays are parallel and only the origin depends on the
    // pixel.
    r.direction = {0, 0, 1};
    return r;
}

Engine::Engine(std::string dataDir) : files(std::move(dataDir)) {}

void Engine::openUrl(const std::string& url) { Log::write("open url: " + url); }

// Appending to live during a run could move the very function being executed, so the new callback
// goes to added. Ids start at 1, which leaves 0 to mark a removed one.
int Engine::addUpdate(std::function<void()> fn) {
    (updates_.running ? updates_.added : updates_.live).push_back({nextId_, std::move(fn)});
    return nextId_++;
}

int Engine::addGui(std::function<void()> fn) {
    (guis_.running ? guis_.added : guis_.live).push_back({nextId_, std::move(fn)});
    return nextId_++;
}

int Engine::addPause(std::function<void(bool)> fn) {
    pauses_.push_back({nextId_, std::move(fn)});
    return nextId_++;
}

void Engine::setPaused(bool paused) {
    if (paused == paused_) return;
    paused_ = paused;
    // A callback may add or remove pause callbacks while this loop runs. One removed meanwhile is
    // still called this time, and one added waits for the next change.
    auto copy = pauses_;
    for (auto& c : copy) c.fn(paused);
}

void Engine::removeCallback(int id) {
    auto drop = [id](CallbackList& l) {
        auto match = [id](const Callback& c) { return c.id == id; };
        l.added.erase(std::remove_if(l.added.begin(), l.added.end(), match), l.added.end());
        if (!l.running) {
            l.live.erase(std::remove_if(l.live.begin(), l.live.end(), match), l.live.end());
            return;
        }
        // The one running may be this one: it stays in place until the run ends.
        for (auto& c : l.live)
            if (match(c)) {
                c.id = 0;
                l.removed = true;
            }
    };
    drop(updates_);
    pauses_.erase(std::remove_if(pauses_.begin(), pauses_.end(), [id](const PauseCallback& c) { return c.id == id; }), pauses_.end());
    drop(guis_);
}

void Engine::CallbackList::run() {
    ++running;
    // By index: a nested run may append to `live` when it ends.
    for (size_t i = 0, n = live.size(); i < n; ++i)
        if (live[i].id != 0) live[i].fn();
    // Only the outermost run sweeps and appends; until then live keeps its size and order, which
    // the loops still under way depend on.
    if (--running) return;
    if (removed) {
        live.erase(std::remove_if(live.begin(), live.end(), [](const Callback& c) { return c.id == 0; }), live.end());
        removed = false;
    }
    for (auto& c : added) live.push_back(std::move(c));
    added.clear();
}

void Engine::runFrameCallbacks() { updates_.run(); }

void Engine::runGuiCallbacks() {
    // Looked at once, before the run: a callback that sets screenTaken does not stop those after
    // it in the same pass.
    if (screenTaken) return;
    guis_.run();
}

} // namespace plat
