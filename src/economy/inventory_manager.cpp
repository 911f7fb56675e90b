/*
 * Holds the gem balance, the prices and the unlimited periods, and keeps the balance in step
 * between a user's devices. The shared record is a sum: a base plus one entry per device with that
 * device's net change, so devices do not overwrite each other. MonitorDatabase subscribes and
 * reads; the results are posted to the main queue, where joinRecord ties this device to the record
 * and processSnapshot takes in later changes. Local changes enter through AddGemsSyncToServer,
 * changes from other devices through recompute. Periods are stored as end moments in
 * SecurePlayerPrefs.
 */
#include "economy/inventory_manager.h"

#include <algorithm>
#include <random>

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
// One hour in stored-moment ticks, the unit of the period ends.
constexpr int64_t kHour = 3600 * plat::kTicksPerSecond;
} // namespace

// The prices are static and outlive an instance, so a new wallet sets them back to the defaults
// until RefreshPrices runs.
InventoryManager::InventoryManager(GameScript& gs) : gs_(gs) {
    instance = this;
    livesPrice = 9;
    livesPrice_inf = 89;
    silverSkipPrice = 9;
    goldSkipPrice = 18;
    challengeSkipPrice = 4;
    hintsUndosPrice_inf = 39;
}

// Ends the subscription, whose handler captures this; the static pointer is cleared only if it
// still names this wallet.
InventoryManager::~InventoryManager() {
    if (subscription_ && playerInventory.valid()) playerInventory.database()->unsubscribe(subscription_);
    if (instance == this) instance = nullptr;
}

// Read from the store each time, with no copy in memory to fall out of step. A device without a
// stored balance has kStartingGems.
int InventoryManager::NumGemsAvailable() const { return SecurePlayerPrefs::GetInt(gems_key, kStartingGems); }

// The way in for each gain and, with a negative amount, each spend. The balance is stored first,
// then this device's share is brought in line, then both are saved and sent. For a user this
// device has not joined, the balance changes and no share is kept.
void InventoryManager::AddGemsSyncToServer(int amount) {
    int balance = NumGemsAvailable() + amount;
    SecurePlayerPrefs::SetInt(gems_key, balance);
    if (joined_ && base_) {
        // This device's share is what the balance holds beyond the base and
        // the other devices (a balance set outright is pushed as it stands).
        int others = 0;
        for (const auto& [key, e] : others_) others += e.net;
        // With a base of 50, others at 10 and a new balance of 58, this device's share becomes -2.
        SecurePlayerPrefs::SetInt(ledger_net_key, balance - *base_ - others);
    } else if (joinedThisUser()) {
        // Before this run's first read: the change waits in this device's share.
        SecurePlayerPrefs::SetInt(ledger_net_key, SecurePlayerPrefs::GetInt(ledger_net_key, 0) + amount);
    }
    SecurePlayerPrefs::Save();
    CommitSyncDataToServer(std::to_string(balance));
    UpdateGemsTitle();
}

// A refusal is logged but not returned; a caller that must know uses BuyItemIfAffordable.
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

// These names go into the analytics events, so a changed string splits the reports.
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

// Takes the gems and grants nothing; true tells the caller to hand over the item. A balance equal
// to the price is enough.
bool InventoryManager::BuyItemIfAffordable(PurchaseItem item) {
    // Kept in a local because RemoveGems ends in RefreshPrices, which may change the static price
    // before the usage is logged.
    int price = priceOf(item);
    if (NumGemsAvailable() < price) return false;
    RemoveGems(price);
    gs_.analytics->logEvent("use_gems", "purpose", std::string(purposeOf(item)));
    LoagGemUsage(purposeOf(item), price);
    return true;
}

// Writes the balance alone: no share, no database, no labels. recompute relies on this, so that
// gems from another device are not booked as this one's.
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

// Each balance change passes here, so the prices are brought up to date with it. The labels are
// written if the balance label exists; the hook is called regardless.
void InventoryManager::UpdateGemsTitle() {
    RefreshPrices();
    if (gs_.leftBy.economy.gemTitleLabel) {
        std::string balance = std::to_string(NumGemsAvailable());
        econ::setText(gs_.leftBy.economy.gemTitleLabel, balance);
        econ::setText(gs_.leftBy.map.gemTitleForSkipDialog, balance);
        econ::setText(gs_.leftBy.map.gemCostForSilverSkipDialog, std::to_string(silverSkipPrice));
        econ::setText(gs_.leftBy.map.gemCostForGoldSkipDialog, std::to_string(goldSkipPrice));
    }
    if (hooks.onGemsChanged) hooks.onGemsChanged();
}

void InventoryManager::LoagGemUsage(const std::string& storeItem, int price) {
    gs_.analytics->socialEvent("fb_mobile_spent_credits", static_cast<float>(price), {{"fb_content_type", storeItem}});
}

// The database record.

std::optional<InventoryManager::Entry> InventoryManager::parseEntry(const std::string& text) {
    // An entry reads "net,seq": "-12,7" is a net loss of 12 gems, written as number 7. Without a
    // comma, or with a half that does not parse, the whole entry counts as unreadable.
    auto comma = text.find(',');
    if (comma == std::string::npos) return std::nullopt;
    auto net = SecurePlayerPrefs::parseInt(text.substr(0, comma));
    auto seq = plat::ticksFromText(text.substr(comma + 1));
    if (!net || !seq) return std::nullopt;
    return Entry{*net, *seq};
}

// Base plus each readable device entry: a base of 50 with "3,2" and "-12,7" gives 41. Without a
// readable base there is no sum, while an unreadable entry is left out.
std::optional<int> InventoryManager::balanceOfRecord(const plat::DataSnapshot& record) {
    auto base = record.child(base_child);
    auto b = base ? SecurePlayerPrefs::parseInt(base->value()) : std::nullopt;
    if (!b) return std::nullopt;
    int64_t sum = *b;
    for (const auto& c : record.children())
        if (c.key().rfind(device_child_prefix, 0) == 0)
            if (auto e = parseEntry(c.value())) sum += e->net;
    return static_cast<int>(sum);
}

// The name of this device's entry in the record, made once and kept in plain settings. A stored
// text that is not 32 lowercase hex digits is replaced.
std::string InventoryManager::deviceKey() {
    auto& settings = gs_.engine.settings();
    std::string key = settings.getString(ledger_device_key, "");
    if (key.size() == 32 && key.find_first_not_of("0123456789abcdef") == std::string::npos) return key;
    std::random_device rd;
    static const char* hex = "0123456789abcdef";
    key.clear();
    // Eight draws of four digits each make the 32; a digit is the low half of one byte of the
    // draw.
    for (int i = 0; i < 8; ++i) {
        uint32_t v = rd();
        for (int k = 0; k < 4; ++k) key += hex[(v >> (8 * k)) & 0xF];
    }
    settings.setString(ledger_device_key, key);
    settings.save();
    return key;
}

// True if an earlier join, possibly in another run, was for this user. joined_ in contrast says
// that the record has been read in this run.
bool InventoryManager::joinedThisUser() const {
    return !userId.empty() && gs_.engine.settings().getString(ledger_user_key, "") == userId;
}

void InventoryManager::CommitSyncDataToServer(const std::string& data) {
    (void)data; // the balance is this device's share of the sum
    if (userId.empty()) return;
    if (!alreadyMonitoring) MonitorDatabase(userId);
    // Before the join nothing is sent: the change waits in the stored share, and joinRecord writes
    // it.
    if (!playerInventory.valid() || !joined_) return;
    writeOwnEntry();
}

void InventoryManager::writeOwnEntry() {
    int net = SecurePlayerPrefs::GetInt(ledger_net_key, 0);
    // The number rises with each write and is saved before the entry is sent, so readers can tell
    // a newer entry from a late one. A number that does not parse starts again at 1.
    int64_t seq = plat::ticksFromText(SecurePlayerPrefs::GetString(ledger_seq_key, "0")).value_or(0) + 1;
    SecurePlayerPrefs::SetString(ledger_seq_key, std::to_string(seq));
    SecurePlayerPrefs::Save();
    playerInventory.Child(device_child_prefix + deviceKey()).SetValueAsync(std::to_string(net) + "," + std::to_string(seq));
    writeOlderForm();
}

// These writes come back through the subscription as events; recompute stops there because the
// balance has not changed.
void InventoryManager::writeOlderForm() {
    // Peers that read only the older form see the balance there.
    playerInventory.Child("timestamp").SetServerTimestampAsync();
    playerInventory.Child("value").SetValueAsync(std::to_string(NumGemsAvailable()));
}

void InventoryManager::MonitorDatabase(const std::string& uid) {
    if (uid.empty()) return;
    plat::Database* db = gs_.engine.services.database;
    if (!db) {
        plat::Log::write("$$ no database: gems stay on this device");
        return;
    }
    // Set up once; a later call skips this block and just reads the record again. Subscribing
    // before the read means that changes arriving in between are not missed.
    if (!alreadyMonitoring) {
        alreadyMonitoring = true;
        userId = uid;
        databaseReference = plat::DatabaseReference(db, "");
        playerInventory = databaseReference.Child(gem_cloud_key).Child(userId);
        plat::MainQueue* main = &gs_.engine.mainQueue;
        // The handler leaves the wallet's state alone and posts the snapshot to the main queue,
        // with the life guard as the owner of the posted work.
        subscription_ = db->subscribeChildren(playerInventory.path(), [this, main, life = life_.guard()](const plat::ChildEvent& ev) {
            if (ev.error != plat::DatabaseErrorNone) {
                plat::Log::write("$$ gem record event error: " + ev.errorMessage);
                return;
            }
            // A removed child leaves what was read from it in place, so the balance does not move.
            if (ev.type == plat::ChildEventType::Removed) {
                plat::Log::write("$$ gem record child removed: " + ev.snapshot.key());
                return;
            }
            plat::DataSnapshot snap = ev.snapshot;
            main->post([this, snap] { processSnapshot(snap); }, {.owner = life});
        });
    }
    GetValueOfGemsFromServer();
}

void InventoryManager::GetValueOfGemsFromServer() {
    if (!playerInventory.valid()) return;
    // The completion runs on the service's worker: it only posts.
    plat::MainQueue* main = &gs_.engine.mainQueue;
    playerInventory.GetValueAsync().continueWith([this, main, life = life_.guard()](const plat::Task<plat::DataSnapshot>& t) {
        if (!t.isCompleted()) {
            plat::Log::write("$$ reading the gem record failed");
            return;
        }
        plat::DataSnapshot snap = t.result();
        main->post([this, snap] { joinRecord(snap); }, {.owner = life});
    });
}

// Takes one child of the record into memory. The base and the other devices' entries feed the
// balance; the older form's value is just noted. The balance itself is not worked out here:
// callers follow with recompute.
void InventoryManager::applyChild(const plat::DataSnapshot& c) {
    const std::string& key = c.key();
    if (key == base_child) {
        if (auto b = SecurePlayerPrefs::parseInt(c.value())) base_ = *b;
        else plat::Log::write("$$ gem record base is not a number");
    } else if (key.rfind(device_child_prefix, 0) == 0) {
        if (key == device_child_prefix + deviceKey()) return; // this device's own share is the one it keeps
        auto e = parseEntry(c.value());
        if (!e) {
            plat::Log::write("$$ gem record entry " + key + " does not read");
            return;
        }
        // Whole entries, the newest of each device: a late read does not undo a later write.
        auto it = others_.find(key);
        // With number 5 held, an entry numbered 4 or 5 is passed over and 6 replaces it.
        if (it == others_.end() || e->seq > it->second.seq) others_[key] = *e;
    } else if (key == "timestamp") {
        if (!c.hasValue()) return;
        lastServerSyncDateString = c.value();
        // Remembered once joined: before, it would pass for this device's
        // own last write when the record is migrated.
        if (joined_) {
            gs_.engine.settings().setString(last_sync_date_local, lastServerSyncDateString);
            gs_.engine.settings().save();
        }
    } else if (key == "value" && c.hasValue()) {
        if (auto n = SecurePlayerPrefs::parseInt(c.value())) {
            numberOfGemsOnServer = *n;
        } else if (joined_) {
            // A value the older peers cannot read: written back from the sum.
            plat::Log::write("$$ gem record value is not a number; writing the balance back");
            playerInventory.Child("value").SetValueAsync(std::to_string(NumGemsAvailable()));
        }
    }
}

// Accepts the whole record, whose key is the user id, or a single child of it, which is what the
// subscription delivers.
void InventoryManager::processSnapshot(const plat::DataSnapshot& snapshot) {
    if (snapshot.key() == userId) {
        for (const auto& c : snapshot.children()) applyChild(c);
    } else {
        applyChild(snapshot);
    }
    recompute();
    UpdateGemsTitle();
}

// Sets the balance to base, own share and the others' shares: 50 - 2 + 10 = 58, and 63 once the
// others reach 15. Waits for the join, since before it the sum may lack entries.
void InventoryManager::recompute() {
    if (!joined_ || !base_) return;
    int64_t sum = *base_ + SecurePlayerPrefs::GetInt(ledger_net_key, 0);
    for (const auto& [key, e] : others_) sum += e.net;
    int balance = static_cast<int>(sum);
    // Ends the round trip: writeOlderForm causes new events, and without this check each of them
    // would write again.
    if (balance == NumGemsAvailable()) return;
    SetLocalGemToSpecificAmount(balance);
    writeOlderForm();
}

// Ties this device to the record after a read. A record without a base gets one here; a device new
// to the user takes over the record's sum; a device that joined before keeps its stored share. It
// may run again for a later read.
void InventoryManager::joinRecord(const plat::DataSnapshot& record) {
    // Asked first, because the user key stored further down would make the answer true.
    bool wasJoined = joinedThisUser();
    std::optional<std::string> legacyStamp;
    if (auto ts = record.child("timestamp"); ts && ts->hasValue()) legacyStamp = ts->value();
    // What this device remembered of the older form, before the read's own
    // time stamp replaces it.
    std::string remembered = gs_.engine.settings().getString(last_sync_date_local, "");
    bool rememberedAny = gs_.engine.settings().hasKey(last_sync_date_local);
    for (const auto& c : record.children()) applyChild(c);
    std::string mine = device_child_prefix + deviceKey();
    auto cloudMine = record.child(mine);
    std::optional<Entry> cloudEntry;
    if (cloudMine) cloudEntry = parseEntry(cloudMine->value());
    const int cloudNet = cloudEntry ? cloudEntry->net : 0;
    const int64_t cloudSeq = cloudEntry ? cloudEntry->seq : 0;
    bool writeBase = false;
    if (!base_) {
        // No sum yet: it starts from the older form's value (or, when this
        // device wrote that value last and changed its balance since, or
        // there is none, from this device's balance).
        int start = NumGemsAvailable();
        auto v = record.child("value");
        auto legacy = v ? SecurePlayerPrefs::parseInt(v->value()) : std::nullopt;
        // The same time stamp as remembered means that the older value holds nothing this device
        // has not seen, so its own balance is the better start.
        bool wroteLast = rememberedAny && legacyStamp && remembered == *legacyStamp;
        if (legacy && !wroteLast) start = *legacy;
        base_ = start;
        writeBase = true;
        // The base already contains the whole start balance, so the shares begin at nothing: a
        // value of 120 gives base 120, share 0 and a balance of 120.
        SecurePlayerPrefs::SetInt(ledger_net_key, 0);
        SecurePlayerPrefs::SetString(ledger_seq_key, "0");
        others_.clear();
    } else if (!wasJoined) {
        // A device new to this sum takes the record's balance; its share is
        // what the record holds for it (nothing, unless it was here before).
        SecurePlayerPrefs::SetInt(ledger_net_key, cloudNet);
        SecurePlayerPrefs::SetString(ledger_seq_key, std::to_string(cloudSeq));
    }
    gs_.engine.settings().setString(ledger_user_key, userId);
    if (legacyStamp) gs_.engine.settings().setString(last_sync_date_local, *legacyStamp);
    gs_.engine.settings().save();
    SecurePlayerPrefs::Save();
    // Has to come before recompute and writeOwnEntry's echoes: recompute does nothing until it is
    // set.
    joined_ = true;
    recompute();
    if (writeBase) playerInventory.Child(base_child).SetValueAsync(std::to_string(*base_));
    // Changes this device made while the record was out of reach (or a
    // share the record does not hold) are written now.
    int net = SecurePlayerPrefs::GetInt(ledger_net_key, 0);
    // With -4 stored here and -1 in the record, the entry is written again as -4. A missing older
    // value is a reason too, as writeOwnEntry also writes that form.
    if (writeBase || !cloudEntry || cloudNet != net || !record.child("value")) writeOwnEntry();
    UpdateGemsTitle();
}

// Unlimited periods.

std::optional<int64_t> InventoryManager::periodEnd(const std::string& key) const {
    // The store's revision decides whether a kept end still holds; while it is unchanged, the text
    // is not read and parsed again. An absent or unreadable end is kept as well.
    uint64_t revision = SecurePlayerPrefs::revision();
    PeriodEnd* slot = nullptr;
    for (PeriodEnd& p : periodEnds_) {
        if (p.read && p.key == key) {
            if (p.revision == revision) return p.end;
            slot = &p;
            break;
        }
        // Remembers the first free slot while the search for the key goes on. If other keys hold
        // all the slots, the end is returned without being kept.
        if (!slot && !p.read) slot = &p;
    }
    std::optional<int64_t> end;
    if (SecurePlayerPrefs::HasKey(key)) end = econ::readMoment(SecurePlayerPrefs::GetString(key));
    if (slot) *slot = {key, revision, true, end};
    return end;
}

// A missing, unreadable or past end gives the text in none; one hour, two minutes and three
// seconds left give "1:02:03".
std::string InventoryManager::remainingText(const std::string& key, const std::string& none) const {
    auto end = periodEnd(key);
    if (!end) return none;
    int64_t left = *end - econ::nowTicks(gs_);
    if (left <= 0) return none;
    return econ::hoursMinutesSeconds(left);
}

std::string InventoryManager::TimeRemainingForInfiniteLives() const { return remainingText(time_remain_key, defaultTimeReturn); }

// Starts six hours from now and does nothing during a running period;
// UnlockHoursOfLivesFromSomeplace is the one that extends.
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

// The amount is in hours and may be a fraction: 0.5 adds 30 minutes. With 5:30:00 left, an amount
// of 1 gives 6:30:00.
void InventoryManager::UnlockHoursOfLivesFromSomeplace(double amount) {
    int64_t now = econ::nowTicks(gs_);
    int64_t add = static_cast<int64_t>(amount * static_cast<double>(kHour));
    // A running period grows by the whole amount: what is left of it is kept
    // to the second, however long it is.
    auto end = periodEnd(time_remain_key);
    // An end in the past is not built on, or the time since then would be taken off the new
    // period.
    int64_t from = HasUnlimitedLives() && end ? *end : now;
    livesHoursExpireTime = from + add;
    SecurePlayerPrefs::SetString(time_remain_key, plat::ticksToText(livesHoursExpireTime));
    SecurePlayerPrefs::Save();
    if (LivesManager::myInstance) LivesManager::myInstance->RefillLives();
}

std::string InventoryManager::TimeRemainingForInfiniteHintsUndos() const { return remainingText(hints_undos_key, defaultHintsUndosReturn); }

// A running period is left as it is, and the hook is called only when a new one has been stored.
void InventoryManager::UnlockHoursOfHintsUndos() {
    if (HasUnlimitedHintsUndos()) return;
    SecurePlayerPrefs::SetString(hints_undos_key, plat::ticksToText(econ::nowTicks(gs_) + 6 * kHour));
    SecurePlayerPrefs::Save();
    if (hooks.onHintsUndosPeriodStarted) hooks.onHintsUndosPeriodStarted();
}
