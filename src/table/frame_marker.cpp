/*
 * Draws a rectangular frame from four thin bars under one root object, around a whole pile or
 * around a run of cards in it. The root's active flag is what shows or hides the frame. At most
 * one fade is kept, and each call that shows, hides or fades the frame kills the one before it, so
 * an old fade can't change a newly placed frame.
 */
#include "table/frame_marker.h"

#include <algorithm>
#include <cmath>

#include "table/card.h"
#include "table/pile.h"

using plat::Vec3;

namespace {
// The line's width, a share of a card's width.
constexpr float kLine = 0.07f;

// An object's drawn box on the table: centre and size in world units.
struct Box {
    Vec3 centre;
    float w = 0, h = 0;
};
// An object without a hit area counts as one unit wide and high before scaling. The absolute
// values keep sizes positive under a negative scale.
Box boxOf(const plat::SceneObject& o) {
    Vec3 s = o.worldScale();
    float hw = o.hitArea ? o.hitArea->width : 1, hh = o.hitArea ? o.hitArea->height : 1;
    return {o.worldPosition(), std::abs(s.x * hw), std::abs(s.y * hh)};
}
} // namespace

FrameMarker::FrameMarker(plat::Engine& engine, const std::string& name, plat::Color color, float gap)
    : engine_(engine), color_(color), gap_(gap) {
    root_ = engine_.scene.create(name);
    for (size_t i = 0; i < bars_.size(); ++i) {
        bars_[i] = engine_.scene.create(name + "Bar" + std::to_string(i), root_.get());
        bars_[i]->sprite = plat::Sprite{kMarkerTexture, color_};
    }
    root_->active = false;
}

FrameMarker::~FrameMarker() {
    // The fade's callbacks hold this marker's pointer, so they must not run after it is gone.
    if (fade_) fade_->kill();
}

void FrameMarker::around(const Pile& pile, const Card* card) {
    Box box = boxOf(*pile.gameobject);
    float front = box.centre.z;
    if (card) {
        // From the card's top edge to the bottom edge of the pile's top card.
        Box first = boxOf(*card->gameobject);
        // An empty pile has no last card, so the frame then closes around the given card alone.
        const Card* top = pile.lastCard() ? pile.lastCard() : card;
        Box last = boxOf(*top->gameobject);
        float up = std::max(first.centre.y + first.h / 2, last.centre.y + last.h / 2);
        float down = std::min(first.centre.y - first.h / 2, last.centre.y - last.h / 2);
        float left = std::min(first.centre.x - first.w / 2, last.centre.x - last.w / 2);
        float right = std::max(first.centre.x + first.w / 2, last.centre.x + last.w / 2);
        box = {{(left + right) / 2, (up + down) / 2, 0}, right - left, up - down};
        // Smaller z is nearer the viewer, so this takes the nearer of the two cards.
        front = std::min(first.centre.z, last.centre.z);
    }
    // Both follow the box's width: a box 48 wide gets a line of 3.36.
    float line = kLine * box.w, gap = gap_ * box.w;
    float w = box.w + 2 * gap, h = box.h + 2 * gap;
    size_ = {w + 2 * line, h + 2 * line};
    // In front of the cards it frames, behind cards held by the pointer.
    root_->position = {box.centre.x, box.centre.y, front - 1};
    float ox = (w + line) / 2, oy = (h + line) / 2;
    bars_[0]->position = {0, oy, 0};
    // The top and bottom bars run over the corners and the side bars fill only the height between
    // them, so a translucent colour doesn't darken where bars meet.
    bars_[0]->scale = {w + 2 * line, line, 1};
    bars_[1]->position = {0, -oy, 0};
    bars_[1]->scale = {w + 2 * line, line, 1};
    bars_[2]->position = {-ox, 0, 0};
    bars_[2]->scale = {line, h, 1};
    bars_[3]->position = {ox, 0, 0};
    bars_[3]->scale = {line, h, 1};
    if (fade_) fade_->kill();
    fade_.reset();
    // A finished or interrupted fade leaves the bars' alpha lowered, so it is restored here.
    setAlpha(color_.a);
    root_->active = true;
}

void FrameMarker::hide() {
    if (fade_) fade_->kill();
    fade_.reset();
    root_->active = false;
}

bool FrameMarker::shown() const { return root_->active; }

Vec3 FrameMarker::centre() const { return root_->position; }

void FrameMarker::setAlpha(float a) {
    for (auto& b : bars_) b->sprite->color.a = a;
}

// The frame stays at full colour for the hold, then fades; only at the end is the root switched
// off, so shown() stays true until then.
void FrameMarker::fadeOut(float hold, float seconds) {
    if (fade_) fade_->kill();
    // Unscaled: a paused game still shows the hint out.
    fade_ = engine_.tweens.value(color_.a, 0, seconds, [this](float a) { setAlpha(a); })->delay(hold)->unscaled()->onComplete([this] {
        root_->active = false;
    });
}
