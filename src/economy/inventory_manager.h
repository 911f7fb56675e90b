#pragma once
#include <array>
#include <cstdint>
#include <functional>
#include <map>
#include <memory>
#include <optional>
#include <string>

#include "platform/database.h"
#include "platform/hooks.h"
#include "platform/lifetime.h"

class GameScript;

// The gem wallet: the balance in the protected store, the items sold for
// gems, the unlimited periods, and the balance's per-user record in the
// realtime database once a user is signed in. Main thread only; database
// completions come back through the table's main-thread queue.
class InventoryManager {
public:
    enum class PurchaseItem : int32_t { FillLives = 0, UnlimitedLives = 1, UnlimitedHintsUndos = 2, SilverSkip = 3, GoldSkip = 4, ChallengeSkip = 5 };

    explicit InventoryManager(GameScript& gs);
    ~InventoryManager();
    static InventoryManager* instance;
    static InventoryManager& Instance() { return *instance; }

    static int livesPrice, livesPrice_inf, silverSkipPrice, goldSkipPrice, challengeSkipPrice, hintsUndosPrice_inf;
    static constexpr int kStartingGems = 24;

    std::string gems_key = "gems_key";
    std::string gem_cloud_key = "player_gems_timestamp_key2";
    std::string last_sync_date_local = "last_sync_date_local2";
    std::string time_remain_key = "six_key";
    std::string hints_undos_key = "hints_undos_unlimited_key";
    std::string defaultTimeReturn = "00:00";
    std::string defaultHintsUndosReturn = "00:00";
    int64_t livesHoursExpireTime = 0;

    std::string userId;
    bool alreadyMonitoring = false;
    plat::DatabaseReference databaseReference, playerInventory;
    // The record's older form, last read: the balance in "value" and the
    // server time stamp of its last write in "timestamp".
    int numberOfGemsOnServer = 0;
    std::string lastServerSyncDateString;

    // The record's balance is a sum (docs/architecture.md, "The gem
    // balance across devices"): "base", the balance the sum started from,
    // plus one child per device, "device_<key>" = "<net>,<seq>": that
    // device's net change and the number of its writes. Each device writes
    // only its own child, in one write, so changes made at once on two
    // devices add up instead of one overwriting the other.
    static constexpr const char* base_child = "base";
    static constexpr const char* device_child_prefix = "device_";
    std::string ledger_device_key = "gem_ledger_device"; // plain: this device's key
    std::string ledger_user_key = "gem_ledger_user";     // plain: the user whose sum it joined
    std::string ledger_net_key = "gem_ledger_net";       // protected: its net change there
    std::string ledger_seq_key = "gem_ledger_seq";       // protected: its writes there
    // The balance a whole record holds (base plus every device), or nothing
    // for a record of the older form only.
    static std::optional<int> balanceOfRecord(const plat::DataSnapshot& record);

    // Balance and purchases.
    int NumGemsAvailable() const;
    bool CanAffordItem(int amount) const { return NumGemsAvailable() >= amount; }
    void AddGemsSyncToServer(int amount);
    void RemoveGems(int amount);
    bool BuyItemIfAffordable(PurchaseItem item);
    static int priceOf(PurchaseItem item);
    static const char* purposeOf(PurchaseItem item);
    void SetLocalGemToSpecificAmount(int amount);
    void RefreshPrices();
    void UpdateGemsTitle();
    void LoagGemUsage(const std::string& storeItem, int price);
    // The calls out of the wallet, set by the economy.
    struct Hooks {
        plat::HookSet set;
        // Economy: the balance changed (the dialogs' labels follow).
        plat::Hook<void()> onGemsChanged{set, "onGemsChanged"};
        // Economy: a hints-and-undos period started (the table's counters follow).
        plat::Hook<void()> onHintsUndosPeriodStarted{set, "onHintsUndosPeriodStarted"};
    } hooks;

    // The database record.
    void MonitorDatabase(const std::string& userId);
    void CommitSyncDataToServer(const std::string& data);
    void GetValueOfGemsFromServer();
    // Snapshot handling on the main thread: a whole record or one child.
    void processSnapshot(const plat::DataSnapshot& snapshot);
    // The first whole read of the record this run: the device joins the sum
    // (a record of the older form only is migrated: its value becomes the base).
    void joinRecord(const plat::DataSnapshot& record);

    // Unlimited lives.
    std::string TimeRemainingForInfiniteLives() const;
    bool HasUnlimitedLives() const { return TimeRemainingForInfiniteLives() != defaultTimeReturn; }
    void UnlockHoursOfLives();
    void UnlockLivesFromPrizeWheel(double amount);
    void UnlockHoursOfLivesFromSomeplace(double amount);

    // Unlimited hints and undos.
    std::string TimeRemainingForInfiniteHintsUndos() const;
    bool HasUnlimitedHintsUndos() const { return TimeRemainingForInfiniteHintsUndos() != defaultHintsUndosReturn; }
    void UnlockHoursOfHintsUndos();

private:
    // The end of a period stored under key, or nothing: a missing or
    // unreadable moment means no period (the next unlock writes it afresh).
    std::optional<int64_t> periodEnd(const std::string& key) const;
    // The periods' ends as last read (asked every frame): read again once
    // the protected store has changed.
    struct PeriodEnd {
        std::string key;
        uint64_t revision = 0;
        bool read = false;
        std::optional<int64_t> end;
    };
    mutable std::array<PeriodEnd, 2> periodEnds_;
    std::string remainingText(const std::string& key, const std::string& none) const;
    struct Entry {
        int net = 0;
        int64_t seq = 0;
    };
    static std::optional<Entry> parseEntry(const std::string& text);
    std::string deviceKey();
    bool joinedThisUser() const;
    void applyChild(const plat::DataSnapshot& child);
    // The balance from the sum as this device knows it.
    void recompute();
    // This device's child, then the older form's pair for peers that read only it.
    void writeOwnEntry();
    void writeOlderForm();
    std::optional<int> base_;
    std::map<std::string, Entry> others_;
    bool joined_ = false;

    GameScript& gs_;
    int subscription_ = 0;
    // Database completions and events reach the balance through the main
    // queue's main lane, and only while the wallet lives.
    plat::Lifetime life_;
};
