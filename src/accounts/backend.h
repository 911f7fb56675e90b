#pragma once
#include <functional>
#include <string>

// The game-results back end. Every operation returns at once and does
// nothing; no callback is ever called.
class Backend {
public:
    static constexpr int retryCount = 3;
    static constexpr float retryDelay = 0.1f; // seconds

    void sendGameOver(bool didWin, int score, int moves, int time, int seed, int retries) {
        (void)didWin, (void)score, (void)moves, (void)time, (void)seed, (void)retries;
    }
    void Login(std::function<void(bool)> createCallback, int retries) { (void)createCallback, (void)retries; }
    void loginWithFacebook(const std::string& accessToken, std::function<void(bool)> createCallback, int retries) {
        (void)accessToken, (void)createCallback, (void)retries;
    }
    void linkFBAccessToken(const std::string& accessToken, std::function<void(bool)> resultCallback, int retries) {
        (void)accessToken, (void)resultCallback, (void)retries;
    }
};
