/*
 * Plays the part of an ad service inside the engine: it counts a video down on timers, draws both
 * overlays in the scene and keeps daily counters on disk. The constructor reads the setup, then
 * the stored counters, and registers a per-frame redraw; nothing can be shown until init() gets a
 * key listed in the setup. The show, close and complete calls follow one path: take the mutex,
 * change the state, collect the callbacks, release the mutex, redraw, and hand the callbacks to a
 * timer. The redraw takes the same non-recursive mutex, so it has to come after the release. The
 * countdown runs beside this as a chain of one-second ticks, and a generation number tells a
 * current tick from a stale one.
 */
#include "platform/local/local_ad_network.h"

#include <algorithm>
#include <cstdio>
#include <filesystem>
#include <mutex>

#include "platform/datetime.h"
#include "platform/files.h"
#include "platform/json.h"
#include "platform/log.h"

namespace plat::local {

namespace {

// Gives a zero-padded key such as "2026-03-07". Keys are compared for equality only, so a clock
// set back to an earlier date starts a new day as well.
std::string dayOf(int64_t ticks) {
    CivilTime c = civilFromTicks(ticks);
    char buf[16];
    std::snprintf(buf, sizeof buf, "%04d-%02d-%02d", c.year, c.month, c.day);
    return buf;
}

// The pointer leads into `doc` and lasts no longer than it does. A key that is present with a null
// value gives a pointer to that null, so parseSetup reports it as the wrong type instead of
// treating it as absent.
const Json* member(const Json& doc, const char* key) {
    auto it = doc.find(key);
    return it == doc.end() ? nullptr : &*it;
}

} // namespace

LocalAdNetwork::Setup LocalAdNetwork::defaultSetup(const std::string& appKey) {
    Setup s;
    s.appKeys = {appKey};
    // Columns are name, reward name, reward amount and daily cap: "Daily_Reward_Double" pays 10
    // Gems and can start 3 times a day.
    s.placements = {
        {"Add_Gems", "Gems", 10, 10},
        {"Daily_Reward_Double", "Gems", 10, 3},
        {"Refill_Hints", "Hints", 5, 5},
        {"Refill_Undos", "Undos", 5, 5},
        {"Refill_Undos_Challenge", "Undos", 3, 5},
        {"Add_Life", "Life", 1, 5},
        {"Skip_Challenge", "Skip", 1, 3},
        {"Free_Spin", "Spins", 1, 3},
        {"Double_Gems_Daily", "Double", 1, 5},
        {"Double_Gems_Twenty_One", "Double", 1, 5},
    };
    s.offers = {{"Play three games of another title", 5}, {"Try a puzzle for two minutes", 10}, {"Answer a short survey", 20}};
    return s;
}

// Writes the same keys that parseSetup reads, so a field added to one has to be added to the
// other.
std::string LocalAdNetwork::setupText(const Setup& s) {
    Json placements = Json::array();
    for (auto& p : s.placements)
        placements.push_back({{"name", p.name}, {"reward_name", p.rewardName}, {"reward_amount", p.rewardAmount}, {"daily_cap", p.dailyCap}});
    Json offers = Json::array();
    for (auto& o : s.offers) offers.push_back({{"title", o.title}, {"credits", o.credits}});
    Json doc{{"app_keys", s.appKeys},
             {"video_seconds", s.videoSeconds},
             {"videos_available", s.videosAvailable},
             {"offerwall_available", s.offerwallAvailable},
             {"placements", placements},
             {"offers", offers}};
    return doc.dump(2) + "\n";
}

// Starts from a copy of the defaults and replaces it key by key. An absent key keeps its default
// silently; a key of the wrong type keeps it and reports a reason. The two lists differ: bad
// entries are dropped and whatever remains replaces the default list.
LocalAdNetwork::Setup LocalAdNetwork::parseSetup(const std::string& text, const Setup& defaults, std::string* error) {
    Setup s = defaults;
    // Keeps the first reason and drops later ones, which relies on the caller passing in an empty
    // string. A null `error` is allowed.
    auto fail = [&](const std::string& why) {
        if (error && error->empty()) *error = why;
    };
    auto parsed = parseJson(text);
    if (!parsed.value || !parsed.value->is_object()) {
        fail(parsed.value ? "not a JSON object" : parsed.error);
        return s;
    }
    const Json& doc = *parsed.value;
    if (auto* keys = member(doc, "app_keys")) {
        // One entry that is not a text rejects the whole list and leaves the default keys. An
        // empty list passes this test, and init() then refuses every key.
        if (keys->is_array() && std::all_of(keys->begin(), keys->end(), [](const Json& k) { return k.is_string(); })) {
            s.appKeys.clear();
            for (auto& k : *keys) s.appKeys.push_back(k.get<std::string>());
        } else {
            fail("app_keys: a list of texts expected");
        }
    }
    if (auto* v = member(doc, "video_seconds")) {
        // The range is tested on the 64-bit value before it is narrowed to int. A number written
        // as 5.0 is not an integer here and is refused.
        if (v->is_number_integer() && v->get<int64_t>() >= 1 && v->get<int64_t>() <= 120) s.videoSeconds = v->get<int>();
        else fail("video_seconds: 1 to 120 expected");
    }
    // Each key is paired with the address of the field it fills, so both switches share one check.
    for (auto [key, field] : {std::pair{"videos_available", &s.videosAvailable}, std::pair{"offerwall_available", &s.offerwallAvailable}}) {
        if (auto* v = member(doc, key)) {
            if (v->is_boolean()) *field = v->get<bool>();
            else fail(std::string(key) + ": true or false expected");
        }
    }
    // Returns false only for a value that is present and unusable. An absent one returns true and
    // leaves `out` alone: without "reward_amount" a placement keeps its 1, while a "daily_cap" of
    // -1 fails the entry.
    auto whole = [](const Json& o, const char* key, int lo, int hi, int& out) {
        auto* v = member(o, key);
        if (!v) return true;
        if (!v->is_number_integer() || v->get<int64_t>() < lo || v->get<int64_t>() > hi) return false;
        out = v->get<int>();
        return true;
    };
    if (auto* list = member(doc, "placements")) {
        if (!list->is_array()) {
            fail("placements: a list expected");
        } else {
            std::vector<Placement> ps;
            for (auto& o : *list) {
                Placement p;
                auto* name = o.is_object() ? member(o, "name") : nullptr;
                auto* reward = o.is_object() ? member(o, "reward_name") : nullptr;
                // `name` stays null when the entry is no object, so the test stops before whole()
                // looks inside it. A missing reward name is accepted and stays "Reward"; an empty
                // placement name is not accepted.
                if (!name || !name->is_string() || name->get<std::string>().empty() || (reward && !reward->is_string()) ||
                    !whole(o, "reward_amount", 0, 1000000, p.rewardAmount) || !whole(o, "daily_cap", 0, 1000000, p.dailyCap)) {
                    fail("placements: an entry is not {name, reward_name, reward_amount, daily_cap}");
                    continue;
                }
                p.name = name->get<std::string>();
                if (reward) p.rewardName = reward->get<std::string>();
                ps.push_back(std::move(p));
            }
            // Replaces the defaults even when no entry survived: a list holding just {} leaves no
            // placements at all, and showRewardedVideo then fails for every name.
            s.placements = std::move(ps);
        }
    }
    if (auto* list = member(doc, "offers")) {
        if (!list->is_array()) {
            fail("offers: a list expected");
        } else {
            std::vector<Offer> os;
            for (auto& o : *list) {
                Offer offer;
                auto* title = o.is_object() ? member(o, "title") : nullptr;
                // whole() accepts a missing value, so the last test is what makes "credits"
                // mandatory. The title may be empty, but it has to be a text.
                if (!title || !title->is_string() || !whole(o, "credits", 1, 1000000, offer.credits) || !member(o, "credits")) {
                    fail("offers: an entry is not {title, credits}");
                    continue;
                }
                offer.title = title->get<std::string>();
                os.push_back(std::move(offer));
            }
            s.offers = std::move(os);
        }
    }
    return s;
}

// Held by shared_ptr so that a countdown timer can keep a weak reference and find out whether the
// network still exists. `setup` is filled in by the constructor and only read afterwards, which is
// why pointers and indexes into its lists stay valid.
struct LocalAdNetwork::Impl : std::enable_shared_from_this<Impl> {
    Engine& engine;
    std::string cloudDir;
    Setup setup;
    int updateId = 0;

    // Guards the state below it. The small helpers, such as capped() and videoAvailable(), expect
    // the caller to hold it already; update() and tick() take it themselves and would deadlock if
    // called with it held.
    mutable std::mutex mu;
    AdCallbacks callbacks;
    bool clientSideCredits = false;
    bool initialised = false;
    bool videoUnit = false, offerwallUnit = false;
    bool paused = false;
    // The video on screen: its placement, seconds left, whether it ran out.
    bool playing = false;
    // True together with `playing` means the reward is earned and the overlay is waiting to be
    // closed.
    bool finished = false;
    int secondsLeft = 0;
    // Number of the current countdown, raised at each start and each close. If the first video (1)
    // is closed (2) and another starts (3), a tick still pending from the first carries 1 and does
    // nothing.
    int generation = 0;
    Placement current;
    bool offerwallShown = false;
    bool tookScreen = false;
    // Today's impressions per placement, offers completed today, credits delivered ever.
    std::string day;
    // Counts videos started, not videos watched to the end.
    std::map<std::string, int> shown;
    // Positions in `setup.offers`, also in the state file, so reordering the offers in the setup
    // changes which ones show as done that day.
    std::vector<size_t> completedOffers;
    int64_t totalCredits = 0;

    // Null until the overlay concerned is first shown, then kept for later shows. These pointers
    // do not own the objects; the destructor removes them through `root`.
    SceneObject *root = nullptr, *video = nullptr, *caption = nullptr, *countdown = nullptr, *bar = nullptr, *status = nullptr, *closeLabel = nullptr;
    SceneObject *wall = nullptr, *wallStatus = nullptr;
    std::vector<SceneObject*> offerButtons;

    Impl(Engine& e, std::string dir) : engine(e), cloudDir(std::move(dir)) {}

    std::string file(const char* name) const { return (std::filesystem::path(cloudDir) / name).string(); }

    // Callbacks leave from a timer, in the order given.
    void deliver(std::vector<std::function<void()>> calls) {
        // The closure holds copies of the callbacks and nothing of Impl. They run later without
        // the mutex, so a callback may call back into the network.
        engine.timers().runAfter(0, [calls = std::move(calls)] {
            for (auto& c : calls)
                if (c) c();
        });
    }

    // Under the lock: today's counters, started afresh on a new day.
    void rollDay() {
        // No timer waits for midnight: the change of day is noticed when a caller next asks.
        // Methods that read the counters therefore call this first. `totalCredits` is left alone,
        // as it spans all days.
        std::string today = dayOf(engine.clock().nowTicks());
        if (today == day) return;
        day = today;
        shown.clear();
        completedOffers.clear();
    }

    // Runs in the constructor before the frame update is registered, so it takes no lock. Each key
    // is read on its own, and an unusable one leaves its field as it was. Counters from an earlier
    // day are loaded too and are cleared by the first rollDay().
    void loadState() {
        auto parsed = readOwnJsonObject(file(kStateFile), "ads: the network's state, starting afresh", {1u << 20, 64});
        if (!parsed) return;
        const Json& doc = *parsed;
        if (auto* d = member(doc, "day"); d && d->is_string()) day = d->get<std::string>();
        // Counts are limited to 1 << 30 so that they fit an int with room for further increments:
        // 5000000000 is loaded as 1073741824. Negative or fractional counts are skipped.
        if (auto* s = member(doc, "shown"); s && s->is_object())
            for (auto& [k, v] : s->items())
                if (v.is_number_integer() && v.get<int64_t>() >= 0) shown[k] = static_cast<int>(std::min<int64_t>(v.get<int64_t>(), 1 << 30));
        // Negative positions are not unsigned and are skipped. One beyond the end of the offers
        // list is kept but matches no button.
        if (auto* c = member(doc, "completed_offers"); c && c->is_array())
            for (auto& v : *c)
                if (v.is_number_unsigned()) completedOffers.push_back(v.get<size_t>());
        if (auto* t = member(doc, "total_credits"); t && t->is_number_integer() && t->get<int64_t>() >= 0) totalCredits = t->get<int64_t>();
    }

    // Under the lock.
    void saveState() const {
        // Made an object explicitly so that a day without videos is written as {} and not as null.
        // A failed write is only logged; the counters in memory carry on.
        Json s = Json::object();
        for (auto& [k, v] : shown) s[k] = v;
        Json doc{{"day", day}, {"shown", s}, {"completed_offers", completedOffers}, {"total_credits", totalCredits}};
        if (!Files::writeAtomic(file(kStateFile), doc.dump(2) + "\n")) Log::write("ads: cannot write the network's state file");
    }

    // When two placements share a name, the first one wins.
    const Placement* placement(const std::string& name) const {
        for (auto& p : setup.placements)
            if (p.name == name) return &p;
        return nullptr;
    }

    // An unknown name counts as not capped, which lets showRewardedVideo report it as unknown.
    // With a cap of 3 the count stands at 0, 1 and 2 before the three permitted starts; at 3 the
    // next is refused.
    bool capped(const std::string& name) const {
        const Placement* p = placement(name);
        if (!p || p->dailyCap <= 0) return false;
        auto it = shown.find(name);
        return it != shown.end() && it->second >= p->dailyCap;
    }

    // Either overlay on screen makes both kinds of ad unavailable. Caps are not looked at, so a
    // video can be available while a given placement is capped.
    bool videoAvailable() const { return initialised && videoUnit && setup.videosAvailable && !playing && !offerwallShown; }
    bool wallAvailable() const { return initialised && offerwallUnit && setup.offerwallAvailable && !playing && !offerwallShown; }

    // One step of the countdown. A five-second video is set to 5, and the fifth tick brings it to
    // 0, marks it finished and sends the reward. While paused the chain goes on without counting,
    // so the remaining time is kept. The callbacks are copied under the lock and called after it
    // is released.
    void tick(int gen) {
        std::vector<std::function<void()>> calls;
        {
            std::lock_guard<std::mutex> lock(mu);
            if (!playing || finished || gen != generation) return;
            if (!paused) --secondsLeft;
            if (secondsLeft > 0) {
                schedule(gen);
                return;
            }
            finished = true;
            AdPlacement info{current.name, current.rewardName, current.rewardAmount};
            calls.push_back([cb = callbacks.rewardedVideoEnded] { if (cb) cb(); });
            calls.push_back([cb = callbacks.rewardedVideoRewarded, info] { if (cb) cb(info); });
        }
        for (auto& c : calls) c(); // already on the timer
    }

    // The weak reference lets a pending tick outlive the network: once Impl is gone the lock()
    // fails and the chain ends. Both callers hold the mutex here, so the tick has to run later and
    // not inside runAfter.
    void schedule(int gen) {
        std::weak_ptr<Impl> weak = weak_from_this();
        engine.timers().runAfter(1000, [weak, gen] {
            if (auto self = weak.lock()) self->tick(gen);
        });
    }

    // Main thread: the overlays follow the state.
    void update() {
        std::lock_guard<std::mutex> lock(mu);
        bool taken = playing || offerwallShown;
        // Written only when the value changes, so a flag set elsewhere is not overwritten on every
        // frame. `tookScreen` also tells the destructor whether there is something to give back.
        if (taken != tookScreen) engine.screenTaken = tookScreen = taken;
        if (video) {
            video->active = playing;
            if (playing) {
                countdown->text->text = finished ? "\u2713" : std::to_string(secondsLeft);
                caption->text->text = finished ? "Video complete" : "Your video is playing";
                float total = static_cast<float>(std::max(1, setup.videoSeconds));
                float done = finished ? 1.0f : (total - static_cast<float>(secondsLeft)) / total;
                // The bar is placed by its centre, so it moves by half its width to keep the left
                // edge at -400. With 2 of 5 seconds left, `done` is 0.6, the width 480 and the
                // centre -160.
                bar->size.x = 800 * done;
                bar->position.x = -400 + bar->size.x / 2;
                status->text->text = finished ? "Reward earned: " + std::to_string(current.rewardAmount) + " " + current.rewardName
                                              : "Watch to the end to earn " + std::to_string(current.rewardAmount) + " " + current.rewardName;
                closeLabel->text->text = finished ? "CLOSE" : "CLOSE (NO REWARD)";
            }
        }
        if (wall) {
            wall->active = offerwallShown;
            // Button i belongs to offer i, because buildWall creates them in list order. Text and
            // state are set anew on each pass, so a done offer can be tapped again once rollDay()
            // has cleared the list.
            for (size_t i = 0; i < offerButtons.size(); ++i) {
                bool done = std::find(completedOffers.begin(), completedOffers.end(), i) != completedOffers.end();
                offerButtons[i]->button->interactable = !done;
                offerButtons[i]->find("Text")->text->text =
                    setup.offers[i].title + (done ? "  (done)" : "  +" + std::to_string(setup.offers[i].credits) + " gems");
            }
        }
    }

    SceneObject* make(SceneObject* parent, const std::string& name, Vec3 pos, Vec2 size) {
        auto o = engine.scene.create(name, parent, Layer::UI);
        o->position = pos;
        o->size = size;
        return o.get();
    }
    SceneObject* label(SceneObject* parent, const std::string& name, Vec3 pos, Vec2 size, float font, Color c, const std::string& s = "") {
        auto o = make(parent, name, pos, size);
        o->text = Text{s, font, c};
        return o;
    }
    // The child has to be called "Text": update() and buildVideo find the label by that name to
    // change it. Its font is 34% of the button's height, about 44 for a height of 130.
    SceneObject* button(SceneObject* parent, const std::string& name, const std::string& s, Vec3 pos, Vec2 size, Color c,
                        std::function<void()> fn) {
        auto b = make(parent, name, pos, size);
        b->image = Image{"", c};
        b->button = Button{true, std::move(fn)};
        label(b, "Text", {0, 0, 0}, {size.x - 20, size.y}, size.y * 0.34f, {1, 1, 1, 1}, s);
        return b;
    }

    // Shared by both overlays, so whichever is shown first creates it and the other finds it
    // there.
    void buildRoot() {
        if (root) return;
        auto r = engine.scene.create("AdCanvas", nullptr, Layer::UI);
        r->size = {0, 0};
        r->sortOrder = 100000; // over every other interface
        root = r.get();
    }

    // Called under the lock at the first show; later shows reuse the same objects. The overlay
    // starts inactive and update() switches it on. The buttons keep a plain pointer to the owner,
    // whose destructor destroys the root they hang from.
    void buildVideo(LocalAdNetwork* owner) {
        buildRoot();
        if (video) return;
        video = make(root, "AdVideoOverlay", {0, 0, 0}, {1080, 1920});
        video->image = Image{"", {0.01f, 0.01f, 0.03f, 0.96f}};
        video->active = false;
        video->modal = true;
        label(video, "Title", {0, 560, 0}, {1000, 90}, 60, {1, 0.85f, 0.3f, 1}, "REWARDED VIDEO");
        auto screen = make(video, "Screen", {0, 150, 0}, {900, 560});
        screen->image = Image{"", {0.12f, 0.2f, 0.38f, 1}};
        caption = label(screen, "Caption", {0, 200, 0}, {860, 60}, 40, {0.85f, 0.9f, 1, 1});
        countdown = label(screen, "Countdown", {0, 0, 0}, {400, 260}, 220, {1, 1, 1, 1});
        auto track = make(video, "Track", {0, -190, 0}, {800, 28});
        track->image = Image{"", {1, 1, 1, 0.18f}};
        // Starts with no width at the left end of the 800-wide track; update() makes it grow.
        bar = make(track, "Bar", {-400, 0, 0}, {0, 28});
        bar->image = Image{"", {1, 0.75f, 0.2f, 1}};
        status = label(video, "Status", {0, -280, 0}, {1000, 70}, 42, {1, 1, 1, 1});
        button(video, "LearnMore", "LEARN MORE", {0, -430, 0}, {460, 110}, {0.25f, 0.45f, 0.85f, 1}, [owner] { owner->clickVideo(); });
        auto close = button(video, "Close", "CLOSE", {0, -600, 0}, {620, 130}, {0.6f, 0.2f, 0.2f, 1}, [owner] { owner->closeVideo(); });
        closeLabel = close->find("Text");
        // Esc is the close button: before the end, no reward.
        video->dialogKeys = buttonKeys(close);
    }

    // Built once, like the video overlay; the offers do not change after construction, so the
    // buttons never need rebuilding.
    void buildWall(LocalAdNetwork* owner) {
        buildRoot();
        if (wall) return;
        wall = make(root, "AdOfferwallOverlay", {0, 0, 0}, {1080, 1920});
        wall->image = Image{"", {0.03f, 0.05f, 0.1f, 1}};
        wall->active = false;
        label(wall, "Title", {0, 700, 0}, {1000, 90}, 64, {1, 0.85f, 0.3f, 1}, "OFFERWALL");
        wallStatus = label(wall, "Subtitle", {0, 600, 0}, {1000, 60}, 36, {0.85f, 0.9f, 1, 1}, "Complete an offer to earn gems");
        // Buttons are 140 high and 170 apart, which leaves a gap of 30: three offers sit at 400,
        // 230 and 60. Their labels start empty because update() writes them.
        float y = 400;
        for (size_t i = 0; i < setup.offers.size(); ++i, y -= 170)
            offerButtons.push_back(button(wall, "Offer" + std::to_string(i + 1), "", {0, y, 0}, {960, 140}, {0.16f, 0.5f, 0.3f, 1},
                                          [owner, i] { owner->completeOffer(i); }));
        wall->dialogKeys = buttonKeys(
            button(wall, "Close", "CLOSE", {0, -700, 0}, {500, 130}, {0.6f, 0.2f, 0.2f, 1}, [owner] { owner->closeOfferwall(); }));
    }
};

LocalAdNetwork::LocalAdNetwork(Engine& engine, std::string cloudDir, const std::string& defaultAppKey)
    : impl_(std::make_shared<Impl>(engine, std::move(cloudDir))) {
    Setup defaults = defaultSetup(defaultAppKey);
    std::string path = impl_->file(kSetupFile);
    if (auto text = Files::readText(path, 1u << 20)) {
        std::string error;
        // A faulty setup is reported and used as far as it could be read; the file itself is left
        // as it is, so the operator can correct it.
        impl_->setup = parseSetup(*text, defaults, &error);
        if (!error.empty()) Log::write("ads: " + std::string(kSetupFile) + ": " + error);
    } else {
        impl_->setup = defaults;
        Files::ensurePrivateDir(impl_->cloudDir);
        if (!Files::writeAtomic(path, setupText(defaults))) Log::write("ads: cannot write " + path);
    }
    impl_->loadState();
    // Registered last, when setup and state are complete. The plain pointer is enough because the
    // destructor removes the registration before it lets go of Impl.
    impl_->updateId = engine.addUpdate([impl = impl_.get()] { impl->update(); });
}

// The frame update goes first, so that it cannot run on overlays that are about to be destroyed.
// The screen is given back only if this network had taken it.
LocalAdNetwork::~LocalAdNetwork() {
    impl_->engine.removeCallback(impl_->updateId);
    if (impl_->tookScreen) impl_->engine.screenTaken = false;
    if (impl_->root) impl_->engine.scene.destroy(impl_->root);
}

const LocalAdNetwork::Setup& LocalAdNetwork::setup() const { return impl_->setup; }
SceneObject* LocalAdNetwork::videoOverlay() const { return impl_->video; }
SceneObject* LocalAdNetwork::offerwallOverlay() const { return impl_->wall; }

// Applies to events queued from now on; those already queued carry copies of the earlier
// callbacks. Set them before init(), or its availability reports go to empty functions.
void LocalAdNetwork::setCallbacks(AdCallbacks callbacks) {
    std::lock_guard<std::mutex> lock(impl_->mu);
    impl_->callbacks = std::move(callbacks);
}

// Decides in completeOffer whether credits are added up and reported to the game or merely noted
// in the log.
void LocalAdNetwork::setClientSideCredits(bool on) {
    std::lock_guard<std::mutex> lock(impl_->mu);
    impl_->clientSideCredits = on;
}

// A key that is not served returns without any callback and leaves an earlier successful init in
// force. A served key replaces both unit flags, and both availabilities are reported even when
// false: with RewardedVideo alone in `units`, the offerwall reports false.
void LocalAdNetwork::init(const std::string& appKey, const std::vector<AdUnit>& units) {
    auto& d = *impl_;
    std::vector<std::function<void()>> calls;
    {
        std::lock_guard<std::mutex> lock(d.mu);
        if (std::find(d.setup.appKeys.begin(), d.setup.appKeys.end(), appKey) == d.setup.appKeys.end()) {
            Log::write("ads: the application key is not one the network serves; nothing will be shown");
            return;
        }
        d.initialised = true;
        d.videoUnit = std::find(units.begin(), units.end(), AdUnit::RewardedVideo) != units.end();
        d.offerwallUnit = std::find(units.begin(), units.end(), AdUnit::Offerwall) != units.end();
        bool video = d.videoAvailable(), wall = d.wallAvailable();
        calls.push_back([cb = d.callbacks.rewardedVideoAvailabilityChanged, video] { if (cb) cb(video); });
        calls.push_back([cb = d.callbacks.offerwallAvailable, wall] { if (cb) cb(wall); });
    }
    d.deliver(std::move(calls));
}

bool LocalAdNetwork::isRewardedVideoAvailable() const {
    std::lock_guard<std::mutex> lock(impl_->mu);
    return impl_->videoAvailable();
}

bool LocalAdNetwork::isPlacementCapped(const std::string& placement) const {
    std::lock_guard<std::mutex> lock(impl_->mu);
    // Without this, a cap reached yesterday would still block the placement today.
    impl_->rollDay();
    return impl_->capped(placement);
}

int LocalAdNetwork::shownToday(const std::string& placement) const {
    std::lock_guard<std::mutex> lock(impl_->mu);
    impl_->rollDay();
    auto it = impl_->shown.find(placement);
    return it == impl_->shown.end() ? 0 : it->second;
}

void LocalAdNetwork::showRewardedVideo(const std::string& name) {
    auto& d = *impl_;
    std::vector<std::function<void()>> calls;
    {
        std::lock_guard<std::mutex> lock(d.mu);
        d.rollDay();
        const Placement* p = d.placement(name);
        std::optional<AdError> error;
        // The order decides which error is reported. videoAvailable() is also false when the
        // network is not initialised or is busy, so those two are tested before it; what is left
        // for "no video" is a missing unit or a setup with nothing to show.
        if (!d.initialised) error = AdError{AdErrorNotInitialised, "the network is not initialised"};
        else if (d.playing || d.offerwallShown) error = AdError{AdErrorBusy, "another ad is showing"};
        else if (!d.videoAvailable()) error = AdError{AdErrorNoFill, "no video to show"};
        else if (!p) error = AdError{AdErrorUnknownPlacement, "no placement " + name};
        else if (d.capped(name)) error = AdError{AdErrorCapped, "placement " + name + " is capped"};
        if (error) {
            calls.push_back([cb = d.callbacks.rewardedVideoShowFailed, e = *error] { if (cb) cb(e); });
        } else {
            d.buildVideo(this);
            d.playing = true;
            d.finished = false;
            d.current = *p;
            d.secondsLeft = std::max(1, d.setup.videoSeconds);
            // Raised before the first tick is scheduled, so that tick carries the number of this
            // video.
            ++d.generation;
            // Counted and saved at the start, so a video closed early still uses up one of the
            // day's showings, and a restart does not give it back.
            ++d.shown[name];
            d.saveState();
            d.schedule(d.generation);
            calls.push_back([cb = d.callbacks.rewardedVideoAvailabilityChanged] { if (cb) cb(false); });
            calls.push_back([cb = d.callbacks.rewardedVideoOpened] { if (cb) cb(); });
            calls.push_back([cb = d.callbacks.rewardedVideoStarted] { if (cb) cb(); });
        }
    }
    d.update();
    d.deliver(std::move(calls));
}

// The reward was sent by tick() when the countdown ended, so closing reports just the close and
// the new availability. A second press finds nothing playing and sends nothing.
void LocalAdNetwork::closeVideo() {
    auto& d = *impl_;
    std::vector<std::function<void()>> calls;
    {
        std::lock_guard<std::mutex> lock(d.mu);
        if (!d.playing) return;
        if (!d.finished) Log::write("ads: video closed before its end; no reward");
        // Has to be cleared before availability is worked out, since videoAvailable() is false
        // while a video plays.
        d.playing = false;
        ++d.generation; // a tick still on its way finds nothing to do
        bool video = d.videoAvailable();
        calls.push_back([cb = d.callbacks.rewardedVideoClosed] { if (cb) cb(); });
        calls.push_back([cb = d.callbacks.rewardedVideoAvailabilityChanged, video] { if (cb) cb(video); });
    }
    d.update();
    d.deliver(std::move(calls));
}

// Reports the placement and changes no state: the countdown goes on and nothing needs redrawing.
void LocalAdNetwork::clickVideo() {
    auto& d = *impl_;
    std::vector<std::function<void()>> calls;
    {
        std::lock_guard<std::mutex> lock(d.mu);
        if (!d.playing) return;
        AdPlacement info{d.current.name, d.current.rewardName, d.current.rewardAmount};
        calls.push_back([cb = d.callbacks.rewardedVideoClicked, info] { if (cb) cb(info); });
    }
    d.deliver(std::move(calls));
}

bool LocalAdNetwork::videoPlaying() const {
    std::lock_guard<std::mutex> lock(impl_->mu);
    return impl_->playing;
}

int LocalAdNetwork::secondsLeft() const {
    std::lock_guard<std::mutex> lock(impl_->mu);
    // After an early close the field still holds the seconds that were left, hence the test.
    return impl_->playing ? impl_->secondsLeft : 0;
}

bool LocalAdNetwork::isOfferwallAvailable() const {
    std::lock_guard<std::mutex> lock(impl_->mu);
    return impl_->wallAvailable();
}

void LocalAdNetwork::showOfferwall() {
    auto& d = *impl_;
    std::vector<std::function<void()>> calls;
    {
        std::lock_guard<std::mutex> lock(d.mu);
        // Clears yesterday's completed offers before the list is drawn.
        d.rollDay();
        if (!d.wallAvailable()) {
            // Once initialised, every refusal is reported as no fill, including the case where a
            // video or the offerwall itself is already on screen.
            AdError e{d.initialised ? AdErrorNoFill : AdErrorNotInitialised, "the offerwall cannot be shown"};
            calls.push_back([cb = d.callbacks.offerwallShowFailed, e] { if (cb) cb(e); });
        } else {
            d.buildWall(this);
            d.offerwallShown = true;
            calls.push_back([cb = d.callbacks.offerwallOpened] { if (cb) cb(); });
        }
    }
    d.update();
    d.deliver(std::move(calls));
}

// An offer counts once a day: a repeated tap, an index past the list or a closed offerwall returns
// without a callback.
void LocalAdNetwork::completeOffer(size_t index) {
    auto& d = *impl_;
    std::vector<std::function<void()>> calls;
    {
        std::lock_guard<std::mutex> lock(d.mu);
        d.rollDay();
        if (!d.offerwallShown || index >= d.setup.offers.size() ||
            std::find(d.completedOffers.begin(), d.completedOffers.end(), index) != d.completedOffers.end())
            return;
        // Recorded whichever side pays the credits, so the offer shows as done in both cases.
        d.completedOffers.push_back(index);
        int credits = d.setup.offers[index].credits;
        if (d.clientSideCredits) {
            // Added before the report, so the total includes this offer: with 100 delivered
            // earlier, an offer of 10 reports credits "10" and totalCredits "110".
            d.totalCredits += credits;
            std::map<std::string, std::string> info{{"credits", std::to_string(credits)}, {"totalCredits", std::to_string(d.totalCredits)}};
            calls.push_back([cb = d.callbacks.offerwallCredited, info] { if (cb) cb(info); });
        } else {
            Log::write("ads: offer completed; its credits go to the operator's server");
        }
        d.saveState();
    }
    d.update();
    d.deliver(std::move(calls));
}

void LocalAdNetwork::closeOfferwall() {
    auto& d = *impl_;
    std::vector<std::function<void()>> calls;
    {
        std::lock_guard<std::mutex> lock(d.mu);
        if (!d.offerwallShown) return;
        d.offerwallShown = false;
        calls.push_back([cb = d.callbacks.offerwallClosed] { if (cb) cb(); });
    }
    d.update();
    d.deliver(std::move(calls));
}

// Sets a flag and leaves the timers running; tick() reads it each second and holds the countdown
// where it is until the flag is cleared.
void LocalAdNetwork::onPause(bool paused) {
    std::lock_guard<std::mutex> lock(impl_->mu);
    impl_->paused = paused;
}

} // namespace plat::local
