// The whole engine with the table in it, drawn by SDL's off-screen video
// driver and heard through its dummy audio driver: no display needed.
#include <SDL.h>
#include <SDL_mixer.h>
#include <gtest/gtest.h>
#include <unistd.h>

#include <cstdlib>
#include <filesystem>


#include "prefs/secure_player_prefs.h"
#include "map/calendar_script.h"
#include "platform/sdl/sdl_engine.h"
#include "platform/settings.h"
#include "shell/celebrations.h"
#include "shell/shell.h"
#include "table/game_script.h"

using namespace plat;

namespace {

class OffscreenWindow : public ::testing::Test {
protected:
    void SetUp() override {
        setenv("SDL_VIDEODRIVER", "offscreen", 1);
        setenv("SDL_AUDIODRIVER", "dummy", 1);
        dir = std::filesystem::temp_directory_path() / ("sol_window_" + std::to_string(::getpid()) + "_" +
                                                        ::testing::UnitTest::GetInstance()->current_test_info()->name());
        std::filesystem::remove_all(dir);
        SdlOptions o;
        o.fixedStep = true;
        engine = std::make_unique<SdlEngine>(dir.string(), o);
        std::string error;
        if (!engine->open(error)) GTEST_SKIP() << "no off-screen video here: " << error;
        engine->keepLastFrame = true;
        SecurePlayerPrefs::Release();
        SecurePlayerPrefs::Init(engine->settings());
        gs = std::make_unique<GameScript>(*engine);
        gs->cs = &cs;
        celebrations = std::make_unique<Celebrations>(*gs);
        engine->addUpdate([this] { gs->Update(); });
        shell = std::make_unique<Shell>(*gs);
        // The rules tutorial has been seen: the table takes the input.
        engine->settings().setInt(gs->tutorialKey, 5);
        gs->Start();
        cs.shown = false;
        gs->resetGame(0, true);
    }
    void TearDown() override {
        if (engine) engine->stopTimers();
        shell.reset();
        celebrations.reset();
        gs.reset();
        SecurePlayerPrefs::Release();
        engine.reset();
        unsetenv("SDL_VIDEODRIVER");
        unsetenv("SDL_AUDIODRIVER");
        std::filesystem::remove_all(dir);
    }
    void frames(int n) {
        for (int i = 0; i < n; ++i) engine->frame();
    }
    // Colour of the last frame at a world point.
    std::array<uint8_t, 3> at(Vec3 world) {
        Vec3 s = engine->camera.worldToScreen(world);
        int x = static_cast<int>(s.x), y = engine->screenHeight() - 1 - static_cast<int>(s.y);
        const auto& px = engine->lastFrame();
        size_t i = (static_cast<size_t>(y) * static_cast<size_t>(engine->screenWidth()) + static_cast<size_t>(x)) * 4;
        return {px[i], px[i + 1], px[i + 2]};
    }
    std::filesystem::path dir;
    std::unique_ptr<SdlEngine> engine;
    calendarScript cs;
    std::unique_ptr<GameScript> gs;
    std::unique_ptr<Celebrations> celebrations;
    std::unique_ptr<Shell> shell;
};

bool isFelt(std::array<uint8_t, 3> c) { return c[0] == 24 && c[1] == 104 && c[2] == 58; }

} // namespace

TEST_F(OffscreenWindow, DrawsTheDealtTable) {
    frames(90);
    ASSERT_EQ(engine->lastFrame().size(), 540u * 960u * 4u);
    // Faces on the tableau tops, a back on the stock, felt between the piles.
    // Left of the middle pip of the first pile's face: plain card.
    auto top = at(gs->tablePile[0]->lastCard()->position() + Vec3{-16, 0, 0});
    EXPECT_GT(top[0], 200);
    EXPECT_GT(top[1], 200);
    auto stock = at(gs->deckPile->lastCard()->position());
    EXPECT_GT(stock[0], stock[2] + 50); // the red back
    EXPECT_TRUE(isFelt(at({-125, 120, 0})));
}

// Before the first frame is shown the start-up's settings writes wait in
// memory; the first frame commits them.
TEST_F(OffscreenWindow, StartUpWritesWaitForTheFirstFrame) {
    std::string db = (dir / "settings.db").string();
    engine->settings().setInt("startUpProbe", 1);
    EXPECT_TRUE(engine->settings().save());
    EXPECT_FALSE(plat::SqliteSettings(db).hasKey("startUpProbe"));
    frames(1);
    EXPECT_EQ(plat::SqliteSettings(db).getInt("startUpProbe"), 1);
    // Released, a save writes at once again.
    engine->settings().setInt("startUpProbe", 2);
    EXPECT_TRUE(engine->settings().save());
    EXPECT_EQ(plat::SqliteSettings(db).getInt("startUpProbe"), 2);
}

TEST_F(OffscreenWindow, ResizingTheWindowResizesTheScreenAndTheLayout) {
    frames(2);
    EXPECT_EQ(engine->screenWidth(), 540);
    SDL_SetWindowSize(engine->window(), 400, 900); // a tall phone's shape
    frames(3);
    EXPECT_EQ(engine->screenWidth(), 400);
    EXPECT_EQ(engine->screenHeight(), 900);
    EXPECT_EQ(engine->camera.screenHeight, 900);
    EXPECT_FLOAT_EQ(engine->camera.orthographicSize, 400);
    EXPECT_EQ(engine->lastFrame().size(), 400u * 900u * 4u);
}

TEST_F(OffscreenWindow, AClickOnTheMenuBarOpensTheOptions) {
    frames(60);
    // "Options" sits at canvas (-375, -880): pixel (82, 920) in a 540 x 960 window.
    engine->setScript(parseInputScript("1.2 down 82 920\n1.25 up\n").events);
    frames(30);
    EXPECT_TRUE(shell->optionsDialog->active);
    EXPECT_EQ(gs->gameState, GameScript::GameState::overlaid);
}

// The statistics page's Reset answers a click (the scroll view below it
// does not take the press) and asks before it clears anything.
TEST_F(OffscreenWindow, TheStatisticsResetAnswersAClickAndAsksFirst) {
    frames(60);
    gs->gameStatsDraw1.gamesWon = 0;
    gs->stats.accumulateDraw1(true, 100, 90, 640, false, 1);
    // "Options" at canvas (-375, -880): pixel (82, 920); its "Statistics" at
    // canvas (-170, -70): pixel (185, 515); Reset at the top right, 84 x 26
    // from (436, 50) at this size.
    engine->setScript(parseInputScript("1.2 down 82 920\n1.25 up\n1.6 down 185 515\n1.65 up\n2.2 move 478 63\n2.3 down 478 63\n2.35 up\n").events);
    frames(90);
    ASSERT_EQ(gs->gameState, GameScript::GameState::stats);
    ASSERT_TRUE(gs->statsPages);
    EXPECT_TRUE(gs->statsPages->confirmingReset);
    EXPECT_EQ(gs->stats.gameStatsDraw1.gamesWon, 1);
    // Yes sits left of No, where Reset was: (342, 50), 84 x 26.
    engine->setScript(parseInputScript("2.6 move 384 63\n2.65 down 384 63\n2.7 up\n").events);
    frames(25);
    EXPECT_FALSE(gs->statsPages->confirmingReset);
    EXPECT_EQ(gs->stats.gameStatsDraw1.gamesWon, 0);
}

namespace {
void push(SDL_Event e) { ASSERT_EQ(SDL_PushEvent(&e), 1) << SDL_GetError(); }

SDL_Event mouseButton(Uint32 type, int x, int y) {
    SDL_Event e{};
    e.type = type;
    e.button.button = SDL_BUTTON_LEFT;
    e.button.state = type == SDL_MOUSEBUTTONDOWN ? SDL_PRESSED : SDL_RELEASED;
    e.button.x = x;
    e.button.y = y;
    return e;
}

SDL_Event finger(Uint32 type, float x, float y) {
    SDL_Event e{};
    e.type = type;
    e.tfinger.x = x;
    e.tfinger.y = y;
    return e;
}

SDL_Event key(Uint32 type, SDL_Keycode k) {
    SDL_Event e{};
    e.type = type;
    e.key.keysym.sym = k;
    e.key.state = type == SDL_KEYDOWN ? SDL_PRESSED : SDL_RELEASED;
    return e;
}
} // namespace

TEST_F(OffscreenWindow, MouseAndTouchTapTheStockAndKeysReachTheTable) {
    frames(90);
    // The stock in window pixels (origin top left).
    Vec3 s = engine->camera.worldToScreen(gs->deckPile->position());
    int x = static_cast<int>(s.x), y = engine->screenHeight() - static_cast<int>(s.y);
    push(mouseButton(SDL_MOUSEBUTTONDOWN, x, y));
    push(mouseButton(SDL_MOUSEBUTTONUP, x, y));
    frames(30);
    EXPECT_EQ(gs->wastePile->count(), 1);
    // Touch comes as fractions of the window.
    float fx = static_cast<float>(x) / 540.0f, fy = static_cast<float>(y) / 960.0f;
    push(finger(SDL_FINGERDOWN, fx, fy));
    push(finger(SDL_FINGERUP, fx, fy));
    frames(30);
    EXPECT_EQ(gs->wastePile->count(), 2);
    // A press elsewhere on the felt moves nothing.
    push(finger(SDL_FINGERDOWN, 0.5f, 0.7f));
    push(finger(SDL_FINGERUP, 0.5f, 0.7f));
    frames(30);
    EXPECT_EQ(gs->wastePile->count(), 2);
    // P pauses the table on release.
    push(key(SDL_KEYDOWN, SDLK_p));
    push(key(SDL_KEYUP, SDLK_p));
    frames(3);
    EXPECT_EQ(gs->gameState, GameScript::GameState::pausing);
}

// The window minimised, or left for another, pauses the application: the
// game's clock stands still meanwhile and runs on once the window is back.
TEST_F(OffscreenWindow, TheClockStopsWhileTheWindowIsMinimisedOrLeft) {
    frames(90);
    push(key(SDL_KEYDOWN, SDLK_d));
    push(key(SDL_KEYUP, SDLK_d));
    frames(60);
    ASSERT_GT(gs->actualTime, 0.5f);
    struct Case { const char* name; Uint8 away, back; };
    for (Case c : {Case{"minimised", SDL_WINDOWEVENT_MINIMIZED, SDL_WINDOWEVENT_RESTORED},
                   Case{"focus lost", SDL_WINDOWEVENT_FOCUS_LOST, SDL_WINDOWEVENT_FOCUS_GAINED}}) {
        SCOPED_TRACE(c.name);
        SDL_Event e{};
        e.type = SDL_WINDOWEVENT;
        e.window.event = c.away;
        push(e);
        frames(2);
        ASSERT_TRUE(engine->paused());
        float before = gs->actualTime;
        frames(240);
        EXPECT_NEAR(gs->actualTime, before, 0.05f);
        e.window.event = c.back;
        push(e);
        frames(60);
        EXPECT_FALSE(engine->paused());
        EXPECT_NEAR(gs->actualTime, before + 1, 0.1f);
    }
}

TEST_F(OffscreenWindow, CelebrationsRunInTheWindow) {
    frames(60);
    gs->nextGameState = GameScript::GameState::gamewon;
    gs->gameState = GameScript::GameState::gameover;
    celebrations->start(Celebrations::Kind::spray);
    int n = 0;
    while (celebrations->running() && n < 2000) {
        engine->frame();
        ++n;
    }
    EXPECT_FALSE(celebrations->running());
    EXPECT_EQ(gs->gameState, GameScript::GameState::gamewon);
}

// Idle, the window draws nothing new, yet every frame's steps run on time:
// the update callbacks each frame, the clock by the frame step, the timers
// and posted actions at their moment. A text that changes (the table's clock,
// once a second) is drawn at once, and only then.
TEST_F(OffscreenWindow, AnIdleWindowDrawsNothingNewButKeepsItsStepsOnTime) {
    frames(120); // the deal settles
    int updates = 0, frame = 0, timerAt = -1, postedAt = -1;
    engine->addUpdate([&] { ++updates; });
    frames(2);
    uint64_t drawn = engine->drawnFrames(), skipped = engine->skippedFrames();
    std::vector<uint8_t> before = engine->lastFrame();
    double start = engine->clock().realtime;
    engine->timers().runAfter(500, [&] { timerAt = frame; });
    gs->RunOnMainAfter(1.0f, [&] { postedAt = frame; });
    for (frame = 1; frame <= 120; ++frame) engine->frame();
    EXPECT_EQ(updates, 122);
    EXPECT_EQ(engine->drawnFrames(), drawn);
    EXPECT_EQ(engine->skippedFrames(), skipped + 120);
    EXPECT_NEAR(engine->clock().realtime - start, 2.0, 1e-4);
    EXPECT_GE(timerAt, 30);
    EXPECT_LE(timerAt, 31);
    EXPECT_GE(postedAt, 60);
    EXPECT_LE(postedAt, 61);
    EXPECT_EQ(engine->lastFrame(), before);

    // The table's clock runs: its text changes each whole second, and each
    // change is drawn in the frame it happens.
    gs->actualTime = 0;
    drawn = engine->drawnFrames();
    std::string shown = gs->hud.timeText && gs->hud.timeText->text ? gs->hud.timeText->text->text : "";
    int changes = 0;
    for (int i = 0; i < 150; ++i) {
        uint64_t d = engine->drawnFrames();
        engine->frame();
        std::string now = gs->hud.timeText && gs->hud.timeText->text ? gs->hud.timeText->text->text : "";
        if (now != shown) {
            ++changes;
            shown = now;
            EXPECT_EQ(engine->drawnFrames(), d + 1) << "not drawn at " << now;
        }
    }
    EXPECT_NEAR(gs->actualTime, 2.5f, 1e-3f);
    EXPECT_EQ(shown, "0:02");
    EXPECT_GE(changes, 2);
    EXPECT_EQ(engine->drawnFrames(), drawn + static_cast<uint64_t>(changes));
    EXPECT_NE(engine->lastFrame(), before);

    // A screenshot asked for is taken though nothing changed.
    std::string png = (dir / "idle.png").string();
    engine->requestScreenshot(png);
    engine->frame();
    EXPECT_TRUE(std::filesystem::exists(png));
}

// A frame in which only a text changed (the table's clock) is drawn just
// where the text was and is: the pixels equal the whole frame drawn anew,
// also with an immediate-mode page open over the table.
TEST_F(OffscreenWindow, AFrameDrawnWhereATextChangedEqualsTheWholeFrame) {
    auto wholeFrameAgain = [&] {
        SDL_Event e{};
        e.type = SDL_WINDOWEVENT;
        e.window.event = SDL_WINDOWEVENT_EXPOSED;
        e.window.windowID = SDL_GetWindowID(engine->window());
        SDL_PushEvent(&e);
        uint64_t drawn = engine->drawnFrames(), parts = engine->partFrames();
        engine->frame();
        EXPECT_EQ(engine->drawnFrames(), drawn + 1);
        EXPECT_EQ(engine->partFrames(), parts);
        return engine->lastFrame();
    };
    auto tickDrawnInPart = [&](const char* when) {
        uint64_t parts = engine->partFrames();
        for (int i = 0; i < 150 && engine->partFrames() == parts; ++i) engine->frame();
        EXPECT_EQ(engine->partFrames(), parts + 1) << when;
        std::vector<uint8_t> part = engine->lastFrame();
        std::vector<uint8_t> whole = wholeFrameAgain();
        ASSERT_EQ(part.size(), whole.size()) << when;
        size_t differ = 0;
        for (size_t i = 0; i < part.size(); ++i) differ += part[i] != whole[i];
        EXPECT_EQ(differ, 0u) << when;
    };
    frames(120); // the deal settles
    gs->actualTime = 0;
    tickDrawnInPart("the table");
    tickDrawnInPart("the next second");
    // Over the clock, half see-through: drawn twice there it would darken.
    engine->addGui([this] {
        Gui& g = engine->gui();
        Vec2 size = g.screenSize();
        g.setColor({1, 1, 1, 0.5f});
        g.box({0, 0, size.x, size.y / 3}, "a page over the table");
        g.setColor({1, 1, 1, 1});
    });
    frames(3);
    tickDrawnInPart("with a page open");
}

// Between frames the window waits for events: to the next frame's moment at
// about 60 a second while anything is drawn or tweened; idle, at 20 a second
// but never past the next whole second, when the countdowns' texts change.
TEST(IdleWait, WaitsLongerOnlyWhenNothingIsDrawnOrTweened) {
    struct Case {
        const char* what;
        uint64_t undrawn;
        bool tweening;
        double frameMs, toSecond;
        int wait;
    };
    const Case cases[] = {
        {"drawing", 0, false, 4, 900, 12},
        {"a slow frame", 0, false, 15.5, 900, 0},
        {"not idle long enough yet", kIdleAfterFrames - 1, false, 1, 900, 15},
        {"idle", kIdleAfterFrames, false, 1, 900, 49},
        {"idle, a second about to tick", kIdleAfterFrames + 100, false, 1, 20.5, 21},
        {"idle, the second just ticked", kIdleAfterFrames, false, 1, 0, 1},
        {"a tween runs", kIdleAfterFrames + 100, true, 1, 900, 15},
    };
    for (const Case& c : cases) EXPECT_EQ(idleWaitMs(c.undrawn, c.tweening, c.frameMs, c.toSecond), c.wait) << c.what;
}

// A device asked for later opens at the first sound, or when the window
// says so, whichever comes first; the sound asked for is played.
TEST(SdlAudioDevice, OpensLaterAtTheFirstSoundOrWhenAsked) {
    setenv("SDL_AUDIODRIVER", "dummy", 1);
    for (bool bySound : {true, false}) {
        SdlAudio audio;
        audio.openLater();
        EXPECT_FALSE(audio.isOpen());
        if (bySound) audio.play("effect", "applause", false, 1, 1);
        else audio.openPending();
        if (!audio.isOpen()) GTEST_SKIP() << "no dummy audio";
        EXPECT_EQ(Mix_Playing(-1), bySound ? 1 : 0) << bySound;
        audio.close();
    }
    unsetenv("SDL_AUDIODRIVER");
}

TEST(SdlAudioDevice, PlaysClipsOnTheirSources) {
    setenv("SDL_AUDIODRIVER", "dummy", 1);
    SdlAudio audio;
    std::string why;
    if (!audio.open(&why)) GTEST_SKIP() << "no dummy audio: " << why;
    EXPECT_EQ(Mix_Playing(-1), 0);
    audio.play("effect", "applause", false, 1, 1);
    audio.play("card", "deal2", false, 1, 1.07f);
    EXPECT_EQ(Mix_Playing(-1), 2);
    // A new clip on a source replaces the one it played.
    audio.play("effect", "harp", false, 0.5f, 1);
    EXPECT_EQ(Mix_Playing(-1), 2);
    audio.stop("effect");
    EXPECT_EQ(Mix_Playing(-1), 1);
    audio.play("effect", "no such clip", false, 1, 1);
    EXPECT_EQ(Mix_Playing(-1), 1);
    audio.close();
    unsetenv("SDL_AUDIODRIVER");
}
