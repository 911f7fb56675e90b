#include "economy/inventory_manager.h"

#include <algorithm>

#include "economy/economy_util.h"
#include "economy/lives_manager.h"
#include "platform/datetime.h"
#include "platform/log.h"
#include "prefs/remote_settings.h"
#include "prefs/secure_player_prefs.h"
#include "table/game_script.h"

InventoryManager* InventoryManager::instance = nullptr;
int InventoryManager::livesPrice = 9;
int InventoryManager::livesPrice_inf = 89;
int InventoryManager::silverSkipPrice = 9;
int InventoryManager::goldSkipPrice = 18;
int InventoryManager::challengeSkipPrice = 4;
int InventoryManager::hintsUndosPrice_inf = 39;

namespace {
constexpr int64_t kHour = 3600 * plat::kTicksPerSecond;
} // namespace

InventoryManager::InventoryManager(GameScript& gs) : gs_(gs) {
    instance = this;
    livesPrice = 9;
    livesPrice_inf = 89;
    silverSkipPrice = 9;
    goldSkipPrice = 18;
    challengeSkipPrice = 4;
    hintsUndosPrice_inf = 39;
}

void InventoryManager::GameScript_RunOnMain(std::function<void()> f) { GameScript::RunOnMain(std::move(f)); }

InventoryManager::~InventoryManager() {
    if (subscription_ && playerInventory.valid()) playerInventory.database()->unsubscribe(subscription_);
    if (instance == this) instance = nullptr;
}

int InventoryManager::NumGemsAvailable() const { return SecurePlayerPrefs::GetInt(gems_key, kStartingGems); }

void InventoryManager::AddGemsSyncToServer(int amount) {
    int balance = NumGemsAvailable() + amount;
    SecurePlayerPrefs::SetInt(gems_key, balance);
    SecurePlayerPrefs::Save();
    CommitSyncDataToServer(std::to_string(balance));
    UpdateGemsTitle();
}

void InventoryManager::RemoveGems(int amount) {
    if (!CanAffordItem(amount)) {
        plat::Log::write("you can't afford this stuff!");
        return;
    }
    AddGemsSyncToServer(-amount);
}

int InventoryManager::priceOf(PurchaseItem item) {
    switch (item) {
    case PurchaseItem::FillLives: return livesPrice;
    case PurchaseItem::UnlimitedLives: return livesPrice_inf;
    case PurchaseItem::UnlimitedHintsUndos: return hintsUndosPrice_inf;
    case PurchaseItem::SilverSkip: return silverSkipPrice;
    case PurchaseItem::GoldSkip: return goldSkipPrice;
    case PurchaseItem::ChallengeSkip: return challengeSkipPrice;
    }
    return 0;
}

const char* InventoryManager::purposeOf(PurchaseItem item) {
    switch (item) {
    case PurchaseItem::FillLives: return "refill_lives";
    case PurchaseItem::UnlimitedLives: return "refill_lives_inf";
    case PurchaseItem::UnlimitedHintsUndos: return "refill_hints_undos_inf";
    case PurchaseItem::SilverSkip: return "silver_skip";
    case PurchaseItem::GoldSkip: return "gold_skip";
    case PurchaseItem::ChallengeSkip: return "challenge_skip";
    }
    return "";
}

bool InventoryManager::BuyItemIfAffordable(PurchaseItem item) {
    int price = priceOf(item);
    if (NumGemsAvailable() < price) return false;
    RemoveGems(price);
    gs_.analytics->logEvent("use_gems", "purpose", std::string(purposeOf(item)));
    LoagGemUsage(purposeOf(item), price);
    return true;
}

void InventoryManager::SetLocalGemToSpecificAmount(int amount) {
    SecurePlayerPrefs::SetInt(gems_key, amount);
    SecurePlayerPrefs::Save();
}

void InventoryManager::RefreshPrices() {
    livesPrice = econ::remoteInt(gs_, "gems_cost_lives", 9);
    livesPrice_inf = econ::remoteInt(gs_, "num_gems_to_refill_lives_INF", 89);
    silverSkipPrice = econ::remoteInt(gs_, "gems_cost_silver_skip", 9);
    goldSkipPrice = econ::remoteInt(gs_, "gems_cost_gold_skip", 18);
    challengeSkipPrice = econ::remoteInt(gs_, "gems_cost_challenge_skip", 4);
    hintsUndosPrice_inf = econ::remoteInt(gs_, "num_gems_to_refill_undo_hints_INF", 39);
}

void InventoryManager::UpdateGemsTitle() {
    RefreshPrices();
    if (gs_.gemTitleLabel) {
        std::string balance = std::to_string(NumGemsAvailable());
        econ::setText(gs_.gemTitleLabel, balance);
        econ::setText(gs_.gemTitleForSkipDialog, balance);
        econ::setText(gs_.gemCostForSilverSkipDialog, std::to_string(silverSkipPrice));
        econ::setText(gs_.gemCostForGoldSkipDialog, std::to_string(goldSkipPrice));
    }
    if (onGemsChanged) onGemsChanged();
}

void InventoryManager::LoagGemUsage(const std::string& storeItem, int price) {
    gs_.analytics->socialEvent("fb_mobile_spent_credits", static_cast<float>(price), {{"fb_content_type", storeItem}});
}

// The database record.

void InventoryManager::CommitSyncDataToServer(const std::string& data) {
    if (userId.empty()) return;
    if (!alreadyMonitoring) MonitorDatabase(userId);
    if (!playerInventory.valid()) return;
    playerInventory.Child("timestamp").SetServerTimestampAsync();
    playerInventory.Child("value").SetValueAsync(data);
}

void InventoryManager::MonitorDatabase(const std::string& uid) {
    if (uid.empty()) return;
    plat::Database* db = gs_.engine.services.database;
    if (!db) {
        plat::Log::write("$$ no database: gems stay on this device");
        return;
    }
    if (!alreadyMonitoring) {
        alreadyMonitoring = true;
        userId = uid;
        databaseReference = plat::DatabaseReference(db, "");
        playerInventory = databaseReference.Child(gem_cloud_key).Child(userId);
        std::weak_ptr<int> alive = alive_;
        subscription_ = db->subscribeChildren(playerInventory.path(), [this, alive](const plat::ChildEvent& ev) {
            if (ev.error != plat::DatabaseErrorNone) {
                plat::Log::write("$$ gem record event error: " + ev.errorMessage);
                return;
            }
            if (ev.type == plat::ChildEventType::Removed) {
                plat::Log::write("$$ gem record child removed: " + ev.snapshot.key());
                return;
            }
            plat::DataSnapshot snap = ev.snapshot;
            runOnMain([this, alive, snap] {
                if (alive.lock()) processSnapshot(snap);
            });
        });
        if (!gs_.engine.settings().hasKey(last_sync_date_local)) playerInventory.Child("timestamp").SetServerTimestampAsync();
    }
    GetValueOfGemsFromServer();
}

void InventoryManager::GetValueOfGemsFromServer() {
    if (!playerInventory.valid()) return;
    std::weak_ptr<int> alive = alive_;
    // The completion runs on the service's worker: it only posts.
    playerInventory.GetValueAsync().continueWith([this, alive, post = runOnMain](const plat::Task<plat::DataSnapshot>& t) {
        if (!t.isCompleted()) {
            plat::Log::write("$$ reading the gem record failed");
            return;
        }
        plat::DataSnapshot snap = t.result();
        post([this, alive, snap] {
            if (!alive.lock()) return;
            if (!snap.child("value")) CommitSyncDataToServer(std::to_string(NumGemsAvailable()));
            processSnapshot(snap);
        });
    });
}

void InventoryManager::processSnapshot(const plat::DataSnapshot& snapshot) {
    std::optional<plat::DataSnapshot> ts, value;
    if (snapshot.key() == "timestamp") ts = snapshot;
    else if (snapshot.key() == "value") value = snapshot;
    else {
        ts = snapshot.child("timestamp");
        value = snapshot.child("value");
    }
    if (ts && ts->hasValue()) {
        lastServerSyncDateString = ts->value();
        serverTimeHasBeenFetched = true;
    }
    if (value && value->hasValue()) {
        if (auto n = SecurePlayerPrefs::parseInt(value->value())) {
            numberOfGemsOnServer = *n;
            numGemsOnServerHasBeenFetched = true;
        } else {
            // A record no device can read: ours is the balance to keep.
            plat::Log::write("$$ gem record value is not a number; writing the local balance back");
            CommitSyncDataToServer(std::to_string(NumGemsAvailable()));
        }
    }
    if (serverTimeHasBeenFetched && numGemsOnServerHasBeenFetched) {
        serverTimeHasBeenFetched = false;
        numGemsOnServerHasBeenFetched = false;
        auto server = plat::ticksFromText(lastServerSyncDateString);
        if (!lastServerSyncDateString.empty() && server) {
            auto& settings = gs_.engine.settings();
            bool same = false, newer = false;
            if (!settings.hasKey(last_sync_date_local)) {
                // A device that never synchronised counts as the older one.
                settings.setString(last_sync_date_local, std::to_string(*server - 1));
                newer = true;
            } else {
                std::string localText = settings.getString(last_sync_date_local);
                auto local = plat::ticksFromText(localText);
                if (localText.empty() || !local) newer = true;
                else {
                    same = *local == *server;
                    newer = *server > *local;
                }
            }
            if (same) {
                if (numberOfGemsOnServer != NumGemsAvailable()) AddGemsSyncToServer(0);
            } else if (newer) {
                SetLocalGemToSpecificAmount(numberOfGemsOnServer);
            } else {
                AddGemsSyncToServer(0);
            }
            settings.setString(last_sync_date_local, lastServerSyncDateString);
            settings.save();
        } else if (!lastServerSyncDateString.empty()) {
            plat::Log::write("$$ gem record timestamp is not a number");
        }
    }
    UpdateGemsTitle();
}

// Unlimited periods.

std::optional<int64_t> InventoryManager::periodEnd(const std::string& key) const {
    if (!SecurePlayerPrefs::HasKey(key)) return std::nullopt;
    return econ::readMoment(SecurePlayerPrefs::GetString(key));
}

std::string InventoryManager::remainingText(const std::string& key, const std::string& none) const {
    auto end = periodEnd(key);
    if (!end) return none;
    int64_t left = *end - econ::nowTicks(gs_);
    if (left <= 0) return none;
    return econ::hoursMinutesSeconds(left);
}

std::string InventoryManager::TimeRemainingForInfiniteLives() const { return remainingText(time_remain_key, defaultTimeReturn); }

void InventoryManager::UnlockHoursOfLives() {
    if (HasUnlimitedLives()) return;
    livesHoursExpireTime = econ::nowTicks(gs_) + 6 * kHour;
    SecurePlayerPrefs::SetString(time_remain_key, plat::ticksToText(livesHoursExpireTime));
    SecurePlayerPrefs::Save();
}

void InventoryManager::UnlockLivesFromPrizeWheel(double amount) {
    gs_.analytics->logEvent("unlock_inf_lives_prize_wheel");
    UnlockHoursOfLivesFromSomeplace(amount);
}

void InventoryManager::UnlockHoursOfLivesFromSomeplace(double amount) {
    int64_t now = econ::nowTicks(gs_);
    int64_t add = static_cast<int64_t>(amount * static_cast<double>(kHour));
    // A running period grows by the whole amount: what is left of it is kept
    // to the second, however long it is.
    auto end = periodEnd(time_remain_key);
    int64_t from = HasUnlimitedLives() && end ? *end : now;
    livesHoursExpireTime = from + add;
    SecurePlayerPrefs::SetString(time_remain_key, plat::ticksToText(livesHoursExpireTime));
    SecurePlayerPrefs::Save();
    if (LivesManager::myInstance) LivesManager::myInstance->RefillLives();
}

std::string InventoryManager::TimeRemainingForInfiniteHintsUndos() const { return remainingText(hints_undos_key, defaultHintsUndosReturn); }

void InventoryManager::UnlockHoursOfHintsUndos() {
    if (HasUnlimitedHintsUndos()) return;
    SecurePlayerPrefs::SetString(hints_undos_key, plat::ticksToText(econ::nowTicks(gs_) + 6 * kHour));
    SecurePlayerPrefs::Save();
    if (onHintsUndosPeriodStarted) onHintsUndosPeriodStarted();
}
