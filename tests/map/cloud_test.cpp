/*
 * Checks how the map's progress is merged with the player's node in the cloud. A test prepares the
 * node or the local record, triggers a sync by signing in, starting with a kept user or saving,
 * and calls settle() before comparing memory, file and cloud. The merge is a bitwise OR of
 * matching words, so a crown held by either copy ends up in both. The fake cloud's stored values
 * and write counter are read directly, which also lets a test prove that nothing was written.
 */
#include "map/calendar_data.h"
#include "map_fixture.h"
#include "platform/log.h"

class CloudTest : public MapTest {
protected:
    // Stores the text directly under the cloud's mutex and leaves the write counter alone, so
    // counter checks see only what the map wrote.
    void putCloud(const std::string& text, const std::string& uid = "u1") {
        std::lock_guard<std::mutex> l(cloud->mu);
        cloud->values["player_progress/" + uid] = text;
    }
    // Extends head with zeros to n entries: zeros(4, "0,2") has one comma, hence two entries, and
    // becomes "0,2,0,0". A head that already has n entries or more comes back unchanged.
    static std::string zeros(size_t n, const std::string& head = "") {
        std::string s = head;
        size_t have = head.empty() ? 0 : static_cast<size_t>(std::count(head.begin(), head.end(), ',')) + 1;
        for (size_t i = have; i < n; ++i) s += (s.empty() ? "" : ",") + std::string("0");
        return s;
    }
};

TEST_F(CloudTest, SignedOutSavesStayLocal) {
    // Capturing has to begin before start(), because start-up itself attempts a cloud save and
    // logs the refusal.
    plat::Log::startCapture();
    start();
    EXPECT_TRUE(plat::Log::contains("cannot save data of user that does not exist"));
    plat::Log::stopCapture();
    settle();
    EXPECT_EQ(cloud->writes, 0);
    cs->saveCalendarDataToCloud(cs->calendarData.flags);
    settle();
    EXPECT_EQ(cloud->writes, 0);
}

TEST_F(CloudTest, AMissingNodeIsWrittenFromTheLocalRecord) {
    start();
    plat::Log::startCapture();
    signIn();
    settle();
    EXPECT_TRUE(plat::Log::contains("we cannot continue, fetch success, but we have to write what we have 1st"));
    plat::Log::stopCapture();
    EXPECT_EQ(cloudText(), zeros(100));
    EXPECT_TRUE(cs->syncingData->active);
    EXPECT_TRUE(cs->uuidText->active);
    EXPECT_EQ(cs->uuidText->text->text, "u1");
}

// The merge cases of the two copies.
TEST_F(CloudTest, MergeIsAUnionOfTheCopies) {
    struct Case {
        const char* name;
        std::vector<uint64_t> local;
        std::string cloudBefore;
        std::vector<uint64_t> localAfter;
        std::string cloudAfter; // "" when the cloud must not be written
        const char* log;
    };
    std::vector<uint64_t> hundred(100, 0);
    // Takes the vector by value, so hundred stays all zeros for the other cases.
    auto with = [](std::vector<uint64_t> v, size_t i, uint64_t x) {
        v[i] = x;
        return v;
    };
    // In the first case local 5 (0b101) and cloud 2 (0b010) give 7 on both sides. Extra cloud
    // entries stay in the cloud text but aren't added to the local record, whereas extra local
    // entries are added to the cloud.
    std::vector<Case> cases = {
        {"union of entry 0", with(hundred, 0, 5), zeros(100, "2"), with(hundred, 0, 7), zeros(100, "7"), "Changed"},
        {"identical", with(hundred, 3, 9), zeros(100, "0,0,0,9"), with(hundred, 3, 9), "", "Not Changed"},
        {"cloud longer keeps its tail", with(hundred, 1, 1), zeros(100, "0,2") + ",11,12", with(hundred, 1, 3),
         zeros(100, "0,3") + ",11,12", "Changed"},
        {"garbage counts as zero", hundred, zeros(100, "abc,7"), with(hundred, 1, 7), zeros(100, "0,7"), "Changed"},
        {"local longer adds its tail", with(std::vector<uint64_t>(102, 0), 101, 4), zeros(100, "1"),
         with(with(std::vector<uint64_t>(102, 0), 101, 4), 0, 1), zeros(101, "1") + ",4", "Changed"},
    };
    start();
    signIn();
    settle();
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        putCloud(c.cloudBefore);
        // Only memory is changed here, so the file check further down proves that the merge itself
        // saved the result.
        cs->calendarData.flags = c.local;
        int writes = cloud->writes;
        plat::Log::startCapture();
        cs->saveCalendarDataIfNewerThanCurrentDataInDatabase();
        settle();
        auto log = plat::Log::stopCapture();
        // Whole entries are compared, so "Not Changed" can't pass for "Changed".
        EXPECT_NE(std::find(log.begin(), log.end(), c.log), log.end());
        EXPECT_EQ(cs->calendarData.flags, c.localAfter);
        if (c.cloudAfter.empty()) {
            EXPECT_EQ(cloud->writes, writes);
            EXPECT_EQ(cloudText(), c.cloudBefore);
        } else {
            EXPECT_EQ(cloudText(), c.cloudAfter);
            EXPECT_EQ(calendarFile::Load(engine->files).flags, c.localAfter);
        }
    }
}

TEST_F(CloudTest, AFailedReadChangesNothing) {
    start();
    putCloud(zeros(100, "15"));
    // A failed read must not be taken for a missing node: that would write the local zeros over
    // the 15, and the retry below could no longer find it.
    cloud->failReads = true;
    signIn();
    settle();
    EXPECT_EQ(cs->goldWord(0), 0u);
    cloud->failReads = false;
    cs->Save(); // the next save tries again
    settle();
    EXPECT_EQ(cs->goldWord(0), 15u);
}

TEST_F(CloudTest, SigningOutLeavesTheCrowns) {
    start();
    putCloud(zeros(100, "3"));
    signIn();
    settle();
    ASSERT_EQ(cs->goldWord(0), 3u);
    // The user is removed before the map is told, so the client and the map agree when it reacts.
    client->user.reset();
    cs->UpdateSignedInState(false, std::nullopt);
    EXPECT_EQ(cs->goldWord(0), 3u);
    EXPECT_EQ(calendarFile::Load(engine->files).flags[0], 3u);
    EXPECT_FALSE(cs->syncingData->active);
    EXPECT_FALSE(cs->uuidText->active);
}

// Two devices of one player on the same cloud.
TEST_F(CloudTest, ACrownWonOnOneDeviceAppearsOnTheOther) {
    start();
    signIn();
    settle();
    cs->currentLevelIndex = 0;
    cs->onDidWinChallenge(100, false); // gold on level 1
    settle();

    makeWorld("device2");
    CalendarData other;
    other.flags.assign(100, 0);
    other.flags[1] = 0b10; // this device won level 2 with silver
    other.flags[3] = 0b1;  // and level 1 of velmark 2 with silver
    // The file has to be in place before start(), which loads it.
    ASSERT_TRUE(calendarFile::CommitCalendarDataToLocalFile(engine->files, other));
    client->user = plat::AuthUser{"u1", "", "", "password"};
    start(); // a user kept from an earlier run synchronises at start-up
    settle();
    EXPECT_EQ(cs->goldWord(0), 0b1u);
    EXPECT_EQ(cs->silverWord(0), 0b10u);
    EXPECT_EQ(cs->silverWord(1), 0b1u);
    EXPECT_EQ(cs->crownsText->text->text, "1 of 3 gold crowns"); // the map shows it

    makeWorld("device1");
    client->user = plat::AuthUser{"u1", "", "", "password"};
    start();
    settle();
    EXPECT_EQ(cs->goldWord(0), 0b1u);
    // Silver was won on device2 alone, so these bits can have reached this world only through the
    // cloud.
    EXPECT_EQ(cs->silverWord(0), 0b10u);
    EXPECT_EQ(cs->silverWord(1), 0b1u);
    EXPECT_EQ(calendarFile::Load(engine->files).flags[1], 0b10u);

    // A cloud text with garbage pieces adds nothing and takes nothing.
    putCloud("x,y," + zeros(98));
    cs->Save();
    settle();
    EXPECT_EQ(cs->goldWord(0), 0b1u);
    EXPECT_EQ(cs->silverWord(0), 0b10u);
    // The two garbage words count as zero and the local words fill them again: gold 1 and silver 2
    // for velmark 1, gold 0 and silver 1 for velmark 2.
    EXPECT_EQ(cloudText(), zeros(100, "1,2,0,1"));
}

TEST_F(CloudTest, AnotherUsersNodeIsNotTouched) {
    start();
    // The node's path ends in the user id; the 9 must be neither merged into the record of u1 nor
    // overwritten by it.
    putCloud(zeros(100, "9"), "u2");
    signIn("u1");
    settle();
    EXPECT_EQ(cs->goldWord(0), 0u);
    EXPECT_EQ(cloudText("u2"), zeros(100, "9"));
}
