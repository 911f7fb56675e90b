#pragma once
#include <array>

#include "platform/engine.h"

class Card;
class Pile;

// A coloured outline drawn on the table around a card, the run above it, or
// an empty pile's place: four thin bars, so its line keeps one width
// however tall the run is. The keyboard cursor and the hint use it.
class FrameMarker {
public:
    // `gap`: the space between the card and the line, a share of its width.
    FrameMarker(plat::Engine& engine, const std::string& name, plat::Color color, float gap = 0.05f);
    ~FrameMarker();
    FrameMarker(const FrameMarker&) = delete;
    FrameMarker& operator=(const FrameMarker&) = delete;
    // Around `card` and every card above it in its pile, or around the
    // pile's place when `card` is null.
    void around(const Pile& pile, const Card* card);
    void hide();
    bool shown() const;
    // Fades out over `seconds` after `hold` seconds fully shown.
    void fadeOut(float hold, float seconds);
    // The drawn outline's box in world units (centre, size).
    plat::Vec3 centre() const;
    plat::Vec2 size() const { return size_; }
    const plat::ObjectRef& object() const { return root_; }

private:
    void setAlpha(float a);
    plat::Engine& engine_;
    plat::ObjectRef root_;
    std::array<plat::ObjectRef, 4> bars_;
    plat::Color color_;
    float gap_;
    plat::Vec2 size_;
    plat::TweenRef fade_;
};

// The texture the bars are drawn with (plain white, tinted).
inline constexpr const char* kMarkerTexture = "Textures/marker";
