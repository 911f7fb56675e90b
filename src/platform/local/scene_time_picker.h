#pragma once
#include "platform/engine.h"
#include "platform/time_picker.h"

namespace plat::local {

// A time picker drawn in the window from interface objects: hour and
// minute steppers, AM/PM, "Set" and "Cancel". Its panel is "TimePicker"
// under the canvas, in front of everything else.
class SceneTimePicker : public TimePicker {
public:
    explicit SceneTimePicker(Engine& engine);
    ~SceneTimePicker() override;

    void show(Rect anchor, int64_t initialTicks, std::function<void(int64_t)> selected, std::function<void()> cancelled) override;
    void hide() override;
    bool isShown() const override;

    // The controls, bound to the panel's buttons.
    void stepHour(int by);
    void stepMinute(int by);
    void flipHalfDay();
    void confirm();
    void dismiss();
    int hour() const { return hour_; }
    int minute() const { return minute_; }
    SceneObject* panel() const { return panel_.get(); }

private:
    void refresh();
    Engine& engine_;
    ObjectRef panel_;
    int64_t day_ = 0; // midnight of the day shown
    int hour_ = 0, minute_ = 0;
    std::function<void(int64_t)> selected_;
    std::function<void()> cancelled_;
};

} // namespace plat::local
