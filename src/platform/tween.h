#pragma once
#include <functional>
#include <memory>
#include <span>
#include <vector>

#include "platform/math.h"
#include "platform/scene.h"

namespace plat {

enum class Ease { Linear, InQuad, OutQuad, InOutQuad, InCubic, OutCubic, InOutCubic, InQuint, OutQuint, InOutQuint, OutBack, InBack, InOutSine, OutSine, OutBounce, OutElastic };
float easeValue(Ease e, float t);

enum class LoopType { Restart, Yoyo, Incremental };

class Tween;
using TweenRef = std::shared_ptr<Tween>;

// One running animation. Builders return the tween so calls chain.
class Tween : public std::enable_shared_from_this<Tween> {
public:
    virtual ~Tween() = default;

    TweenRef delay(float seconds) { delay_ = seconds; return self(); }
    TweenRef ease(Ease e) { ease_ = e; return self(); }
    TweenRef loops(int count, LoopType type = LoopType::Restart) { loops_ = count; loopType_ = type; return self(); }
    TweenRef onComplete(std::function<void()> fn) { onComplete_ = std::move(fn); return self(); }
    TweenRef unscaled(bool on = true) { unscaled_ = on; return self(); }
    TweenRef snapping(bool on = true) { snapping_ = on; return self(); }

    // Stops the tween; with complete, jumps to its end and runs the completion.
    void kill(bool complete = false);
    bool alive() const { return !killed_ && !finished_; }
    bool isUnscaled() const { return unscaled_; }
    float duration() const { return duration_; }
    float fullDuration() const; // delay + duration x loops (a loop of -1 counts once)

    // Advances by dt seconds; returns false once finished or killed.
    bool advance(float dt);

protected:
    explicit Tween(float duration) : duration_(duration) {}
    TweenRef self() { return shared_from_this(); }
    // Called once when the delay has passed; captures the start values.
    virtual void begin() {}
    // Eased progress 0..1 (may over/undershoot for elastic curves).
    virtual void apply(float eased, float raw) = 0;
    // The target has gone; the tween ends quietly.
    virtual bool targetGone() const { return false; }
    // Puts everything at its final value (used by kill with completion).
    virtual void jumpToEnd();
    // The scene object it animates, if any.
    virtual SceneObject* targetObject() const { return nullptr; }
    bool begun_ = false;
    bool snapping_ = false;
    int completedLoops_ = 0;

private:
    friend class Sequence;
    float duration_;
    float delay_ = 0;
    Ease ease_ = Ease::OutQuad;
    int loops_ = 1;
    LoopType loopType_ = LoopType::Restart;
    bool unscaled_ = false;
    std::function<void()> onComplete_;
    float elapsed_ = 0;
    bool nested_ = false; // driven by a sequence, not by the manager
    friend class Tweens;
    bool killed_ = false;
    bool finished_ = false;
    void finish();
};

// A tween that animates a scene object, released when the object is destroyed.
class ObjectTween : public Tween {
protected:
    ObjectTween(const ObjectRef& t, float d) : Tween(d), target_(t) {}
    bool targetGone() const override;
    SceneObject* targetObject() const override { return target(); }
public:
    SceneObject* target() const;
protected:
    std::weak_ptr<SceneObject> target_;
};

enum class Channel { WorldPosition, LocalPosition, Rotation, Scale };

class Sequence : public Tween {
public:
    Sequence() : Tween(0) {}
    TweenRef append(TweenRef t);
    TweenRef join(TweenRef t); // runs alongside the last appended step
    TweenRef appendInterval(float seconds);
    TweenRef appendCallback(std::function<void()> fn);

protected:
    void apply(float eased, float raw) override;
    void jumpToEnd() override;

private:
    struct Step { float start = 0; TweenRef tween; std::function<void()> callback; bool fired = false; };
    std::vector<Step> steps_;
    float end_ = 0;
    float lastStart_ = 0;
    float cursor_ = 0;
};

class Tweens {
public:
    // Moves to a target over time (world or local position, rotation, scale).
    TweenRef to(const ObjectRef& obj, Channel ch, Vec3 target, float duration);
    TweenRef move(const ObjectRef& obj, Vec3 target, float duration) { return to(obj, Channel::WorldPosition, target, duration); }
    TweenRef localMove(const ObjectRef& obj, Vec3 target, float duration) { return to(obj, Channel::LocalPosition, target, duration); }
    TweenRef rotate(const ObjectRef& obj, Vec3 euler, float duration) { return to(obj, Channel::Rotation, euler, duration); }
    TweenRef scaleTo(const ObjectRef& obj, Vec3 target, float duration) { return to(obj, Channel::Scale, target, duration); }
    // Follows waypoints at even speed.
    TweenRef path(const ObjectRef& obj, std::vector<Vec3> points, float duration, Channel ch = Channel::WorldPosition);
    // Springs out by `punch` and settles back to the start value.
    TweenRef punch(const ObjectRef& obj, Channel ch, Vec3 punch, float duration, int vibrato = 10, float elasticity = 1);
    // Random jitter of `strength` around the start value, fading out.
    TweenRef shake(const ObjectRef& obj, Channel ch, float duration, Vec3 strength, int vibrato = 10, float randomness = 90, bool fadeOut = true);
    // Alpha of the sprite, image and text colours.
    TweenRef fade(const ObjectRef& obj, float alpha, float duration);
    // A float of one's own.
    TweenRef value(float from, float to, float duration, std::function<void(float)> setter);
    std::shared_ptr<Sequence> sequence();
    TweenRef delayedCall(float seconds, std::function<void()> fn);

    // Kills every tween of that object; with complete, they jump to their end.
    void killAll(SceneObject* obj, bool complete = false);
    // The same for several objects in one pass over the running tweens.
    void killAll(std::span<SceneObject* const> objs, bool complete = false);
    void killAll(bool complete = false);

    void update(float scaledDt, float unscaledDt);
    size_t running() const { return tweens_.size(); }

private:
    TweenRef add(TweenRef t);
    std::vector<TweenRef> tweens_;
};

} // namespace plat
