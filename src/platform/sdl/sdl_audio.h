#pragma once
#include <cstdint>
#include <map>
#include <string>
#include <vector>

#include "platform/engine.h"

struct Mix_Chunk;

namespace plat {

constexpr int kAudioRate = 44100;

// The clips the table plays, synthesised in memory (mono, 16 bit).
const std::vector<std::string>& synthesizedClipNames();
// Samples of a named clip; empty for an unknown name.
std::vector<int16_t> synthesizeClip(const std::string& name, int rate = kAudioRate);
// The same samples played at another pitch (faster and higher above 1).
std::vector<int16_t> repitch(const std::vector<int16_t>& samples, float pitch);

// Audio sources on SDL_mixer channels: one channel per source name, so a
// new clip on a source replaces the one it was playing. Without an audio
// device every call does nothing.
class SdlAudio : public Audio {
public:
    SdlAudio() = default;
    ~SdlAudio() override;
    bool open(std::string* error);
    // Opens at the first sound or at openPending(), whichever comes first:
    // the device and the clips cost start-up time the first frame can skip.
    void openLater() { pending_ = true; }
    // Opens a device asked for by openLater(); a failure is logged.
    void openPending();
    void close();
    bool isOpen() const { return open_; }
    void play(const std::string& source, const std::string& clip, bool looping, float volume, float pitch) override;
    void stop(const std::string& source) override;

private:
    struct Clip {
        std::vector<int16_t> mono;
        std::map<int, std::pair<std::vector<uint8_t>, Mix_Chunk*>> byPitch; // pitch x 100 -> stereo bytes
    };
    Mix_Chunk* chunkFor(const std::string& clip, float pitch);
    int channelOf(const std::string& source);
    bool open_ = false;
    bool pending_ = false;
    std::map<std::string, Clip> clips_;
    std::map<std::string, int> channels_;
};

} // namespace plat
