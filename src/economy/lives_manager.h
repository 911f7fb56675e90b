#pragma once
#include <cstdint>
#include <string>

class GameScript;

// Lives: the count, the moment the next one is due and the refill period.
// Lives due for the time the game was closed are awarded at Init; while
// running, every 40th frame checks whether one is due. Plain settings.
class LivesManager {
public:
    explicit LivesManager(GameScript& gs);
    ~LivesManager();
    static LivesManager* myInstance;
    static LivesManager& instance() { return *myInstance; }

    int64_t nextLifeTimeStamp = 0;
    int numberOfLivesLeft = 0;
    double numMinutes = 30;
    std::string time_key = "time_of_life_";
    std::string lives_key = "num_lives_2_0";
    bool hasBeenLoaded = false;
    int count = 40;

    void Init();
    int NumberOfLivesToShow();
    bool hasLivesLeft() const { return numberOfLivesLeft > 0; }
    void useLife();
    void AddLife();
    void RefillLives();
    void CheckDifference();
    void Refresh() { CheckDifference(); }
    void UpdateRefillTimer();
    std::string getTimeRemainingAsString() const;
    static std::string defaultTimeRemainingAsString() { return "FULL"; }
    // The frame loop's refill check.
    void Update();

    void addTime();
    void resetTime();
    void addOrRemoveLife(int numLives);

private:
    int64_t period() const;
    void storeMoment();
    // The stored next-life moment; an unreadable one is rewritten as now.
    int64_t storedMoment();
    GameScript& gs_;
};
