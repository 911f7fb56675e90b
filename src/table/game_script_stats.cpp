/*
 * Connects the game to its statistics and rules pages and passes finished games on to the stats
 * object. Opening a page stores the current gameState, OnGUI draws the page while that state
 * lasts, and Done restores the stored one.
 */
#include "prefs/remote_settings.h"
#include "prefs/secure_player_prefs.h"
#include "table/game_script.h"
#include "platform/canvas.h"

void GameScript::accumulateDraw1(bool didWin, int32_t time, int32_t m, int32_t s, bool hadUndo, int32_t sd) {
    stats.accumulateDraw1(didWin, time, m, s, hadUndo, sd);
}

void GameScript::accumulateDraw3(bool didWin, int32_t time, int32_t m, int32_t s, bool hadUndo, int32_t sd) {
    stats.accumulateDraw3(didWin, time, m, s, hadUndo, sd);
}

void GameScript::showStats() {
    // Without this check a second call would store the stats state itself, and Done could no
    // longer leave the page.
    if (gameState == GameState::stats) return;
    statsSavedGameState = gameState;
    gameState = GameState::stats;
}

void GameScript::showRules() {
    if (gameState == GameState::rules) return;
    // Kept apart from the statistics page's saved state, so rules opened over statistics return
    // there.
    rulesSavedGameState = gameState;
    gameState = GameState::rules;
}

void GameScript::closeRules() {
    if (gameState == GameState::rules) gameState = rulesSavedGameState;
}

void GameScript::OnGUI() {
    if (gameState != GameState::stats && gameState != GameState::rules) return;
    if (!statsPages) {
        statsPages = std::make_unique<GameStatsPages>(engine.gui(), &engine.input(), retina);
    }
    // Laid out for the window as it is now: a resize re-lays the page.
    plat::PageFrame frame = plat::PageFrame::fit(engine.screenWidth(), engine.screenHeight(),
                                                  retinaFor(engine.screenWidth(), engine.screenHeight()));
    statsPages->setFrame(frame.area, frame.scale);
    if (gameState == GameState::stats) {
        if (statsPages->drawStatsScreen(stats) == GameStatsPages::PageAction::Done) gameState = statsSavedGameState;
    } else if (statsPages->drawRulesScreen() == GameStatsPages::PageAction::Done) {
        closeRules();
    }
}

plat::Task<void> GameScript::InitializeRemoteConfig() {
    // Without remote settings the caller still gets a task, one that carries an error.
    if (remoteSettings) return remoteSettings->InitializeRemoteConfig();
    plat::TaskSource<void> none;
    none.setError({1, "no remote settings"});
    return none.task();
}
