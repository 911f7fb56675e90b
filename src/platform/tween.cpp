/*
 * Animates object channels, alpha and plain numbers over time. Tweens::update() hands each
 * top-level tween its frame time; Tween::advance() turns that into a delay, a round and a
 * fraction, and passes the eased and the raw fraction to the subclass's apply(). The start value
 * is read in begin(), after the delay, so tweens can be queued before their object is in place. A
 * Sequence is itself a tween that shares its time out among nested ones, which update() then
 * leaves alone.
 */
#include "platform/tween.h"

#include <algorithm>
#include <cmath>
#include <numbers>

namespace plat {

// Expects t from 0 to 1 and maps those ends to 0 and 1, apart from rounding. The back and elastic
// curves leave that range on the way, so users of the result must cope with values below 0 or
// above 1.
float easeValue(Ease e, float t) {
    constexpr float pi = std::numbers::pi_v<float>;
    switch (e) {
    case Ease::Linear: return t;
    case Ease::InQuad: return t * t;
    case Ease::OutQuad: return t * (2 - t);
    case Ease::InOutQuad: return t < 0.5f ? 2 * t * t : -1 + (4 - 2 * t) * t;
    case Ease::InCubic: return t * t * t;
    case Ease::OutCubic: { float u = t - 1; return u * u * u + 1; }
    case Ease::InOutCubic: return t < 0.5f ? 4 * t * t * t : 1 + 4 * (t - 1) * (t - 1) * (t - 1);
    case Ease::InQuint: return t * t * t * t * t;
    case Ease::OutQuint: { float u = t - 1; return 1 + u * u * u * u * u; }
    case Ease::InOutQuint: {
        if (t < 0.5f) return 16 * t * t * t * t * t;
        float u = t - 1;
        return 1 + 16 * u * u * u * u * u;
    }
    // Passes the goal and returns: at t = 0.5, u is -0.5 and the result is about 1.088.
    case Ease::OutBack: { const float s = 1.70158f; float u = t - 1; return u * u * ((s + 1) * u + s) + 1; }
    case Ease::InBack: { const float s = 1.70158f; return t * t * ((s + 1) * t - s); }
    case Ease::InOutSine: return -(std::cos(pi * t) - 1) / 2;
    case Ease::OutSine: return std::sin(t * pi / 2);
    // Four parabolas of the same steepness, each shifted to its own low point. The curve touches 1
    // at t = 1/2.75, dips to 0.75 at 1.5/2.75, then makes two smaller bounces with lows at 0.9375
    // and 0.984375.
    case Ease::OutBounce: {
        const float n = 7.5625f, d = 2.75f;
        if (t < 1 / d) return n * t * t;
        if (t < 2 / d) { t -= 1.5f / d; return n * t * t + 0.75f; }
        if (t < 2.5f / d) { t -= 2.25f / d; return n * t * t + 0.9375f; }
        t -= 2.625f / d;
        return n * t * t + 0.984375f;
    }
    case Ease::OutElastic: {
        if (t <= 0) return 0;
        // The formula alone would end at about 1.0005, so the end is pinned.
        if (t >= 1) return 1;
        return std::pow(2.0f, -10 * t) * std::sin((t * 10 - 0.75f) * (2 * pi / 3)) + 1;
    }
    }
    return t;
}

// The delay counts once and the duration per round: delay 0.5, duration 2 and 3 loops give 6.5. An
// endless tween counts as one round, which gives a sequence a finite length to place it by.
float Tween::fullDuration() const {
    return delay_ + duration_ * static_cast<float>(loops_ < 0 ? 1 : loops_);
}

void Tween::jumpToEnd() {
    // begin() reads the start value that apply() needs, and may not have run yet if the tween is
    // ended during its delay.
    if (!begun_) { begin(); begun_ = true; }
    // A yoyo with an even number of rounds finishes where it began: with 2 loops the second round
    // runs back to 0.
    bool backwards = loopType_ == LoopType::Yoyo && loops_ > 0 && loops_ % 2 == 0;
    apply(easeValue(ease_, backwards ? 0.0f : 1.0f), backwards ? 0.0f : 1.0f);
}

// With complete, the end state is applied and the completion action runs; without it the tween
// stops where it is and the action is skipped. A tween whose target is gone is only marked killed.
void Tween::kill(bool complete) {
    if (killed_ || finished_) return;
    if (complete && !targetGone()) {
        jumpToEnd();
        finish();
        return;
    }
    killed_ = true;
}

void Tween::finish() {
    // Marked finished and emptied of its action before the call, so an action that kills this same
    // tween returns at once and cannot run twice.
    finished_ = true;
    if (onComplete_) {
        auto fn = std::move(onComplete_);
        onComplete_ = nullptr;
        fn();
    }
}

// Returns true while the tween has more to do. The checks at the top let it be called on an ended
// tween, and keep begin() and apply() from meeting a missing target.
bool Tween::advance(float dt) {
    if (killed_ || finished_) return false;
    if (targetGone()) { killed_ = true; return false; }
    elapsed_ += dt;
    if (elapsed_ < delay_) return true;
    if (!begun_) { begin(); begun_ = true; }
    float local = elapsed_ - delay_;
    // Avoids dividing by zero below. Such a tween ends on its first step after the delay, whatever
    // its loop count.
    if (duration_ <= 0) {
        apply(easeValue(ease_, 1), 1);
        finish();
        return false;
    }
    // With duration 2 and local 3.5, loop is 1 and t is 0.75; a yoyo turns that into 0.25 because
    // odd rounds run backwards. A negative loops_ never meets the end test.
    int loop = static_cast<int>(local / duration_);
    if (loops_ >= 0 && loop >= loops_) {
        jumpToEnd();
        finish();
        return false;
    }
    completedLoops_ = loop;
    float t = std::fmod(local, duration_) / duration_;
    if (loopType_ == LoopType::Yoyo && (loop % 2) == 1) t = 1 - t;
    apply(easeValue(ease_, t), t);
    return true;
}

// The reference is weak, so a tween does not keep its object alive. An object marked destroyed
// counts as gone even while others still hold it.
bool ObjectTween::targetGone() const {
    auto t = target_.lock();
    return !t || t->destroyed();
}

// The pointer owns nothing and may be null. The subclasses use it unchecked because advance() and
// kill() ask targetGone() first.
SceneObject* ObjectTween::target() const { return target_.lock().get(); }

namespace {

Vec3 readChannel(const SceneObject& o, Channel ch) {
    switch (ch) {
    case Channel::WorldPosition: return o.worldPosition();
    case Channel::LocalPosition: return o.position;
    case Channel::Rotation: return o.rotation;
    case Channel::Scale: return o.scale;
    }
    return {};
}

// Snapping rounds positions to whole units; rotation and scale are never rounded.
void writeChannel(SceneObject& o, Channel ch, Vec3 v, bool snap) {
    if (snap && (ch == Channel::WorldPosition || ch == Channel::LocalPosition))
        v = {std::round(v.x), std::round(v.y), std::round(v.z)};
    switch (ch) {
    case Channel::WorldPosition: o.setWorldPosition(v); break;
    case Channel::LocalPosition: o.position = v; break;
    case Channel::Rotation: o.rotation = v; break;
    case Channel::Scale: o.scale = v; break;
    }
}

// Moves one channel from its value at begin() to a fixed goal, so a tween that waits starts from
// wherever the object is by then.
class ChannelTween : public ObjectTween {
public:
    ChannelTween(const ObjectRef& t, Channel ch, Vec3 to, float d) : ObjectTween(t, d), ch_(ch), to_(to) {}
protected:
    void begin() override { from_ = readChannel(*target(), ch_); }
    void apply(float e, float) override { writeChannel(*target(), ch_, Vec3::lerp(from_, to_, e), snapping_); }
private:
    Channel ch_;
    Vec3 from_, to_;
};

// Follows straight segments by distance covered rather than by point count, so unevenly spaced
// points do not change the speed.
class PathTween : public ObjectTween {
public:
    PathTween(const ObjectRef& t, Channel ch, std::vector<Vec3> pts, float d) : ObjectTween(t, d), ch_(ch), pts_(std::move(pts)) {}
protected:
    void begin() override {
        // The object's own place becomes point 0, and lengths_[i] is the distance from there to
        // point i. From (0,0,0) through (3,0,0) to (3,1,0) the lengths are 0, 3 and 4.
        pts_.insert(pts_.begin(), readChannel(*target(), ch_));
        lengths_.assign(1, 0);
        for (size_t i = 1; i < pts_.size(); ++i) lengths_.push_back(lengths_.back() + distance(pts_[i - 1], pts_[i]));
    }
    void apply(float e, float) override {
        float total = lengths_.back();
        // With no points given, pts_ holds just the start and there is no segment to look up.
        if (total <= 0 || pts_.size() < 2) { writeChannel(*target(), ch_, pts_.back(), snapping_); return; }
        // Clamped because an overshooting ease has no path to follow beyond the ends. With lengths
        // 0, 3 and 4, e = 0.875 wants 3.5: i becomes 2 and u is 0.5, halfway along the second
        // segment.
        float want = std::clamp(e, 0.0f, 1.0f) * total;
        size_t i = 1;
        while (i + 1 < pts_.size() && lengths_[i] < want) ++i;
        float seg = lengths_[i] - lengths_[i - 1];
        // Two equal points make a segment of length 0; taking its end avoids the division.
        float u = seg > 0 ? (want - lengths_[i - 1]) / seg : 1;
        writeChannel(*target(), ch_, Vec3::lerp(pts_[i - 1], pts_[i], u), snapping_);
    }
private:
    Channel ch_;
    std::vector<Vec3> pts_;
    std::vector<float> lengths_;
};

// Swings a channel around its start value and puts it back. It works from the raw fraction, so the
// ease has no effect, and writes the exact start at the end so no rounding remains.
class PunchTween : public ObjectTween {
public:
    PunchTween(const ObjectRef& t, Channel ch, Vec3 p, float d, int vib, float el)
        : ObjectTween(t, d), ch_(ch), punch_(p), vibrato_(std::max(1, vib)), elasticity_(std::clamp(el, 0.0f, 1.0f)) {}
protected:
    void begin() override { from_ = readChannel(*target(), ch_); }
    void apply(float, float raw) override {
        if (raw >= 1) { writeChannel(*target(), ch_, from_, false); return; }
        constexpr float pi = std::numbers::pi_v<float>;
        // Out to the punch, then back and forth with a shrinking swing; the
        // elasticity sets how far each swing passes the start.
        float phase = std::sin(raw * pi * static_cast<float>(vibrato_));
        // With vibrato 2 and elasticity 0.5, raw 0.25 gives 0.75 of the punch, and raw 0.75 gives
        // -0.125 of it: phase -1, halved, times the remaining 0.25.
        float swing = phase >= 0 ? phase : phase * elasticity_;
        writeChannel(*target(), ch_, from_ + punch_ * (swing * (1 - raw)), false);
    }
private:
    Channel ch_;
    Vec3 from_, punch_;
    int vibrato_;
    float elasticity_;
};

// Offsets a channel by jitter around its start value, which is restored at the end. The duration
// is cut into vibrato_ equal steps, each with one jitter direction; like the punch it ignores the
// ease.
class ShakeTween : public ObjectTween {
public:
    ShakeTween(const ObjectRef& t, Channel ch, float d, Vec3 s, int vib, float rnd, bool fade)
        : ObjectTween(t, d), ch_(ch), strength_(s), vibrato_(std::max(1, vib)), randomness_(rnd), fade_(fade) {}
protected:
    void begin() override { from_ = readChannel(*target(), ch_); }
    void apply(float, float raw) override {
        if (raw >= 1) { writeChannel(*target(), ch_, from_, false); return; }
        // A fixed jitter pattern of its own, so shaking never draws from the
        // game's generator.
        int step = static_cast<int>(raw * static_cast<float>(vibrato_));
        // Seeded from the step number alone, so the pattern does not depend on the frame rate. The
        // XOR matters for step 0, whose product is 0: the shifts below would leave a zero at zero.
        uint32_t h = static_cast<uint32_t>(step) * 2654435761u ^ 0x9E3779B9u;
        // Each call moves h on, so the three axes draw different values. The low 16 bits map to -1
        // at 0 and 1 at 65535.
        auto unit = [&h] { h ^= h << 13; h ^= h >> 17; h ^= h << 5; return (static_cast<float>(h & 0xFFFF) / 32767.5f) - 1.0f; };
        float k = fade_ ? 1 - raw : 1;
        // Randomness scales the y axis only: 45 halves it, 90 leaves it at full strength, and 180
        // or more doubles it.
        float spread = std::clamp(randomness_ / 90.0f, 0.0f, 2.0f);
        Vec3 off{strength_.x * unit() * k, strength_.y * unit() * spread * k, strength_.z * unit() * k};
        writeChannel(*target(), ch_, from_ + off, false);
    }
private:
    Channel ch_;
    Vec3 from_, strength_;
    int vibrato_;
    float randomness_;
    bool fade_;
};

class FadeTween : public ObjectTween {
public:
    FadeTween(const ObjectRef& t, float a, float d) : ObjectTween(t, d), to_(a) {}
protected:
    void begin() override {
        auto* o = target();
        // One start value serves all parts: the sprite's alpha if there is one, else the image's,
        // else the text's. apply() then gives every part present the same alpha.
        from_ = o->sprite ? o->sprite->color.a : o->image ? o->image->color.a : o->text ? o->text->color.a : 1.0f;
    }
    void apply(float e, float) override {
        auto* o = target();
        float a = from_ + (to_ - from_) * e;
        if (o->sprite) o->sprite->color.a = a;
        if (o->image) o->image->color.a = a;
        if (o->text) o->text->color.a = a;
    }
private:
    float from_ = 1, to_;
};

// Has a fixed start, so it needs no begin(). The setter receives values outside from..to when the
// ease overshoots.
class ValueTween : public Tween {
public:
    ValueTween(float from, float to, float d, std::function<void(float)> s) : Tween(d), from_(from), to_(to), set_(std::move(s)) {}
protected:
    void apply(float e, float) override { if (set_) set_(from_ + (to_ - from_) * e); }
private:
    float from_, to_;
    std::function<void(float)> set_;
};

// Changes nothing; it exists for its duration and its completion action.
class DelayTween : public Tween {
public:
    explicit DelayTween(float d) : Tween(d) {}
protected:
    void apply(float, float) override {}
};

} // namespace

// Starts the step at the present end. The length is taken here, so delay, duration and loops must
// be set before the tween is added. Marking it nested stops Tweens::update() from advancing it a
// second time.
TweenRef Sequence::append(TweenRef t) {
    float len = t ? t->fullDuration() : 0;
    if (t) t->nested_ = true;
    steps_.push_back({end_, std::move(t), nullptr});
    lastStart_ = end_;
    end_ += len;
    duration_ = end_;
    return self();
}

// Starts together with the step added last and lengthens the sequence only if it runs longer: a 1
// s append joined by a 2 s tween puts the next append at 2.
TweenRef Sequence::join(TweenRef t) {
    float len = t ? t->fullDuration() : 0;
    if (t) t->nested_ = true;
    steps_.push_back({lastStart_, std::move(t), nullptr});
    end_ = std::max(end_, lastStart_ + len);
    duration_ = end_;
    return self();
}

TweenRef Sequence::appendInterval(float seconds) {
    // A join() after the interval starts with the gap, not with the step before it.
    lastStart_ = end_;
    end_ += seconds;
    duration_ = end_;
    return self();
}

TweenRef Sequence::appendCallback(std::function<void()> fn) {
    steps_.push_back({end_, nullptr, std::move(fn)});
    // A callback takes no time, so a following join() or append() starts at the same moment.
    lastStart_ = end_;
    return self();
}

void Sequence::apply(float, float raw) {
    // Uses the raw fraction, so an ease on the sequence does not bend the steps' timing.
    float pos = raw * end_;
    for (auto& s : steps_) {
        if (pos < s.start && !(raw >= 1 && s.start <= end_)) continue;
        if (s.callback) {
            // Marked before the call, so a callback that leads back into this sequence is not run
            // again.
            if (!s.fired) { s.fired = true; s.callback(); }
            continue;
        }
        if (!s.tween) continue;
        // Each step receives only the time since the last update that falls after its own start:
        // moving from 0.8 to 1.3 advances a step starting at 1 by 0.3.
        float prev = std::max(0.0f, cursor_ - s.start);
        float now = pos - s.start;
        if (now > prev) s.tween->advance(now - prev);
    }
    cursor_ = pos;
}

// Goes through the steps in the order they were added, running callbacks that have not fired and
// completing tweens. Those already ended are unaffected, since kill() returns at once for them.
void Sequence::jumpToEnd() {
    for (auto& s : steps_) {
        if (s.callback) {
            if (!s.fired) { s.fired = true; s.callback(); }
        } else if (s.tween) {
            s.tween->kill(true);
        }
    }
    cursor_ = end_;
}

TweenRef Tweens::add(TweenRef t) {
    tweens_.push_back(t);
    return t;
}

TweenRef Tweens::to(const ObjectRef& obj, Channel ch, Vec3 target, float duration) {
    return add(std::make_shared<ChannelTween>(obj, ch, target, duration));
}

TweenRef Tweens::path(const ObjectRef& obj, std::vector<Vec3> points, float duration, Channel ch) {
    auto t = std::make_shared<PathTween>(obj, ch, std::move(points), duration);
    // Linear by default, so the object keeps an even speed along the path.
    t->ease(Ease::Linear);
    return add(t);
}

TweenRef Tweens::punch(const ObjectRef& obj, Channel ch, Vec3 p, float duration, int vibrato, float elasticity) {
    auto t = std::make_shared<PunchTween>(obj, ch, p, duration, vibrato, elasticity);
    t->ease(Ease::Linear);
    return add(t);
}

TweenRef Tweens::shake(const ObjectRef& obj, Channel ch, float duration, Vec3 strength, int vibrato, float randomness, bool fadeOut) {
    auto t = std::make_shared<ShakeTween>(obj, ch, duration, strength, vibrato, randomness, fadeOut);
    t->ease(Ease::Linear);
    return add(t);
}

TweenRef Tweens::fade(const ObjectRef& obj, float alpha, float duration) {
    return add(std::make_shared<FadeTween>(obj, alpha, duration));
}

TweenRef Tweens::value(float from, float to, float duration, std::function<void(float)> setter) {
    return add(std::make_shared<ValueTween>(from, to, duration, std::move(setter)));
}

std::shared_ptr<Sequence> Tweens::sequence() {
    auto s = std::make_shared<Sequence>();
    s->ease(Ease::Linear);
    add(s);
    return s;
}

TweenRef Tweens::delayedCall(float seconds, std::function<void()> fn) {
    auto t = std::make_shared<DelayTween>(seconds);
    // The function is the completion action, so killing the returned tween cancels the call, while
    // killing it with complete runs it at once.
    t->ease(Ease::Linear)->onComplete(std::move(fn));
    return add(t);
}

void Tweens::killAll(SceneObject* obj, bool complete) { killAll(std::span<SceneObject* const>(&obj, 1), complete); }

// The pointers are sorted once so that each tween needs only a binary search. They are compared
// and not followed; a tween without a target object is never matched, even if the list contains
// null.
void Tweens::killAll(std::span<SceneObject* const> objs, bool complete) {
    std::vector<SceneObject*> targets(objs.begin(), objs.end());
    std::sort(targets.begin(), targets.end());
    auto matches = [&targets](const TweenRef& t) {
        SceneObject* o = t->targetObject();
        return o && std::binary_search(targets.begin(), targets.end(), o);
    };
    if (complete) {
        // Completion actions may start tweens of their own.
        auto copy = tweens_;
        for (auto& t : copy)
            if (matches(t)) t->kill(true);
    } else {
        for (auto& t : tweens_)
            if (t->alive() && matches(t)) t->kill(false);
    }
    tweens_.erase(std::remove_if(tweens_.begin(), tweens_.end(), [](const TweenRef& t) { return !t->alive(); }), tweens_.end());
}

void Tweens::killAll(bool complete) {
    // The loop needs a copy because completion actions may add to tweens_.
    auto copy = tweens_;
    for (auto& t : copy) t->kill(complete);
    tweens_.clear();
}

// Nested tweens get their time from their sequence, so the choice of scaled or unscaled time is
// the sequence's. A tween killed earlier in the same pass is still in the copy, but its advance()
// returns at once.
void Tweens::update(float scaledDt, float unscaledDt) {
    // Tweens started by completion actions join the list and run next frame.
    auto current = tweens_;
    for (auto& t : current)
        if (!t->nested_) t->advance(t->isUnscaled() ? unscaledDt : scaledDt);
    // Nested tweens leave the list here; their sequence holds its own reference to them.
    tweens_.erase(std::remove_if(tweens_.begin(), tweens_.end(), [](const TweenRef& t) { return !t->alive() || t->nested_; }), tweens_.end());
}

} // namespace plat
