/*
 * Checks the crown record behind the map: how wins change it, which velmarks and levels it opens,
 * and how it survives old, damaged or unwritable files. The record is a row of 64-bit words, two
 * for each velmark, gold at 2 * v and silver at 2 * v + 1, with bit n standing for level n + 1.
 * Tests about loading put calendar.dat in place before start(), since start-up reads it; the
 * others call start() first and then change the crowns in memory. Velmark and level indexes count
 * from 0 in the code, while names and comments count from 1.
 */
#include <filesystem>

#include "map/calendar_data.h"
#include "failing_file_layer.h"
#include "map_fixture.h"
#include "platform/datetime.h"
#include "platform/log.h"

namespace fs = std::filesystem;
using GS = GameScript::GameState;

class ProgressTest : public MapTest {};

TEST_F(ProgressTest, FirstStartWritesOneHundredZerosAndOpensVelmarkOne) {
    EXPECT_FALSE(fs::exists(file()));
    start();
    ASSERT_TRUE(fs::exists(file()));
    // Fifty velmarks at two words each.
    EXPECT_EQ(calendarFile::Load(engine->files).flags, std::vector<uint64_t>(100, 0));
    EXPECT_EQ(cs->currentVelmarkIndex, 0);
    EXPECT_TRUE(cs->isShown());
}

TEST_F(ProgressTest, StartUpOpensTheHighestOpenVelmark) {
    CalendarData d;
    d.flags.assign(40, 0); // an older map of 20 velmarks
    d.flags[0] = 0b111;    // velmark 1: three gold ...
    d.flags[1] = 0b1000;   // ... and one silver: conquered
    d.flags[2] = 0x7FF;    // velmark 2 all gold
    // Has to be on disk before start(), which picks the velmark from it.
    ASSERT_TRUE(calendarFile::CommitCalendarDataToLocalFile(engine->files, d));
    start();
    EXPECT_EQ(cs->calendarData.flags.size(), 100u);
    EXPECT_EQ(calendarFile::Load(engine->files).flags.size(), 100u); // padded and rewritten
    // Velmark 1 is conquered and velmark 2 has all eleven bits set (0x7FF), so the third one,
    // index 2, is the furthest open.
    EXPECT_EQ(cs->currentVelmarkIndex, 2);
    EXPECT_EQ(cs->monthHeader->text->text, "Herefordshire");
    EXPECT_EQ(cs->monthFooter->text->text, "3 / 50");
    EXPECT_EQ(cs->movesToWinGold, 290);
    EXPECT_EQ(cs->movesText->text->text, "290 moves or less for a golden crown");
}

// Velmark 1 has four levels and needs three gold crowns.
TEST_F(ProgressTest, VelmarkOneConquestRules) {
    start();
    // complete is 0 for not conquered, 1 for conquered and 2 for all gold. needSilver is the quota
    // of three less the gold crowns, so it drops to -1 with four. uncrowned counts the levels with
    // neither crown.
    struct Case {
        const char* name;
        uint64_t gold, silver;
        int complete;
        int goldCount, needSilver, uncrowned;
        const char* crowns;
    };
    // Conquest takes both the gold quota and a crown on each level: three gold with the fourth
    // level open is still 0. A level with both bits counts once, as gold, and bit 20 lies past the
    // four levels and changes nothing.
    const Case cases[] = {
        {"nothing", 0, 0, 0, 0, 3, 4, "Get 3 gold crowns"},
        {"one gold", 0b1, 0, 0, 1, 2, 3, "1 of 3 gold crowns"},
        {"three gold one silver", 0b0111, 0b1000, 1, 3, 0, 0, "No one here"},
        {"two gold two silver", 0b0011, 0b1100, 0, 2, 1, 0, "2 of 3 gold crowns"},
        {"three gold, one open", 0b0111, 0, 0, 3, 0, 1, "Play all levels"},
        {"all gold", 0b1111, 0, 2, 4, -1, 0, "No one here"},
        {"all gold, silver too", 0b1111, 0b0110, 2, 4, -1, 0, "No one here"},
        {"bits beyond the path", 0b0111 | (uint64_t(1) << 20), 0, 0, 3, 0, 1, "Play all levels"},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        setBits(0, c.gold, c.silver);
        EXPECT_EQ(cs->didCompleteVelmark(0), c.complete);
        EXPECT_EQ(cs->CheckIfDidCompleteVelmark(0), c.complete >= 1);
        EXPECT_EQ(cs->goldCrownsWonInVelmark(0), c.goldCount);
        EXPECT_EQ(cs->needToChangeSilverToWin(0), c.needSilver);
        EXPECT_EQ(cs->needToShowAllCrownsFilledGoldAndSilver(0), c.uncrowned);
        EXPECT_EQ(cs->crownsTextFor(0), c.crowns);
        // Conquest is enough to open the next velmark; all gold is not needed.
        EXPECT_EQ(cs->isVelmarkOpen(1), c.complete >= 1);
    }
}

TEST_F(ProgressTest, QueriesBeforeTheFirstVelmarkAndWithoutEntries) {
    start();
    // Index -1 counts as fully complete, so a rule that asks about the preceding velmark holds for
    // the first one as well.
    EXPECT_EQ(cs->didCompleteVelmark(-1), 2);
    EXPECT_TRUE(cs->CheckIfDidCompleteVelmark(-1));
    EXPECT_EQ(cs->goldCrownsWonInVelmark(-1), 0);
    EXPECT_EQ(cs->needToChangeSilverToWin(-1), 0);
    EXPECT_EQ(cs->needToShowAllCrownsFilledGoldAndSilver(-1), 0);
    // Ten words cover indexes 0 to 4; velmark 7 would need words 14 and 15. The query must answer
    // "not complete" and log the index and the word count instead of reading past the end.
    cs->calendarData.flags.resize(10);
    plat::Log::startCapture();
    EXPECT_EQ(cs->didCompleteVelmark(7), 0);
    EXPECT_TRUE(plat::Log::contains("didCompleteVelmark: 7 of 10"));
    plat::Log::stopCapture();
    EXPECT_FALSE(cs->CheckIfDidCompleteVelmark(7));
}

TEST_F(ProgressTest, LevelsUnlockInPathOrder) {
    start();
    using L = calendarScript::LevelState;
    setBits(1, 0b001, 0b010); // velmark 2: level 1 gold, level 2 silver
    // Velmark 2 is closed while velmark 1 is not conquered: only crowns can be replayed.
    EXPECT_EQ(cs->levelState(1, 0), L::gold);
    EXPECT_EQ(cs->levelState(1, 1), L::silver);
    EXPECT_EQ(cs->levelState(1, 2), L::locked);
    // With velmark 1 conquered, the first uncrowned level of velmark 2 becomes current and those
    // after it stay locked.
    setBits(0, 0b1111, 0);
    EXPECT_EQ(cs->levelState(1, 2), L::current);
    EXPECT_EQ(cs->levelState(1, 3), L::locked);
    EXPECT_EQ(cs->levelState(0, 0), L::gold);
    // The path has eleven levels, indexes 0 to 10.
    EXPECT_EQ(cs->levelState(1, 11), L::locked); // past the path
}

TEST_F(ProgressTest, GoldAtExactlyTheTargetSilverOneMoveOver) {
    start();
    cs->currentVelmarkIndex = 0;
    cs->ReStart();
    // The wins below sit right at this target, 300 and 301, so they prove the boundary only if it
    // holds.
    ASSERT_EQ(cs->movesToWinGold, 300);
    std::vector<std::string> badges;
    cs->hooks.setWinBadge = [&](const std::string& b) { badges.push_back(b); };
    cs->currentLevelIndex = 0;
    cs->onDidWinChallenge(300, false);
    cs->currentLevelIndex = 1;
    cs->onDidWinChallenge(301, false);
    EXPECT_EQ(cs->goldWord(0), 0b01u);
    EXPECT_EQ(cs->silverWord(0), 0b10u);
    EXPECT_EQ(badges, (std::vector<std::string>{"Textures/WinGraphics/win_top_badge", "Textures/WinGraphics/win_top_badge_silver"}));
    // Loaded afresh from the file to show that the wins were saved, not just kept in memory.
    auto onDisk = calendarFile::Load(engine->files);
    EXPECT_EQ(onDisk.flags[0], 0b01u);
    EXPECT_EQ(onDisk.flags[1], 0b10u);
    // Won again within the target: gold is added, silver stays, it counts as gold.
    cs->onDidWinChallenge(120, false);
    // The level index is still 1, so this win sets gold bit 1 beside the silver bit already there.
    EXPECT_EQ(cs->goldWord(0), 0b11u);
    EXPECT_EQ(cs->silverWord(0), 0b10u);
    EXPECT_EQ(cs->levelState(0, 1), calendarScript::LevelState::gold);
    EXPECT_EQ(cs->goldCrownsWonInVelmark(0), 2);
}

TEST_F(ProgressTest, AWinWithoutEntriesIsReportedInsteadOfStored) {
    start();
    // Six words reach index 2; velmark index 3 needs words 6 and 7. The event names the higher of
    // them, 3 * 2 + 1 = 7, against the size 6.
    cs->calendarData.flags.resize(6);
    cs->currentVelmarkIndex = 3;
    cs->currentLevelIndex = 0;
    cs->onDidWinChallenge(10, false);
    EXPECT_EQ(cs->calendarData.flags, std::vector<uint64_t>(6, 0));
    bool found = false;
    for (auto& e : events.events) found |= e.name == "onDidWinChallenge" && e.param == "win_7_of_6" && e.value == "1";
    EXPECT_TRUE(found);
}

TEST_F(ProgressTest, WeeklyWinsLeaveTheCrownsAlone) {
    start();
    std::vector<std::pair<bool, bool>> texts;
    std::vector<int> incentives;
    cs->hooks.SetWinText = [&](bool a, bool b) { texts.push_back({a, b}); };
    cs->hooks.ShowIncentiveType = [&](int t) { incentives.push_back(t); };
    // A copy, so the comparison below would notice a change to the live words.
    auto before = cs->calendarData.flags;
    plat::Log::startCapture();
    cs->onDidWinWeeklyChallenge(50);
    EXPECT_TRUE(plat::Log::contains("weekly challenge won"));
    plat::Log::stopCapture();
    EXPECT_EQ(cs->calendarData.flags, before);
    EXPECT_EQ(texts, (std::vector<std::pair<bool, bool>>{{false, true}}));
    EXPECT_EQ(incentives, std::vector<int>{1});
}

TEST_F(ProgressTest, FiveLivesRefillIsGivenOnce) {
    start();
    int refills = 0;
    bool unlocked = false;
    cs->hooks.HasUnlockedFiveLives = [&] { return unlocked; };
    cs->hooks.RefillLives = [&] { ++refills; };
    // A win before the unlock gives nothing and must not use up the one refill; the flag checked
    // at the end is what stops the third win from giving another.
    cs->onDidWinChallenge(10, false);
    EXPECT_EQ(refills, 0);
    unlocked = true;
    cs->onDidWinChallenge(10, false);
    cs->onDidWinChallenge(10, false);
    EXPECT_EQ(refills, 1);
    EXPECT_TRUE(SecurePlayerPrefs::GetBool("has_given_five_lives_refill_once"));
}

TEST_F(ProgressTest, LockedMessageAtMostEveryHalfHour) {
    start();
    auto& clock = engine->virtualClock();
    clock.startTicks = plat::ticksFromCivil({2026, 3, 17, 12, 0, 0});
    EXPECT_TRUE(cs->ShouldShowAnnoyingLockedMenu());
    EXPECT_FALSE(cs->ShouldShowAnnoyingLockedMenu());
    // A refused request must not restart the wait: if this one at 29 minutes did, the request at
    // 31 minutes would be refused too.
    clock.startTicks += 29 * 60 * plat::kTicksPerSecond;
    EXPECT_FALSE(cs->ShouldShowAnnoyingLockedMenu());
    clock.startTicks += 2 * 60 * plat::kTicksPerSecond;
    EXPECT_TRUE(cs->ShouldShowAnnoyingLockedMenu());
    // The stored deadline counts from the last time the message was allowed, not from the first.
    EXPECT_EQ(*plat::ticksFromText(engine->settings().getString("dialog_timer_key3")),
              clock.nowTicks() + 30 * 60 * plat::kTicksPerSecond);
}

// A damaged record is set aside and the player is to be told, once; a
// signed-in player's crowns come back from the cloud copy.
TEST_F(ProgressTest, ADamagedRecordIsSetAsideReportedAndRefilledFromTheCloud) {
    CalendarData d;
    d.flags.assign(100, 0);
    d.flags[0] = 0b111; // three gold crowns
    std::vector<uint8_t> good = calendarFile::serialize(d);
    cloud->values["player_progress/u1"] = calendarFile::cloudText(d.flags);
    // Half of a valid record: the file exists and begins correctly but ends too early.
    std::vector<uint8_t> cut(good.begin(), good.begin() + static_cast<long>(good.size() / 2));
    ASSERT_TRUE(plat::Files::writeAtomic(file(), cut));
    client->user = plat::AuthUser{"u1", "u1@example.com", "", "password"};
    start();
    // The damaged bytes are kept unchanged under the new name.
    EXPECT_EQ(plat::Files::readBytes(file() + ".corrupt"), cut);
    EXPECT_EQ(engine->saves.takeUnreadableNotice(), "calendar.dat.corrupt");
    // Taking the notice clears it, so it is told once.
    EXPECT_FALSE(engine->saves.takeUnreadableNotice());
    signIn();
    settle();
    EXPECT_EQ(cs->goldWord(0), 0b111u);
    // The crowns from the cloud are also written back to the local file.
    EXPECT_EQ(calendarFile::Load(engine->files).flags[0], 0b111u);
}

// A win on a full disk: the crown stays in memory, the failure is reported
// once, the file keeps the previous record, and the next action saves it.
TEST_F(ProgressTest, AWinThatCannotBeSavedIsKeptReportedAndSavedAtTheNextAction) {
    start();
    cs->currentVelmarkIndex = 0;
    cs->ReStart();
    cs->currentLevelIndex = 0;
    auto before = plat::Files::readBytes(file());
    {
        // The disk counts as full while this object lives; the end of the block gives the space
        // back, so the retry that must succeed stands after it.
        FailingFileLayer disk;
        disk.bytesLeft = 100; // full part-way through the record
        cs->onDidWinChallenge(120, false);
        EXPECT_GT(disk.refused, 0);
        EXPECT_EQ(cs->goldWord(0), 0b1u);
        // A failed save must leave the old file byte for byte as it was.
        EXPECT_EQ(plat::Files::readBytes(file()), before);
        EXPECT_TRUE(engine->saves.failing("calendar.dat"));
        EXPECT_TRUE(engine->saves.takeFailureNotice());
        // A second win while the disk is still full tells nothing new.
        cs->currentLevelIndex = 1;
        cs->onDidWinChallenge(120, false);
        EXPECT_FALSE(engine->saves.takeFailureNotice());
        engine->saves.retryPending(); // an action, disk still full
        EXPECT_TRUE(engine->saves.failing("calendar.dat"));
    }
    engine->saves.retryPending(); // the next action, space again
    EXPECT_FALSE(engine->saves.failing());
    // One later save carries both wins, since both bits stayed in memory.
    EXPECT_EQ(calendarFile::Load(engine->files).flags[0], 0b11u);
}
