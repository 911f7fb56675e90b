/*
 * Clears the table after a win and plays one of five card routines over the frames that follow. A
 * start empties the piles, lets the chosen routine set up its counters and speeds, and ends in
 * begin(), which marks the run as active. From then on frame(), called on each engine update,
 * steps that routine until it reports that nothing is left to show or a press cuts it short, and
 * finish() parks the cards and moves the game state on. Speeds, spins and last positions are kept
 * by index into the card list, so the list must keep its order and length during a run.
 */
#include "shell/celebrations.h"

#include <algorithm>
#include <cmath>
#include <numbers>

#include "platform/log.h"
#include "platform/random.h"
#include "table/drag_card.h"
#include "table/pile.h"

using plat::Vec3;

namespace {
constexpr float kDeg = std::numbers::pi_v<float> / 180.0f;
constexpr float kZStep = pileTable::pileZStep;
// The gathering glide takes 0.2 s; routines that place the cards themselves
// wait until it has ended.
constexpr float kGatherWait = 0.25f;
// doSnakeAnimation() also tells finished cards by this depth, so z must stay at 10 or more.
const Vec3 kParked{0, 0, 1000};
} // namespace

Celebrations::Celebrations(GameScript& gs) : gs_(gs), engine_(gs.engine) {
    links_.set(gs_.hooks.onClearCardsFromTable, [this] { clearCardsFromTable(); });
    updateId_ = engine_.addUpdate([this] { frame(); });
}

// The update and the hook both capture this object, so they are unhooked before its members go.
Celebrations::~Celebrations() {
    engine_.removeCallback(updateId_);
    links_.disconnect();
    for (auto& b : backs_) engine_.scene.destroy(b.get());
}

// A 540 x 960 window gets k = 2 and is measured as 1080 x 1920, with retina 1080 / 320 = 3. A zero
// side skips the scaling, and retina never falls below 1, so callers can divide by it.
Celebrations::Screen Celebrations::screen() const {
    int w = engine_.screenWidth(), h = engine_.screenHeight();
    int shortSide = std::min(w, h);
    if (shortSide > 0 && shortSide < 1080) {
        double k = 1080.0 / shortSide;
        w = static_cast<int>(std::lround(w * k));
        h = static_cast<int>(std::lround(h * k));
    }
    return {w, h, std::max(1, std::min(w, h) / 320)};
}

void Celebrations::clearCardsFromTable() {
    auto& rng = plat::Random::global();
    rng.seed(static_cast<int32_t>(static_cast<uint32_t>(static_cast<uint64_t>(engine_.clock().nowTicks()))));
    // Kind runs from 0 to 4, so the cast relies on range() leaving out its upper bound; a 5 would
    // match no case in start().
    start(static_cast<Kind>(rng.range(0, 5)));
}

// Does not touch the game state: frame() steps the run only in gameover, and drops it if it finds
// the table in playing.
void Celebrations::start(Kind kind) {
    clearPiles();
    switch (kind) {
    case Kind::snake: snakeAnimation(); break;
    case Kind::bounce: bounceAnimation(); break;
    case Kind::spin: spinAnimation(); break;
    case Kind::pyramid: pyramidAnimation(); break;
    case Kind::spray: sprayAnimation(); break;
    }
}

void Celebrations::clearPiles() {
    for (Pile* p : gs_.allPiles()) p->Clear();
    if (DragCard::dragPile) DragCard::dragPile->removeCards();
}

void Celebrations::flipFaceUp(Card* c) {
    // The turn's own tweens would be stopped at once by the gathering, so
    // the card turns without them.
    if (!c->isVisible()) c->flip(false, 0.5f, 0);
}

// Sends the whole list to one spot as a stack, each card kZStep lower in z than the one before.
// Only x and y of the target count; the depths start from firstDepth.
void Celebrations::gather(Vec3 at, float firstDepth) {
    float z = firstDepth;
    for (Card* c : gs_.cardList) {
        flipFaceUp(c);
        // A tween left from play would otherwise go on pulling the card away from the stack.
        engine_.tweens.killAll(c->gameobject.get());
        c->animateTo({at.x, at.y, z}, 0.2f, 0);
        z -= kZStep;
    }
}

// Called last by each set-up routine. The delay is in seconds of real time and holds back the
// stepping, not the tweens already under way.
void Celebrations::begin(Kind k, float delay) {
    running_ = true;
    kind_ = k;
    frames_ = 0;
    startAt_ = engine_.clock().realtime + delay;
    // Only a press that begins while the celebration runs cuts it short.
    wasPressed_ = engine_.input().mouseButton(0);
    lastPos_.clear();
    for (Card* c : gs_.cardList) lastPos_.push_back(c->position());
}

// Two full laps of the six points and a third without its last point: 6 + 6 + 5 = 17. The closed
// curve then runs from (0, -150) straight on to the first point.
std::vector<Vec3> Celebrations::snakePoints() {
    std::vector<Vec3> six{{-150, 0, -10}, {0, 150, -10}, {0, 0, -10}, {150, 0, -10}, {0, -150, -10}, {0, 0, -10}};
    std::vector<Vec3> out = six;
    out.insert(out.end(), six.begin(), six.end());
    out.insert(out.end(), six.begin(), six.begin() + 5);
    return out;
}

std::vector<Vec3> Celebrations::catmullRomClosed(const std::vector<Vec3>& p, int resolution) {
    std::vector<Vec3> out;
    size_t n = p.size();
    // Also keeps the modulo and the division below from meeting a zero.
    if (n < 2 || resolution < 1) return p;
    auto at = [&](size_t i) { return p[i % n]; };
    for (size_t i = 0; i < n; ++i) {
        // Adding n before taking 1 keeps the unsigned index from wrapping below zero at i = 0.
        Vec3 p0 = at(i + n - 1), p1 = at(i), p2 = at(i + 1), p3 = at(i + 2);
        // t starts at 0, where the formula gives exactly p1, and stops short of 1, since that
        // point opens the next segment. 17 points at resolution 10 give 170 samples, plus the
        // closing one.
        for (int s = 0; s < resolution; ++s) {
            float t = static_cast<float>(s) / static_cast<float>(resolution), t2 = t * t, t3 = t2 * t;
            auto axis = [&](float a, float b, float c, float d) {
                return 0.5f * (2 * b + (-a + c) * t + (2 * a - 5 * b + 4 * c - d) * t2 + (-a + 3 * b - 3 * c + d) * t3);
            };
            out.push_back({axis(p0.x, p1.x, p2.x, p3.x), axis(p0.y, p1.y, p2.y, p3.y), axis(p0.z, p1.z, p2.z, p3.z)});
        }
    }
    out.push_back(p[0]); // closed: back to the first point
    return out;
}

// Rows of 1 to 9 cards and a last one of 7 seat 52 cards. Card 3 opens the third row: start 3,
// centre 4, so x = -40, y = 120 and z = -0.3 - 12 = -12.3. From card 52 on the answer is the
// parking place.
Vec3 Celebrations::pyramidSeat(int n) {
    static const int counts[] = {1, 2, 3, 4, 5, 6, 7, 8, 9, 7};
    int start = 0;
    for (int row = 0; row < 10; ++row) {
        if (n < start + counts[row]) {
            float y = 180.0f - 30.0f * static_cast<float>(row);
            if (row == 0) return {0, y, -10};
            float centre = static_cast<float>(start) + static_cast<float>(counts[row] - 1) / 2;
            float nf = static_cast<float>(n);
            return {(nf - centre) * 40, y, -nf / 10 - static_cast<float>(10 + row)};
        }
        start += counts[row];
    }
    return kParked;
}

void Celebrations::snakeAnimation() {
    gather({0, 100, 0}, 0.75f);
    auto path = catmullRomClosed(snakePoints(), 10);
    // Lets the 0.2 s gathering end before the first card sets off. Each next card follows 0.02 s
    // later, so with 52 cards the last leaves at 1.22 s.
    float delay = 0.2f;
    for (Card* c : gs_.cardList) {
        Card* card = c;
        engine_.tweens.path(c->gameobject, path, 5.0f)->ease(plat::Ease::Linear)->delay(delay)->onComplete([card] {
            card->gameobject->rotation = {0, 0, 0};
            card->gameobject->position = kParked;
        });
        delay += 0.02f;
    }
    // No wait is needed: the tweens move the cards, and the frame step only turns them and looks
    // for the end.
    begin(Kind::snake, 0);
}

void Celebrations::bounceAnimation() {
    gather({0, 100, 0}, 0.75f);
    // The number of steps for which the floor holds; ay_ is added to the vertical speed once a
    // step, so the motion follows the frame rate.
    done_ = 180;
    ay_ = -1;
    auto& rng = plat::Random::global();
    vels_.clear();
    for (size_t k = 0; k < gs_.cardList.size(); ++k) {
        float vx = rng.range(-4.0f, 4.0f);
        float vy = rng.range(-8.0f, 8.0f);
        vels_.push_back({vx, vy, 0});
    }
    begin(Kind::bounce, kGatherWait);
}

void Celebrations::spinAnimation() {
    gather({0, 0, 0}, 0.75f);
    repeats_ = 2;
    done_ = 120;
    begin(Kind::spin, kGatherWait);
}

void Celebrations::pyramidAnimation() {
    gather({0, 350, 0}, -10.0f);
    pyramidCard = 0;
    // Ends the run after 30 steps if there are no cards; otherwise each placement sets it afresh.
    pyramidDone = 30;
    pyramidStep = 1;
    begin(Kind::pyramid, kGatherWait);
}

void Celebrations::sprayAnimation() {
    for (Card* c : gs_.cardList) {
        flipFaceUp(c);
        engine_.tweens.killAll(c->gameobject.get());
        if (c->backside) engine_.scene.destroy(c->backside.get());
        // A back on the card's other face shows while the card is turned over.
        auto back = gs_.instantiate("Prefabs/Card", c->gameobject->name + "_back");
        // The back is only a picture: without its drag behaviour and hit area it cannot be picked
        // up in place of the card.
        back->destroyBehaviour<DragCard>();
        back->hitArea.reset();
        engine_.scene.setParent(back.get(), c->gameobject.get());
        back->position = {0, 0, 0};
        back->scale = {1, 1, 1};
        back->rotation = {0, 180, 0};
        c->backside = back;
        c->setTexture();
        // Kept so that finish(), a new deal or the destructor can destroy the backs.
        backs_.push_back(back);
    }
    ay_ = -0.5f;
    vels_.assign(gs_.cardList.size(), {});
    rots_.assign(gs_.cardList.size(), {});
    launched_.assign(gs_.cardList.size(), false);
    launchIndex_ = 0;
    skipFrame_ = false;
    begin(Kind::spray, 0);
}

// True only on the first frame of a press: it compares the button with its state at the previous
// call and then stores the new one, so call it once a frame.
bool Celebrations::pressBegan() {
    bool now = engine_.input().mouseButton(0);
    bool began = now && !wasPressed_;
    wasPressed_ = now;
    return began;
}

void Celebrations::frame() {
    if (!running_) return;
    if (gs_.gameState == GameScript::GameState::playing) {
        // A new deal took the cards over (e.g. space while waiting): stop
        // without touching them.
        running_ = false;
        for (auto& b : backs_) engine_.scene.destroy(b.get());
        backs_.clear();
        for (Card* c : gs_.cardList)
            if (c->backside && c->backside->destroyed()) c->backside.reset();
        return;
    }
    // Covered by something that saved the state (a dialog): wait for it.
    if (gs_.gameState != GameScript::GameState::gameover) return;
    // Tested before the start time, so a press during the gathering ends the run too.
    if (pressBegan()) {
        finish();
        return;
    }
    if (engine_.clock().realtime + 1e-9 < startAt_) return;
    ++frames_;
    bool more = true;
    switch (kind_) {
    case Kind::snake: more = doSnakeAnimation(); break;
    case Kind::bounce: more = doBounceAnimation(); break;
    case Kind::spin: more = doSpinAnimation(); break;
    case Kind::pyramid: more = doPyramidAnimation(); break;
    case Kind::spray: more = doSprayAnimation(); break;
    }
    if (!more) finish();
}

// Runs until every card has reached the parking depth, which each path tween sets when it
// completes.
bool Celebrations::doSnakeAnimation() {
    bool all = true;
    for (size_t k = 0; k < gs_.cardList.size(); ++k) {
        auto& obj = gs_.cardList[k]->gameobject;
        Vec3 p = obj->position;
        if (p.z < 10) {
            all = false;
            // Faces along its way: the direction it moved since the last frame.
            Vec3 d = p - lastPos_[k];
            // The threshold lets a card that hardly moved keep its last turn. Moving straight up
            // gives 90 - 90 = 0, an upright card.
            if (std::abs(d.x) + std::abs(d.y) > 0.01f) obj->rotation = {0, 0, std::atan2(d.y, d.x) / kDeg - 90};
        }
        lastPos_[k] = p;
    }
    return !all;
}

bool Celebrations::doBounceAnimation() {
    Screen sc = screen();
    int r = sc.retina;
    int w = sc.width / r, h = sc.height / r;
    // For a 1080 x 1920 screen r is 3, w 360 and h 640: the walls stand at x = 240 and -240, the
    // floor at y = 320 - 570 = -250, and gone is -400.
    float c = static_cast<float>(w / 2 + 20 * r), d = static_cast<float>(h / 2 - 190 * r);
    float gone = d - 50.0f * static_cast<float>(r);
    bool hasVisible = false;
    for (size_t k = 0; k < gs_.cardList.size(); ++k) {
        auto& obj = gs_.cardList[k]->gameobject;
        Vec3& v = vels_[k];
        Vec3 p = obj->position + v;
        if (done_ > 0 && p.y < d) {
            v.y = -v.y;
            p.y = d;
        }
        // Once the floor has gone, a card still above the margin keeps it going.
        if (p.y > gone) hasVisible = true;
        if (p.x > c) {
            v.x = -v.x;
            p.x = c;
        } else if (p.x < -c) {
            v.x = -v.x;
            p.x = -c;
        }
        v.y += ay_;
        obj->position = {p.x, p.y, -3};
    }
    --done_;
    return done_ > 0 || hasVisible;
}

bool Celebrations::doSpinAnimation() {
    // The radius grows from 0 to its peak at done_ = 60 and shrinks again; with retina 3 the peak
    // is 60 * 3 * 1.6 = 288.
    float r = static_cast<float>(done_ > 60 ? 120 - done_ : done_) * static_cast<float>(retina()) * 2 * 0.8f;
    spinRadius_ = r;
    for (size_t k = 0; k < gs_.cardList.size(); ++k) {
        // 360 / 52 degrees, which spreads 52 cards over one full circle.
        float o = static_cast<float>(k) * 6.923077f;
        float y = r * std::sin(4 * o);
        float a = (o + 6.0f * static_cast<float>(done_)) * kDeg;
        auto& obj = gs_.cardList[k]->gameobject;
        obj->position = {-y * std::sin(a), y * std::cos(a), -10};
        obj->rotation = {0, 0, -3.0f * static_cast<float>(done_) - o};
    }
    // Each pass takes 120 steps, so two passes end the run on step 240.
    if (--done_ < 1) {
        if (--repeats_ <= 0) return false;
        done_ = 120;
    }
    return true;
}

bool Celebrations::doPyramidAnimation() {
    --pyramidDone;
    // A card leaves on every second step, the first at once because pyramidStep starts at 1. With
    // 52 cards the last leaves on step 103, and the 120 steps set then let it land and the pyramid
    // stand until step 223.
    if (pyramidCard < static_cast<int>(gs_.cardList.size()) && --pyramidStep <= 0) {
        Card* c = gs_.cardList[static_cast<size_t>(pyramidCard)];
        engine_.tweens.killAll(c->gameobject.get());
        Vec3 p = c->position();
        c->setPosition({p.x, p.y, p.z - 50});
        // Exact seat depths keep each row in front of the one above it.
        engine_.tweens.move(c->gameobject, pyramidSeat(pyramidCard), 0.4f);
        ++pyramidCard;
        pyramidDone = 120;
        pyramidStep = 2;
    }
    return pyramidDone > 0;
}

bool Celebrations::doSprayAnimation() {
    Screen sc = screen();
    int r = sc.retina;
    float sw = static_cast<float>(sc.width / r) / 2 + 20.0f * static_cast<float>(r);
    float sh = static_cast<float>(sc.height / r) / 2 - 190.0f * static_cast<float>(r);
    float gone = sh - 50.0f * static_cast<float>(r);
    auto& rng = plat::Random::global();
    size_t n = gs_.cardList.size();
    // Launches one card on every other step, so card k starts on step 2k + 1.
    if (!skipFrame_ && launchIndex_ < static_cast<int>(n)) {
        size_t k = static_cast<size_t>(launchIndex_++);
        float vx = rng.range(-4.0f, 4.0f);
        float vy = rng.range(6.0f, 12.0f);
        vels_[k] = {vx, vy, 0};
        float ry = rng.range(-4.0f, 4.0f);
        float rz = rng.range(-2.0f, 2.0f);
        rots_[k] = {0, ry, rz};
        launched_[k] = true;
    }
    skipFrame_ = !skipFrame_;
    bool hasVisible = false;
    for (size_t k = 0; k < n; ++k) {
        auto& obj = gs_.cardList[k]->gameobject;
        if (launched_[k]) {
            Vec3& v = vels_[k];
            // Moves by the old speed before the pull is added: a card launched at 8 with a pull of
            // -0.5 climbs for 16 steps, 68 units in all.
            Vec3 p = obj->position + v;
            if (p.x > sw || p.x < -sw) {
                v.x = -v.x;
                p.x = std::clamp(p.x, -sw, sw);
            }
            v.y += ay_;
            obj->position = {p.x, p.y, -43};
            obj->rotation += rots_[k];
        }
        // Cards still waiting count as well, so those lying above the margin keep the run going
        // until they have flown.
        if (obj->position.y > gone) hasVisible = true;
    }
    return hasVisible;
}

void Celebrations::finish() {
    for (Card* c : gs_.cardList) {
        // Comes before the parking, as a live tween would carry the card off again.
        engine_.tweens.killAll(c->gameobject.get());
        c->gameobject->position = kParked;
        c->gameobject->rotation = {0, 0, 0};
        c->isAnimating = false;
        c->resetScale();
    }
    for (auto& b : backs_) engine_.scene.destroy(b.get());
    backs_.clear();
    for (Card* c : gs_.cardList)
        if (c->backside && c->backside->destroyed()) c->backside.reset();
    running_ = false;
    // Hands the table on only once the cards are parked and the run is marked as over.
    gs_.gameState = gs_.nextGameState;
}
