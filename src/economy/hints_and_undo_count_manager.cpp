/*
 * Keeps the table's hint and undo counts in the engine's plain settings and spends, refills and
 * prices them. Reads go through countOf, which stores a full count when the key is missing. With
 * nothing left, UseHint and CanUseUndo ask for the matching dialog through a hook; the refill
 * methods set a count again or start the unlimited period, and take gems from
 * InventoryManager::instance where a price applies.
 */
#include "economy/hints_and_undo_count_manager.h"

#include "economy/economy_util.h"
#include "economy/inventory_manager.h"
#include "table/game_script.h"

HintsAndUndoCountManager* HintsAndUndoCountManager::instance = nullptr;

HintsAndUndoCountManager::HintsAndUndoCountManager(GameScript& gs) : gs_(gs) { instance = this; }

HintsAndUndoCountManager::~HintsAndUndoCountManager() {
    // A newer manager may have taken the static pointer already; then it stays.
    if (instance == this) instance = nullptr;
}

// The first read stores the full count, so a later change of numHints or numUndos leaves it alone
// until a refill.
int HintsAndUndoCountManager::countOf(const char* key, int full) {
    auto& settings = gs_.engine.settings();
    if (!settings.hasKey(key)) {
        settings.setInt(key, full);
        settings.save();
    }
    return settings.getInt(key);
}

int HintsAndUndoCountManager::GetNumHintsLeft() { return countOf(hint_key, numHints); }
int HintsAndUndoCountManager::GetNumUndosLeft() { return countOf(undo_key, numUndos); }

// Checks and takes a hint in one call; false means that nothing was taken.
bool HintsAndUndoCountManager::UseHint() {
    int left = GetNumHintsLeft();
    if (left <= 0) {
        gs_.analytics->logEvent("tap_hint_button_cant_use");
        if (hooks.showOutOfHintsDialog) hooks.showOutOfHintsDialog();
        return false;
    }
    gs_.engine.settings().setInt(hint_key, left - 1);
    gs_.engine.settings().save();
    gs_.analytics->logEvent("tap_hint_button");
    return true;
}

// Takes nothing: UseUndo does that, and it fails without opening a dialog, so ask here first.
bool HintsAndUndoCountManager::CanUseUndo() {
    if (GetNumUndosLeft() > 0) return true;
    gs_.analytics->logEvent("tap_undo_button_cant_use");
    if (hooks.showOutOfUndoDialog) hooks.showOutOfUndoDialog();
    return false;
}

bool HintsAndUndoCountManager::UseUndo() {
    int left = GetNumUndosLeft();
    if (left <= 0) return false;
    gs_.engine.settings().setInt(undo_key, left - 1);
    gs_.engine.settings().save();
    gs_.analytics->logEvent("tap_undo_button");
    return true;
}

// Sets the count to numHints whatever was left, then charges. A charged refill needs a balance
// that covers the price beforehand, because RemoveGems reports no failure to its caller.
void HintsAndUndoCountManager::RefillHints(bool chargeGems) {
    gs_.engine.settings().setInt(hint_key, numHints);
    gs_.engine.settings().save();
    if (chargeGems && InventoryManager::instance) {
        InventoryManager::instance->RemoveGems(priceOfHint);
        gs_.analytics->logEvent("use_gems", "purpose", std::string("refill_hints"));
    }
}

void HintsAndUndoCountManager::RefillUndos(bool chargeGems) {
    gs_.engine.settings().setInt(undo_key, numUndos);
    gs_.engine.settings().save();
    if (chargeGems && InventoryManager::instance) {
        InventoryManager::instance->RemoveGems(priceOfUndo);
        gs_.analytics->logEvent("use_gems", "purpose", std::string("refill_undos"));
    }
}

// Hints and undos share one period, so this and RefillUndos_INF go through the same unlock and
// differ in the event they log. The stored counts are not touched.
void HintsAndUndoCountManager::RefillHints_INF() {
    if (!InventoryManager::instance) return;
    InventoryManager::instance->UnlockHoursOfHintsUndos();
    InventoryManager::instance->RemoveGems(InventoryManager::hintsUndosPrice_inf);
    gs_.analytics->logEvent("use_gems", "purpose", std::string("refill_hints_inf"));
}

void HintsAndUndoCountManager::RefillUndos_INF() {
    if (!InventoryManager::instance) return;
    InventoryManager::instance->UnlockHoursOfHintsUndos();
    InventoryManager::instance->RemoveGems(InventoryManager::hintsUndosPrice_inf);
    gs_.analytics->logEvent("use_gems", "purpose", std::string("refill_undos_inf"));
}

// Replaces the count: with 2 left and numberToAdd at 5, the result is 5.
void HintsAndUndoCountManager::RefillHintsFromRewardedVideo(int numberToAdd) {
    gs_.engine.settings().setInt(hint_key, numberToAdd);
    gs_.engine.settings().save();
    gs_.analytics->logEvent("refill_hints_rewarded");
}

void HintsAndUndoCountManager::RefillUndosFromRewardedVideo(int numberToAdd) {
    gs_.engine.settings().setInt(undo_key, numberToAdd);
    gs_.engine.settings().save();
    gs_.analytics->logEvent("refill_undos_rewarded");
}

// New maxima reach a stored count at the next RefillHints or RefillUndos: if 7 are left when the
// maximum rises to 20, the 7 stays until then.
void HintsAndUndoCountManager::UpdateDefaults() {
    numHints = econ::remoteInt(gs_, "max_num_hints", 15);
    numUndos = econ::remoteInt(gs_, "max_num_undos", 15);
    priceOfUndo = econ::remoteInt(gs_, "num_gems_to_refill_undo", 4);
    priceOfHint = econ::remoteInt(gs_, "num_gems_to_refill_hints", 4);
}
