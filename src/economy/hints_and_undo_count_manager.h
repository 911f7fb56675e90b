#pragma once
#include <functional>
#include <string>

#include "platform/hooks.h"

class GameScript;

// The table's hint and undo allowance: counts in plain settings, refills for
// gems, rewarded videos or the six-hour period of the wallet.
class HintsAndUndoCountManager {
public:
    explicit HintsAndUndoCountManager(GameScript& gs);
    ~HintsAndUndoCountManager();
    static HintsAndUndoCountManager* instance;
    static HintsAndUndoCountManager& Instance() { return *instance; }

    static constexpr const char* hint_key = "hint_key";
    static constexpr const char* undo_key = "undo_key";
    int numHints = 15;
    int numUndos = 15;
    // Until the first successful remote fetch of a run.
    int priceOfHint = 3;
    int priceOfUndo = 5;

    int GetNumHintsLeft();
    int GetNumUndosLeft();
    bool UseHint();
    bool CanUseUndo();
    bool UseUndo();
    void RefillHints(bool chargeGems);
    void RefillUndos(bool chargeGems);
    void RefillHints_INF();
    void RefillUndos_INF();
    void RefillHintsFromRewardedVideo(int numberToAdd);
    void RefillUndosFromRewardedVideo(int numberToAdd);
    void UpdateDefaults();

    // The calls out of the allowance, set by the economy.
    struct Hooks {
        plat::HookSet set;
        // Economy: the out-of-hints dialog.
        plat::Hook<void()> showOutOfHintsDialog{set, "showOutOfHintsDialog"};
        // Economy: the out-of-undos dialog.
        plat::Hook<void()> showOutOfUndoDialog{set, "showOutOfUndoDialog"};
    } hooks;

private:
    int countOf(const char* key, int full);
    GameScript& gs_;
};
