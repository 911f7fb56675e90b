/*
 * Finds resources, maps between screen pixels and world units, and runs the registered callbacks.
 * Update, GUI and pause callbacks draw their numbers from one counter, so removeCallback needs
 * only the number to search all three lists. Each pass walks a copy of its list, which lets a
 * callback add or remove others; the change shows from the next pass. The lists have no lock.
 */
#include "platform/engine.h"

#include <algorithm>
#include <filesystem>

#include "platform/log.h"

namespace plat {

std::string Resources::defaultRoot() {
    namespace fs = std::filesystem;
    // Searched once, on the first call; later calls reuse the result, even an empty one.
    static const std::string found = [] {
        std::error_code ec;
        fs::path exe = fs::read_symlink("/proc/self/exe", ec);
        if (ec) return std::string();
        fs::path dir = exe.parent_path();
        // Tries the program's own folder and up to three above it: /opt/app/bin fails, then
        // /opt/app/share/solitaire/resources matches.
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
    // Keeps lookups from climbing out of the root; a name like "a..b" is refused too.
    if (path.find("..") != std::string::npos) return std::nullopt;
    if (auto t = Files::readText(root_ + "/" + path)) return t;
    return Files::readText(root_ + "/" + path + ".txt");
}

std::optional<TextureInfo> Resources::texture(const std::string& name) const {
    auto it = textures_.find(name);
    if (it == textures_.end()) return std::nullopt;
    return it->second;
}

std::vector<std::string> Resources::texturesIn(const std::string& folder) const {
    std::vector<std::string> out;
    // The trailing slash keeps "Textures/Cards" from matching "Textures/CardsOld/x"; deeper
    // subfolders still match.
    std::string prefix = folder + "/";
    for (auto& [k, v] : textures_)
        if (k.rfind(prefix, 0) == 0) out.push_back(k);
    return out;
}

Vec3 Camera::screenToWorld(Vec3 s) const {
    // With the default camera a pixel is 720 / 1920 = 0.375 units, so pixel (0, 0) maps to x
    // -202.5, y -360.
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
    r.direction = {0, 0, 1};
    return r;
}

Engine::Engine(std::string dataDir) : files(std::move(dataDir)) {}

void Engine::openUrl(const std::string& url) { Log::write("open url: " + url); }

int Engine::addUpdate(std::function<void()> fn) {
    updates_.push_back({nextId_, std::move(fn)});
    return nextId_++;
}

int Engine::addGui(std::function<void()> fn) {
    guis_.push_back({nextId_, std::move(fn)});
    return nextId_++;
}

int Engine::addPause(std::function<void(bool)> fn) {
    pauses_.push_back({nextId_, std::move(fn)});
    return nextId_++;
}

void Engine::setPaused(bool paused) {
    if (paused == paused_) return;
    // Set before the handlers run, so paused() already gives them the new state.
    paused_ = paused;
    auto copy = pauses_;
    for (auto& c : copy) c.fn(paused);
}

void Engine::removeCallback(int id) {
    auto drop = [id](std::vector<Callback>& v) {
        v.erase(std::remove_if(v.begin(), v.end(), [id](const Callback& c) { return c.id == id; }), v.end());
    };
    drop(updates_);
    pauses_.erase(std::remove_if(pauses_.begin(), pauses_.end(), [id](const PauseCallback& c) { return c.id == id; }), pauses_.end());
    drop(guis_);
}

void Engine::runFrameCallbacks() {
    // A callback removed during this pass is still called in it, so what it captures must outlive
    // the pass.
    auto copy = updates_;
    for (auto& c : copy) c.fn();
}

void Engine::runGuiCallbacks() {
    if (screenTaken) return;
    auto copy = guis_;
    for (auto& c : copy) c.fn();
}

} // namespace plat
