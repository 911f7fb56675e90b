// Screens of the whole program looked at through the window's own hit test:
// the trophy list's drag, the sibling games, the sign-in popup's forms and
// the reset link, and what shows through the dialogs.
#include <algorithm>
#include <set>

#include "accounts/accounts.h"
#include "map/county_info.h"
#include "platform/files.h"
#include "platform/local/local_auth.h"
#include "platform/log.h"
#include "program_world.h"

using namespace plat;

namespace {
Vec2 centre(Rect r) { return {r.x + r.width / 2, r.y + r.height / 2}; }
} // namespace

class ProgramScreens : public ProgramWorld {
protected:
    ProgramScreens() : ProgramWorld("sol_screens_", true) {}
    void configure(GameConfig& config) override { config.resetCode = resetCode; }
    SignInContainer& signIn() { return *game->accounts->signInContainer; }
    Rect rectOf(const SceneObject* o) const {
        for (const UiItem& i : drawn())
            if (i.object == o) return i.rect;
        ADD_FAILURE() << "not drawn: " << (o ? o->name : "none");
        return {};
    }
    // A press moved along the window and let go, as the window's input hands
    // it to the table when its hit test lets the press through.
    bool dragThroughTheWindow(Vec2 from, Vec2 to) {
        UiHit hit = uiHitTest(drawn(), from);
        if (hit.target || hit.blocked) return false;
        float h = static_cast<float>(engine->screenHeight());
        engine->pointerTo({from.x, h - from.y});
        engine->pointerDown();
        engine->step();
        for (int i = 1; i <= 10; ++i) {
            Vec2 p{from.x + (to.x - from.x) * static_cast<float>(i) / 10, from.y + (to.y - from.y) * static_cast<float>(i) / 10};
            engine->pointerTo({p.x, h - p.y});
            engine->step();
        }
        engine->pointerUp();
        engine->step();
        return true;
    }
    std::string resetCode;
};

// The castle list between the trophy screen's bars scrolls by dragging in
// the window: the press there is not taken by the screen, though it is a
// dialog, and the drag reaches the last velmarks.
TEST_F(ProgramScreens, TheTrophyListScrollsByDraggingInTheWindow) {
    shell->showTrophyScreen();
    seconds(0.5f);
    ASSERT_TRUE(shell->trophyShown());
    Rect head = rectOf(shell->trophyHeader), play = rectOf(shell->trophyPlay);
    float x = static_cast<float>(engine->screenWidth()) / 2;
    Vec2 low{x, play.y - 60}, high{x, head.y + head.height + 60};
    float before = gs->trophyScroll.y;
    for (int i = 0; i < 12; ++i) ASSERT_TRUE(dragThroughTheWindow(low, high)) << i;
    seconds(1);
    EXPECT_GT(gs->trophyScroll.y, before + 2000);
    // The bars and their Back button still take their presses.
    EXPECT_EQ(uiHitTest(drawn(), centre(play)).target, shell->trophyPlay);
    EXPECT_TRUE(uiHitTest(drawn(), centre(head)).blocked);
    ASSERT_TRUE(click(shell->trophyPlay));
    seconds(0.5f);
    EXPECT_FALSE(shell->trophyShown());
}

// The more-games menu holds one set of entries, one a sibling game, clear of
// each other; each opens that game's store page through the store.
TEST_F(ProgramScreens, TheMoreGamesMenuOpensEachSiblingsStorePage) {
    playLevel();
    shell->showOptions();
    seconds(0.5f);
    ASSERT_TRUE(click(shell->optionsDialog->find("MoreGamesButton")));
    seconds(0.5f);
    ASSERT_TRUE(shell->moreGamesMenu->active);
    std::vector<SceneObject*> buttons;
    for (const UiItem& i : drawn()) {
        bool inMenu = false;
        for (const SceneObject* a = i.object; a; a = a->parent()) inMenu = inMenu || a == shell->moreGamesMenu;
        if (inMenu && i.object->button && i.object->name != "CloseButton") buttons.push_back(i.object);
    }
    ASSERT_EQ(buttons.size(), 3u);
    for (SceneObject* a : buttons)
        for (SceneObject* b : buttons)
            if (a != b) {
                Rect ra = rectOf(a), rb = rectOf(b);
                bool apart = ra.x + ra.width <= rb.x || rb.x + rb.width <= ra.x || ra.y + ra.height <= rb.y || rb.y + rb.height <= ra.y;
                EXPECT_TRUE(apart) << a->name << " and " << b->name;
            }
    Log::startCapture();
    std::set<std::string> opened;
    for (SceneObject* b : buttons) {
        ASSERT_TRUE(click(b)) << b->name;
        seconds(0.2f);
    }
    for (const std::string& l : Log::stopCapture())
        if (auto at = l.find("open url: "); at != std::string::npos) opened.insert(l.substr(at + 10));
    ASSERT_EQ(opened.size(), 3u);
    for (const std::string& url : opened) {
        EXPECT_EQ(url.rfind("https://", 0), 0u) << url;
        EXPECT_EQ(url.find("example.com/games"), std::string::npos) << url;
    }
}

// What was typed into the sign-in popup goes with it: after a sign-in and a
// sign-out, and after a close, every form is empty and the popup opens at
// its options page, so one tap cannot sign the last player back in.
TEST_F(ProgramScreens, TheSignInFormsAreEmptiedOnCloseSuccessAndSignOut) {
    auto* auth = engine->services.auth;
    ASSERT_NE(auth, nullptr);
    auto made = auth->createUserWithEmailAndPassword("pat@example.com", "secret-pass");
    ASSERT_TRUE(engine->stepUntil([&] { return made.isDone(); }, 1200));
    ASSERT_TRUE(made.isCompleted());
    auth->signOut();
    seconds(0.5f);
    auto fields = [&] {
        std::vector<SceneObject*> out;
        engine->scene.forEach([&](SceneObject& o) {
            for (const SceneObject* a = &o; a; a = a->parent())
                if (a == signIn().root && o.inputField) {
                    out.push_back(&o);
                    break;
                }
        }, false);
        return out;
    };
    auto allEmpty = [&] {
        for (SceneObject* f : fields())
            if (!f->inputField->text.empty()) return false;
        return true;
    };
    ASSERT_GE(fields().size(), 6u);

    for (const char* way : {"close", "sign-in and sign-out"}) {
        SCOPED_TRACE(way);
        ASSERT_TRUE(click(cs->loginButton));
        seconds(0.5f);
        ASSERT_TRUE(signIn().shown());
        ASSERT_TRUE(click(signIn().signInOptionsDialog->find("LoginButton")));
        signIn().loginDialog.emailField->inputField->setText("pat@example.com");
        signIn().loginDialog.passwordField->inputField->setText("secret-pass");
        if (std::string(way) == "close") {
            ASSERT_TRUE(click(signIn().loginDialog.root->find("Close")));
        } else {
            ASSERT_TRUE(click(signIn().loginDialog.submitButton));
            ASSERT_TRUE(engine->stepUntil([&] { return auth->currentUser().has_value(); }, 1200));
            seconds(0.5f);
            EXPECT_TRUE(allEmpty());
            signIn().loginDialog.emailField->inputField->setText("left@example.com");
            // Sign-out is in the options, over a level.
            playLevel();
            shell->showOptions();
            seconds(0.5f);
            ASSERT_TRUE(click(shell->signOutButton));
            seconds(0.5f);
            ASSERT_FALSE(auth->currentUser());
            shell->closeOptions();
            seconds(0.5f);
            cs->showCalendarControl(true, true);
        }
        seconds(1);
        EXPECT_FALSE(signIn().shown());
        EXPECT_TRUE(allEmpty());
        ASSERT_TRUE(click(cs->loginButton));
        seconds(0.5f);
        EXPECT_TRUE(signIn().signInOptionsDialog->activeInHierarchy());
        EXPECT_FALSE(signIn().loginDialog.root->activeInHierarchy());
        ASSERT_TRUE(click(signIn().signInOptionsDialog->find("Exit")));
        seconds(0.5f);
    }
}

// The reset mail's step, reached from the login form: asking for the mail
// leads to the code and new-password step; the code of the mail sets the
// password. Each page is alone on screen: nothing of the login form shows
// through the reset forms.
TEST_F(ProgramScreens, AResetIsCompletedInThePopup) {
    auto* auth = engine->services.auth;
    auto made = auth->createUserWithEmailAndPassword("pat@example.com", "secret-pass");
    ASSERT_TRUE(engine->stepUntil([&] { return made.isDone(); }, 1200));
    auth->signOut();
    seconds(0.5f);
    ASSERT_TRUE(click(cs->loginButton));
    seconds(0.5f);
    ASSERT_TRUE(click(signIn().signInOptionsDialog->find("LoginButton")));
    ASSERT_TRUE(click(signIn().loginDialog.root->find("ForgotPassword")));
    EXPECT_FALSE(signIn().loginDialog.root->activeInHierarchy());
    for (const char* name : {"Submit", "ForgotPassword"})
        EXPECT_FALSE(signIn().loginDialog.root->find(name)->activeInHierarchy()) << name;
    ForgotPasswordDialog& forgot = signIn().forgotPasswordDialog;
    forgot.emailField->inputField->setText("pat@example.com");
    ASSERT_TRUE(click(forgot.submitButton));
    ResetCodeDialog& step = signIn().resetCodeDialog;
    ASSERT_TRUE(engine->stepUntil([&] { return step.root->activeInHierarchy(); }, 1200));
    EXPECT_FALSE(forgot.root->activeInHierarchy());
    auto outbox = Files::readText(game->config.cloudDir + "/" + local::LocalAuth::kOutboxFile);
    ASSERT_TRUE(outbox);
    size_t at = outbox->rfind("reset-password?code=");
    ASSERT_NE(at, std::string::npos);
    std::string code = outbox->substr(at + 20, 32);
    // Typed as the window types: Tab to the fields.
    EXPECT_EQ(engine->focusedField(), step.codeField);
    step.codeField->inputField->setText(code);
    pressKey(KeyTab, 0.1f);
    ASSERT_EQ(engine->focusedField(), step.passwordField);
    step.passwordField->inputField->setText("fresh-pass");
    ASSERT_TRUE(click(step.submitButton));
    ASSERT_TRUE(engine->stepUntil([&] { return signIn().loginDialog.root->activeInHierarchy(); }, 1200));
    EXPECT_TRUE(signIn().passwordSetNotice->activeInHierarchy());
    auto in = auth->signInWithEmailAndPassword("pat@example.com", "fresh-pass");
    ASSERT_TRUE(engine->stepUntil([&] { return in.isDone(); }, 1200));
    EXPECT_TRUE(in.isCompleted()) << in.error().message;
}

// Started with the mail's link, the game opens the popup at the new-password
// step with the code filled in; a new password there is the account's.
TEST_F(ProgramScreens, TheResetLinksCodeOpensTheNewPasswordStepAtStart) {
    // The account and its mail, in an earlier run on this cloud.
    auto* auth = engine->services.auth;
    auto made = auth->createUserWithEmailAndPassword("pat@example.com", "secret-pass");
    ASSERT_TRUE(engine->stepUntil([&] { return made.isDone(); }, 1200));
    auto sent = auth->sendPasswordResetEmail("pat@example.com");
    ASSERT_TRUE(engine->stepUntil([&] { return sent.isDone(); }, 1200));
    auth->signOut();
    seconds(0.5f);
    std::string link;
    auto outbox = Files::readText(game->config.cloudDir + "/" + local::LocalAuth::kOutboxFile);
    ASSERT_TRUE(outbox);
    size_t at = outbox->rfind("solitaire://reset-password?code=");
    ASSERT_NE(at, std::string::npos);
    link = outbox->substr(at, 32 + 32);
    auto code = resetCodeOfLink(link);
    ASSERT_TRUE(code);
    resetCode = *code;
    restart(engine->clock().nowTicks());
    ResetCodeDialog& step = signIn().resetCodeDialog;
    ASSERT_TRUE(signIn().shown());
    ASSERT_TRUE(step.root->activeInHierarchy());
    EXPECT_EQ(step.codeField->inputField->text, resetCode);
    EXPECT_EQ(engine->focusedField(), step.passwordField);
    engine->focusedField()->inputField->setText("fresh-pass");
    pressKey(KeyReturn, 0);
    ASSERT_TRUE(engine->stepUntil([&] { return signIn().loginDialog.root->activeInHierarchy(); }, 1200));
    auto in = engine->services.auth->signInWithEmailAndPassword("pat@example.com", "fresh-pass");
    ASSERT_TRUE(engine->stepUntil([&] { return in.isDone(); }, 1200));
    EXPECT_TRUE(in.isCompleted()) << in.error().message;
}

// Links that are not a reset link with a code of its own are refused with a
// reason; nothing else from outside reaches the form.
TEST(ResetLink, OnlyAWellFormedLinkGivesItsCode) {
    EXPECT_EQ(resetCodeOfLink("solitaire://reset-password?code=0f3A9"), "0f3A9");
    EXPECT_EQ(resetCodeOfLink("solitaire://reset-password?lang=en&code=abc"), "abc");
    for (const char* bad : {"solitaire://reset-password?", "solitaire://reset-password?code=", "solitaire://other?code=abc",
                            "https://example.org/?code=abc", "solitaire://reset-password?code=a%20b", "solitaire://reset-password?code=a/../b",
                            "solitaire://reset-password?code=a&code=b"}) {
        std::string why;
        EXPECT_FALSE(resetCodeOfLink(bad, &why)) << bad;
        EXPECT_FALSE(why.empty()) << bad;
    }
    EXPECT_FALSE(resetCodeOfLink("solitaire://reset-password?code=" + std::string(129, 'a')));
}

// Nothing drawn under a dialog shows through its panel: every dialog's own
// panel is opaque, and the consent at the first start covers the intro
// tutorial waiting under it.
TEST_F(ProgramScreens, DialogPanelsAreOpaque) {
    std::vector<std::string> seeThrough;
    engine->scene.forEach([&](SceneObject& o) {
        if (!o.modal || !o.image || o.layer != Layer::UI) return;
        bool dim = o.size.x >= kWholeWindow.x || o.size.x >= 1080;
        if (!dim && o.image->color.a < 1) seeThrough.push_back(o.path());
    }, false);
    EXPECT_TRUE(seeThrough.empty()) << seeThrough.front();
    for (SceneObject* page : {signIn().signInOptionsDialog, signIn().loginDialog.root, signIn().forgotPasswordDialog.root})
        EXPECT_EQ(page->image->color.a, 1) << page->name;
    SceneObject* consent = shell->privacyPolicyView.view;
    EXPECT_GE(consent->size.x, kWholeWindow.x);
    EXPECT_EQ(consent->image->color.a, 1);
}

// The map shows the lives once: the lives box at the top, not the status
// row's heart beside it as well.
TEST_F(ProgramScreens, TheMapShowsTheLivesOnce) {
    ASSERT_TRUE(cs->isShown());
    int boxes = 0;
    for (const UiItem& i : drawn()) {
        if (i.object->name == "LivesCounter") ++boxes;
        for (const SceneObject* o : {cs->pinkHeartImage, cs->nextLifeText, cs->numLivesRemainingText}) EXPECT_NE(i.object, o) << o->name;
    }
    EXPECT_EQ(boxes, 1);
}

// A deal by seed (the program's --seed) after a level of the map shows no
// level: no header on the table, none in the window's title, and none when
// the game in progress comes back at the next start.
TEST_F(ProgramScreens, ADealBySeedShowsNoLevel) {
    playLevel(2);
    ASSERT_TRUE(gs->levelHeader->activeInHierarchy());
    game->playSeed(5);
    seconds(1);
    EXPECT_EQ(gs->seed, 5);
    EXPECT_EQ(gs->gameState, GS::playing);
    EXPECT_FALSE(gs->levelOnTable());
    EXPECT_FALSE(gs->levelHeader->activeInHierarchy());
    EXPECT_EQ(shell->windowTitle(), "Solitaire");
    engine->tapWorld(gs->deckPile->position());
    seconds(1);
    restartProgram();
    ASSERT_EQ(gs->seed, 5);
    ASSERT_FALSE(cs->isShown());
    EXPECT_FALSE(gs->levelHeader->activeInHierarchy());
}
