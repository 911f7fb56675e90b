#pragma once
#include <array>
#include <cstdint>
#include <vector>

#include "platform/engine.h"
#include "platform/hooks.h"
#include "table/game_script.h"

// The five card celebrations after a normal win. Attached to the table's
// clearCardsFromTable hook: it takes every card off the piles, picks one
// at random and plays it frame by frame; a press cuts it short. Every
// celebration ends with the cards parked out of sight at (0, 0, 1000) and
// the table in its next state (normally `gamewon`).
class Celebrations {
public:
    enum class Kind { snake = 0, bounce = 1, spin = 2, pyramid = 3, spray = 4 };

    explicit Celebrations(GameScript& gs);
    ~Celebrations();
    Celebrations(const Celebrations&) = delete;
    Celebrations& operator=(const Celebrations&) = delete;

    // The hook: clears the piles, seeds the generator with the time in
    // ticks and starts one of the five with equal chance.
    void clearCardsFromTable();
    // Clears the piles and starts the given one.
    void start(Kind kind);

    void snakeAnimation();
    void bounceAnimation();
    void spinAnimation();
    void pyramidAnimation();
    void sprayAnimation();

    bool running() const { return running_; }
    Kind current() const { return kind_; }
    // Frames the running routine has stepped.
    int framesRun() const { return frames_; }
    // The screen the routines measure: the window in pixels, scaled up to a
    // shorter side of 1080 when it is smaller (the geometry below is in
    // phone pixels; a small desktop window would put the floor near the top).
    struct Screen { int width, height, retina; };
    Screen screen() const;
    // Integer scale of that screen: the smaller side / 320, at least 1.
    int retina() const { return screen().retina; }

    // Pyramid state (next card, frames left, frames to the next placement).
    int pyramidCard = 0;
    int pyramidDone = 0;
    int pyramidStep = 0;
    // Spin: the current radius and pass.
    float spinRadius() const { return spinRadius_; }

    // Pyramid seat of card n (list order).
    static plat::Vec3 pyramidSeat(int n);
    // The 17 snake points and the closed Catmull-Rom path through them.
    static std::vector<plat::Vec3> snakePoints();
    static std::vector<plat::Vec3> catmullRomClosed(const std::vector<plat::Vec3>& points, int resolution);

private:
    void clearPiles();
    void gather(plat::Vec3 at, float firstDepth);
    void flipFaceUp(Card* c);
    void begin(Kind k, float delay);
    void frame();
    bool pressBegan();
    void finish();
    bool doSnakeAnimation();
    bool doBounceAnimation();
    bool doSpinAnimation();
    bool doPyramidAnimation();
    bool doSprayAnimation();

    GameScript& gs_;
    plat::Engine& engine_;
    int updateId_ = 0;
    bool running_ = false;
    Kind kind_ = Kind::snake;
    int frames_ = 0;
    double startAt_ = 0;
    bool wasPressed_ = false;

    // Per-routine state.
    int done_ = 0;
    float ay_ = 0;
    std::vector<plat::Vec3> vels_, rots_;
    std::vector<bool> launched_;
    std::vector<plat::Vec3> lastPos_;
    int repeats_ = 0;
    float spinRadius_ = 0;
    int launchIndex_ = 0;
    bool skipFrame_ = false;
    std::vector<plat::ObjectRef> backs_;
    // What this set on other objects, unset when it goes (the last member).
    plat::Connections links_;
};
