#include "economy/economy.h"

#include "prefs/remote_settings.h"
#include "table/game_script.h"

Economy::Economy(GameScript& g) : gs(g) {
    inventory = std::make_unique<InventoryManager>(gs);
    dailyRewards = std::make_unique<DailyRewardsManager>(gs);
    lives = std::make_unique<LivesManager>(gs);
    hintsUndos = std::make_unique<HintsAndUndoCountManager>(gs);

    gs.hasUnlockedUndos = [this] { return dailyRewards->HasUnlockedUndos(); };
    gs.hasUnlockedHints = [this] { return dailyRewards->HasUnlockedHints(); };
    gs.hasUnlimitedHintsUndos = [this] { return inventory->HasUnlimitedHintsUndos(); };
    gs.canUseUndo = [this] { return hintsUndos->CanUseUndo(); };
    gs.useUndo = [this] { hintsUndos->UseUndo(); };
    gs.useHint = [this] { return hintsUndos->UseHint(); };
    gs.hasUnlimitedLives = [this] { return inventory->HasUnlimitedLives(); };
    attachRemoteSettings();

    updateId_ = gs.engine.addUpdate([this] { lives->Update(); });
}

Economy::~Economy() {
    gs.engine.removeCallback(updateId_);
    for (auto* hook : {&gs.hasUnlockedUndos, &gs.hasUnlockedHints, &gs.hasUnlimitedHintsUndos, &gs.canUseUndo, &gs.hasUnlimitedLives})
        *hook = nullptr;
    gs.useUndo = nullptr;
    gs.useHint = nullptr;
    if (gs.remoteSettings) {
        gs.remoteSettings->updateDefaults = nullptr;
        gs.remoteSettings->updateRefillTimer = nullptr;
        gs.remoteSettings->updateTextForHintUndoButton = nullptr;
    }
}

void Economy::attachRemoteSettings() {
    if (!gs.remoteSettings) return;
    gs.remoteSettings->updateDefaults = [this] { hintsUndos->UpdateDefaults(); };
    gs.remoteSettings->updateRefillTimer = [this] { lives->UpdateRefillTimer(); };
    gs.remoteSettings->updateTextForHintUndoButton = [this] {
        if (gs.updateTextForHintUndoButton) gs.updateTextForHintUndoButton();
    };
}

void Economy::Start() {
    if (!lives->hasBeenLoaded) lives->Init();
    inventory->RefreshPrices();
    inventory->UpdateGemsTitle();
}
