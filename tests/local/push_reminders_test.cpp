/*
 * Checks four local services against real files in a throwaway folder. Push messages arrive as
 * JSON files in an inbox folder and leave it on a poll, and a daily reminder keeps its schedule in
 * a file that later objects read back. The service client reports whether its folder exists and
 * can create it, and the time picker works on a scene panel. Time comes from a variable or from
 * engine steps, so no test sleeps. Building a second object on the same folder stands for a
 * restart of the program.
 */
#include <gtest/gtest.h>
#include <unistd.h>

#include <filesystem>

#include "platform/datetime.h"
#include "platform/files.h"
#include "platform/headless/headless_engine.h"
#include "platform/local/local_push.h"
#include "platform/local/local_reminders.h"
#include "platform/local/local_service_client.h"
#include "platform/local/scene_time_picker.h"

namespace fs = std::filesystem;

// Gives each test a folder of its own. The name joins the process id and the test name, so test
// processes running side by side do not touch each other's files.
class LocalServices : public ::testing::Test {
protected:
    void SetUp() override {
        dir = fs::temp_directory_path() / ("sol_localsvc_" + std::to_string(::getpid()) + "_" +
                                           ::testing::UnitTest::GetInstance()->current_test_info()->name());
        // A process id can come round again after a run that died before TearDown, so leftovers
        // are cleared before the folder is made.
        fs::remove_all(dir);
        fs::create_directories(dir);
    }
    void TearDown() override { fs::remove_all(dir); }
    // Puts one message file into the inbox, creating the inbox if needed. The ASSERT returns from
    // this helper only: a failed write marks the test as failed, but its body goes on.
    void drop(const std::string& name, const std::string& body) {
        fs::create_directories(dir / "push_inbox");
        ASSERT_TRUE(plat::Files::writeAtomic((dir / "push_inbox" / name).string(), body));
    }
    fs::path dir;
};

TEST_F(LocalServices, PushTokenOnceAndKeptAcrossStarts) {
    std::vector<std::string> tokens;
    plat::local::LocalPushMessaging push(dir.string());
    push.tokenReceived = [&](const std::string& t) { tokens.push_back(t); };
    push.poll();
    push.poll();
    ASSERT_EQ(tokens.size(), 1u);
    EXPECT_EQ(tokens[0].size(), 32u);
    // A second object on the same folder finds the stored token and returns it from token()
    // without a poll.
    plat::local::LocalPushMessaging again(dir.string());
    EXPECT_EQ(again.token(), tokens[0]);
    // With registration on init off, no token is handed out.
    std::vector<std::string> none;
    again.setTokenRegistrationOnInitEnabled(false);
    again.tokenReceived = [&](const std::string& t) { none.push_back(t); };
    again.poll();
    EXPECT_TRUE(none.empty());
}

// The files are dropped as b, a, c, d but arrive as a, then b: the order is that of the file
// names, not of their creation. Whoever needs a certain order must choose names that sort that
// way.
TEST_F(LocalServices, DroppedMessagesAreDeliveredInOrderOnceAndBadOnesSetAside) {
    plat::local::LocalPushMessaging push(dir.string());
    std::vector<plat::PushMessage> got;
    push.messageReceived = [&](const plat::PushMessage& m) { got.push_back(m); };
    drop("b.json", R"({"notification": {"title": "T", "body": "B", "android_channel_id": "c"}, "from": "srv", "data": {"k": "v", "n": 3}})");
    drop("a.json", R"({"link": "https://example.org"})");
    drop("c.json", "not json");
    drop("d.json", R"({"data":{"n":1e999}})"); // a number beyond a double used to end the program
    push.poll();
    ASSERT_EQ(got.size(), 2u);
    EXPECT_EQ(got[0].link, "https://example.org");
    EXPECT_FALSE(got[0].notification.has_value());
    ASSERT_TRUE(got[1].notification.has_value());
    EXPECT_EQ(got[1].notification->title, "T");
    EXPECT_EQ(got[1].notification->body, "B");
    EXPECT_EQ(got[1].notification->channelId, "c");
    EXPECT_EQ(got[1].from, "srv");
    EXPECT_EQ(got[1].data.at("k"), "v");
    // The data map holds text, so the JSON number 3 arrives as "3".
    EXPECT_EQ(got[1].data.at("n"), "3");
    // Delivered and rejected files both leave the inbox, which is why the second poll below finds
    // nothing to repeat.
    EXPECT_TRUE(fs::is_empty(dir / "push_inbox"));
    EXPECT_TRUE(fs::exists(dir / "push_delivered" / "a.json"));
    EXPECT_EQ(plat::Files::readText((dir / "push_rejected" / "c.json").string()), "not json");
    EXPECT_TRUE(fs::exists(dir / "push_rejected" / "d.json"));
    push.poll();
    EXPECT_EQ(got.size(), 2u);
}

TEST_F(LocalServices, ADueReminderIsShownOrLoggedAndMovesToTheNextDay) {
    // Both reminder objects read this variable through their clock lambda, so adding to it moves
    // their time. It starts at 10:00 and the reminder is set for 11:00.
    int64_t now = plat::ticksFromCivil({2026, 3, 2, 10, 0, 0, 0});
    std::vector<std::string> shown;
    bool desktop = false;
    {
        plat::local::LocalReminders r(dir.string(), [&] { return now; });
        // Returning false reports that nothing was displayed. The reminder then goes to the log as
        // due without a notification service, yet poll still returns true and the schedule still
        // moves on.
        r.notify = [&](const std::string&, const std::string& body) {
            shown.push_back(body);
            return desktop;
        };
        r.scheduleDaily("Your daily challenge awaits!", now + 3600 * plat::kTicksPerSecond);
        EXPECT_FALSE(r.poll());
        now += 3600 * plat::kTicksPerSecond;
        EXPECT_TRUE(r.poll());
        // The next time is one day after the scheduled 11:00, so a further poll at the same moment
        // does nothing.
        EXPECT_EQ(r.nextTicks(), now + plat::kTicksPerDay);
        EXPECT_FALSE(r.poll());
    }
    ASSERT_EQ(shown.size(), 1u);
    auto log = plat::Files::readText((dir / "reminders.log").string());
    ASSERT_TRUE(log);
    EXPECT_NE(log->find("scheduled daily from 2026-03-02 11:00"), std::string::npos);
    EXPECT_NE(log->find("due (no notification service): Your daily challenge awaits!"), std::string::npos);

    // The schedule holds across starts; three days missed show it once.
    now += 3 * plat::kTicksPerDay;
    // The stored next time is March 3, 11:00, and the clock now stands at March 5, 11:00. One poll
    // has to carry the schedule past the clock, or the second poll would show the reminder again.
    plat::local::LocalReminders later(dir.string(), [&] { return now; });
    later.notify = [&](const std::string&, const std::string& body) {
        shown.push_back(body);
        return true;
    };
    ASSERT_TRUE(later.scheduled());
    EXPECT_TRUE(later.poll());
    EXPECT_FALSE(later.poll());
    EXPECT_EQ(shown.size(), 2u);
    EXPECT_GT(later.nextTicks(), now);
    later.cancel();
    EXPECT_FALSE(fs::exists(dir / "reminder.json"));
    plat::local::LocalReminders none(dir.string(), [&] { return now; });
    EXPECT_FALSE(none.scheduled());
}

TEST_F(LocalServices, AnUnreadableScheduleMeansNoReminderAndIsSetAside) {
    // The closing brace is left out, so the text does not parse. The broken bytes must survive
    // unchanged under the .corrupt name.
    ASSERT_TRUE(plat::Files::writeAtomic((dir / "reminder.json").string(), "{\"next\": 5"));
    plat::local::LocalReminders r(dir.string(), [] { return int64_t{0}; });
    EXPECT_FALSE(r.scheduled());
    EXPECT_EQ(plat::Files::readText((dir / "reminder.json.corrupt").string()), "{\"next\": 5");
}

TEST_F(LocalServices, TheClientNeedsItsFolderAndTheRepairMakesIt) {
    plat::HeadlessEngine engine(dir.string());
    fs::path cloud = dir / "cloud";
    plat::local::LocalServiceClient client(cloud.string(), engine.timers());
    EXPECT_EQ(client.dependencyStatus(), "missing");
    // The repair finishes on the engine's timers, so the task is still open until a step runs.
    auto t = client.fixDependencies();
    EXPECT_FALSE(t.isDone());
    engine.step();
    EXPECT_TRUE(t.isCompleted());
    EXPECT_EQ(client.dependencyStatus(), plat::ServiceClient::kAvailable);
    // A plain file where the folder should be cannot be repaired.
    fs::path blocked = dir / "blocked";
    ASSERT_TRUE(plat::Files::writeAtomic(blocked.string(), "x"));
    plat::local::LocalServiceClient stuck(blocked.string(), engine.timers());
    stuck.fixDependencies();
    engine.step();
    EXPECT_EQ(stuck.dependencyStatus(), "missing");
}

// Steps wrap within their own field and carry nothing over. From 23:50, ten minutes more gives
// 23:00, and one hour more gives 00:00 of March 2, not of March 3.
TEST_F(LocalServices, TimePickerCompletesOnceWithTheChosenTimeOfThatDay) {
    plat::HeadlessEngine engine(dir.string());
    engine.scene.create("Canvas", nullptr, plat::Layer::UI);
    plat::local::SceneTimePicker picker(engine);
    int64_t chosen = -1;
    int cancels = 0;
    picker.show({}, plat::ticksFromCivil({2026, 3, 2, 23, 50, 0, 0}), [&](int64_t t) { chosen = t; }, [&] { ++cancels; });
    EXPECT_EQ(picker.panel()->find("Hour")->text->text, "11");
    EXPECT_EQ(picker.panel()->find("HalfDay/Text")->text->text, "PM");
    picker.stepMinute(10); // wraps to :00 without changing the hour
    picker.stepHour(1);    // wraps to midnight of the same day
    EXPECT_EQ(picker.panel()->find("Hour")->text->text, "12");
    EXPECT_EQ(picker.panel()->find("HalfDay/Text")->text->text, "AM");
    picker.panel()->find("SetButton")->button->click();
    EXPECT_EQ(chosen, plat::ticksFromCivil({2026, 3, 2, 0, 0, 0, 0}));
    EXPECT_FALSE(picker.isShown());
    // A later cancel of a closed picker reaches nobody.
    picker.dismiss();
    EXPECT_EQ(cancels, 0);
    // The picker can be shown again after closing. The count of 1 below comes from this second
    // showing alone, as the dismiss above left it at 0.
    picker.show({}, 0, [&](int64_t t) { chosen = t; }, [&] { ++cancels; });
    picker.panel()->find("CancelButton")->button->click();
    EXPECT_EQ(cancels, 1);
}
