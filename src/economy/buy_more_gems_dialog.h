#pragma once
#include <functional>
#include <string>

#include "platform/hooks.h"
#include "platform/scene.h"

class GameScript;
class InventoryManager;

// The buy-more-gems dialog, in the table's blocking panel: the balance, and
// free gems from a rewarded video or the offerwall while they are available.
class BuyMoreGemsDialog {
public:
    BuyMoreGemsDialog(GameScript& gs, InventoryManager& inventory);

    plat::SceneObject* root = nullptr;
    plat::SceneObject* free_gems_button = nullptr;
    plat::SceneObject* free_gems_offer_button = nullptr;
    plat::SceneObject* gemsAddedGroup = nullptr;
    plat::SceneObject* gemAddedText = nullptr;
    plat::SceneObject* numGemsAvaialableLabel = nullptr;
    plat::SceneObject* exitToMapButton = nullptr;

    void OnEnable();
    void FreeGemsRewardedVideoClicked();
    void FreeGemsOfferWallClicked();
    void Exit();
    void UpdateNumGemsAavilalbe();
    void ShowGemsAddedButton(int amount);
    void hideGemsAddedGroup();
    void HideOfferWall();

    // GameScript's side of this dialog.
    void ShowBuyMoreGemsDialog(bool isFromCalendar);
    void ShowBuyMoreGemsDialogFromCalendar();
    void HideBuyMoreGemsDialog(bool resetGameState);

    // The calls out of the gem shop, set by the ads (unset: nothing is available).
    struct Hooks {
        plat::HookSet set;
        // Ads: a gems video is ready.
        plat::Hook<bool()> isGemsVideoReady{set, "isGemsVideoReady"};
        // Ads: play the gems video.
        plat::Hook<void()> showGemsVideo{set, "showGemsVideo"};
        // Ads: the offer wall can be shown.
        plat::Hook<bool()> isOfferwallAvailable{set, "isOfferwallAvailable"};
        // Ads: show the offer wall.
        plat::Hook<void()> showOfferwall{set, "showOfferwall"};
    } hooks;

private:
    bool mapShown() const;
    GameScript& gs_;
    InventoryManager& inventory_;
};
