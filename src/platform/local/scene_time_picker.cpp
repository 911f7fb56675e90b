/*
 * Builds a hidden panel once and reuses it: show() splits the given moment into a day, an hour and
 * a minute, the buttons change the last two, and refresh() rewrites the labels. Set and Cancel
 * both hide the panel and then call the matching callback, while hide() alone drops both callbacks
 * without a call.
 */
#include "platform/local/scene_time_picker.h"

#include <cstdio>

#include "platform/datetime.h"

namespace plat::local {

namespace {
std::string two(int v) {
    char b[8];
    std::snprintf(b, sizeof b, "%02d", v);
    return b;
}
} // namespace

SceneTimePicker::SceneTimePicker(Engine& engine) : engine_(engine) {
    auto& sc = engine_.scene;
    SceneObject* canvas = sc.find("Canvas");
    panel_ = sc.create("TimePicker", canvas, Layer::UI);
    // Stays hidden until show() is called.
    panel_->active = false;
    panel_->size = {760, 560};
    panel_->sortOrder = 1000;
    panel_->modal = true;
    panel_->image = Image{"", {0.08f, 0.1f, 0.16f, 1}};
    auto label = [&](const std::string& n, Vec3 pos, float size, const std::string& t) {
        auto o = sc.create(n, panel_.get(), Layer::UI);
        o->position = pos;
        o->text = Text{t, size, {1, 1, 1, 1}};
        return o.get();
    };
    auto button = [&](const std::string& n, const std::string& t, Vec3 pos, Vec2 size, std::function<void()> fn) {
        auto b = sc.create(n, panel_.get(), Layer::UI);
        b->position = pos;
        b->size = size;
        b->image = Image{"", {0.2f, 0.45f, 0.8f, 1}};
        b->button = Button{true, std::move(fn)};
        auto tx = sc.create("Text", b.get(), Layer::UI);
        tx->text = Text{t, 40, {1, 1, 1, 1}};
    };
    label("Title", {0, 220, 0}, 40, "Reminder time");
    label("Hour", {-180, 40, 0}, 72, "");
    label("Colon", {-60, 40, 0}, 72, ":");
    label("Minute", {60, 40, 0}, 72, "");
    button("HourUp", "+", {-180, 150, 0}, {110, 80}, [this] { stepHour(1); });
    button("HourDown", "-", {-180, -70, 0}, {110, 80}, [this] { stepHour(-1); });
    button("MinuteUp", "+", {60, 150, 0}, {110, 80}, [this] { stepMinute(5); });
    button("MinuteDown", "-", {60, -70, 0}, {110, 80}, [this] { stepMinute(-5); });
    button("HalfDay", "AM", {240, 40, 0}, {130, 90}, [this] { flipHalfDay(); });
    button("CancelButton", "Cancel", {-170, -200, 0}, {280, 100}, [this] { dismiss(); });
    button("SetButton", "Set", {170, -200, 0}, {280, 100}, [this] { confirm(); });
    // Return sets the time; Esc is the background's (it keeps the reminder).
    panel_->dialogKeys = DialogKeys{nullptr, [this] { confirm(); }};
}

// The button actions hold this picker, so the panel must not outlive it. The scene may have
// destroyed the panel first.
SceneTimePicker::~SceneTimePicker() {
    if (panel_ && !panel_->destroyed()) engine_.scene.destroy(panel_.get());
}

// Calling it while the panel is shown replaces the earlier callbacks without running them. Seconds
// of the initial moment are dropped.
void SceneTimePicker::show(Rect, int64_t initialTicks, std::function<void(int64_t)> selected, std::function<void()> cancelled) {
    CivilTime c = civilFromTicks(initialTicks);
    hour_ = c.hour;
    minute_ = c.minute;
    c.hour = c.minute = c.second = 0;
    c.subTicks = 0;
    day_ = ticksFromCivil(c);
    selected_ = std::move(selected);
    cancelled_ = std::move(cancelled);
    panel_->active = true;
    refresh();
}

void SceneTimePicker::hide() {
    panel_->active = false;
    selected_ = nullptr;
    cancelled_ = nullptr;
}

bool SceneTimePicker::isShown() const { return panel_->active; }

void SceneTimePicker::stepHour(int by) {
    // Adding 24 keeps the remainder from being negative: from 0, a step of -1 gives -1, then 23.
    hour_ = ((hour_ + by) % 24 + 24) % 24;
    refresh();
}

void SceneTimePicker::stepMinute(int by) {
    // Wraps without touching the hour: 58 plus 5 gives 3 in the same hour.
    minute_ = ((minute_ + by) % 60 + 60) % 60;
    refresh();
}

void SceneTimePicker::flipHalfDay() {
    hour_ = (hour_ + 12) % 24;
    refresh();
}

void SceneTimePicker::confirm() {
    // Taken out before hide(), which clears it, and called after, so the callback may show the
    // picker again.
    auto fn = std::move(selected_);
    // Stays on the day given to show(), even when that moment has passed; 21:05 adds 75900 seconds
    // to midnight.
    int64_t t = day_ + (static_cast<int64_t>(hour_) * 3600 + minute_ * 60) * kTicksPerSecond;
    hide();
    if (fn) fn(t);
}

void SceneTimePicker::dismiss() {
    auto fn = std::move(cancelled_);
    hide();
    if (fn) fn();
}

void SceneTimePicker::refresh() {
    // Hours 0 and 12 both read 12, and 13 reads 1; the half-day label tells them apart.
    int h12 = hour_ % 12 == 0 ? 12 : hour_ % 12;
    // The lookups rely on the object names given in the constructor.
    panel_->find("Hour")->text->text = std::to_string(h12);
    panel_->find("Minute")->text->text = two(minute_);
    panel_->find("HalfDay/Text")->text->text = hour_ < 12 ? "AM" : "PM";
}

} // namespace plat::local
