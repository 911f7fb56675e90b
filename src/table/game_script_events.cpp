/*
 * Sends achievement, level and free-named events through the analytics object's socialEvent. Each
 * method is a single call that dereferences analytics unchecked, so it must be set first.
 * FBTrackGenericEvent passes the caller's name through, while the others send fixed names.
 */
#include "table/game_script.h"

void GameScript::LogVeryImportantEventFirstVelmarkWon(const std::string& description) {
    analytics->socialEvent("fb_mobile_achievement_unlocked", std::nullopt, {{"fb_description", description}});
}

void GameScript::LogVeryImportantLaterEventWinLevel10() { analytics->socialEvent("fb_mobile_add_payment_info", std::nullopt, {{"fb_success", 1}}); }

void GameScript::LogAchieveLevelEvent(const std::string& level) {
    analytics->socialEvent("fb_mobile_level_achieved", 0.01f, {{"fb_level", level}});
}

void GameScript::LogLevel_completeEvent(const std::string& level_name) {
    analytics->socialEvent("level_complete", 0.01f, {{"level_name", level_name}});
}

void GameScript::FBTrackGenericEvent(const std::string& eventName) { analytics->socialEvent(eventName); }
