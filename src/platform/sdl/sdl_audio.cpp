/*
 * Synthesises the game's sound clips as 16-bit samples and plays them through an SDL_mixer library
 * loaded at run time. Opening the device loads the mixer, starts SDL audio and renders each listed
 * clip once into clips_. Playing a sound then looks up the clip, resamples it to the wanted pitch,
 * caches the stereo result and starts it on the channel that belongs to the source name. The
 * cached bytes are lent to the mixer, so closing halts playback and frees the chunks before it
 * drops them.
 */
#include "platform/sdl/sdl_audio.h"

#include <SDL.h>
#include <SDL_mixer.h>

#include <algorithm>
#include <cmath>
#include <cstring>
#include <numbers>
#include <string>
#include <type_traits>

#include "platform/log.h"

namespace plat {

namespace {

// SDL_mixer is loaded when the sound device opens, not with the program: it
// brings a score of codec libraries (MIDI synthesis among them) whose
// loading and start-up the first frame would otherwise wait for, and the
// game's clips are raw samples that need none of them.
struct Mixer {
    // decltype takes the signatures from the SDL_mixer header without referring to the functions
    // at link time.
    decltype(&Mix_OpenAudio) openAudio = nullptr;
    decltype(&Mix_CloseAudio) closeAudio = nullptr;
    decltype(&Mix_AllocateChannels) allocateChannels = nullptr;
    decltype(&Mix_QuickLoad_RAW) quickLoadRaw = nullptr;
    decltype(&Mix_FreeChunk) freeChunk = nullptr;
    decltype(&Mix_Volume) volume = nullptr;
    decltype(&Mix_PlayChannel) playChannel = nullptr;
    decltype(&Mix_HaltChannel) haltChannel = nullptr;
    void* library = nullptr;

    // True once every function is found; false with SDL's reason otherwise.
    bool load(std::string* error) {
        if (library) return true;
        void* lib = SDL_LoadObject("libSDL2_mixer-2.0.so.0");
        if (!lib) {
            if (error) *error = SDL_GetError();
            return false;
        }
        bool all = true;
        auto get = [&](auto& fn, const char* name) {
            // fn is a reference to one of the members above, so the cast target is that member's
            // own pointer type.
            fn = reinterpret_cast<std::remove_reference_t<decltype(fn)>>(SDL_LoadFunction(lib, name));
            all = all && fn;
        };
        get(openAudio, "Mix_OpenAudio");
        get(closeAudio, "Mix_CloseAudio");
        get(allocateChannels, "Mix_AllocateChannels");
        get(quickLoadRaw, "Mix_QuickLoad_RAW");
        get(freeChunk, "Mix_FreeChunk");
        get(volume, "Mix_Volume");
        get(playChannel, "Mix_PlayChannel");
        get(haltChannel, "Mix_HaltChannel");
        // library stays null on this path, so a later open tries the whole load again.
        if (!all) {
            if (error) *error = std::string("libSDL2_mixer-2.0.so.0: ") + SDL_GetError();
            SDL_UnloadObject(lib);
            return false;
        }
        // Kept for the rest of the process: a device may open again.
        library = lib;
        return true;
    }
};

Mixer& mixer() {
    static Mixer m;
    return m;
}

constexpr float kPi = std::numbers::pi_v<float>;

// A small generator of its own: sounds never draw from the game's generator.
struct Noise {
    uint32_t s;
    // Xorshift never leaves a state of zero, so a zero seed becomes 1.
    explicit Noise(uint32_t seed) : s(seed ? seed : 1) {}
    float next() {
        s ^= s << 13;
        s ^= s >> 17;
        s ^= s << 5;
        // The low 24 bits, 0 to 16777215, divided by 8388607.5 give 0 to 2, shifted to -1 to 1.
        return static_cast<float>(s & 0xFFFFFF) / 8388607.5f - 1.0f;
    }
};

std::vector<float> silence(float seconds, int rate) { return std::vector<float>(static_cast<size_t>(seconds * static_cast<float>(rate)), 0.0f); }

// A card snapping down: a burst of low-passed noise with a fast decay.
void snap(std::vector<float>& out, size_t at, int rate, uint32_t seed, float cutoff, float length, float gain) {
    Noise n(seed);
    // One-pole filter coefficient: a cutoff of 2500 at 44100 Hz gives about 0.36. Above 1 the
    // filter would overshoot its input, hence the clamp.
    float lp = 0, a = std::clamp(cutoff / static_cast<float>(rate) * 2 * kPi, 0.01f, 1.0f);
    size_t len = static_cast<size_t>(length * static_cast<float>(rate));
    for (size_t i = 0; i < len && at + i < out.size(); ++i) {
        float t = static_cast<float>(i) / static_cast<float>(rate);
        lp += a * (n.next() - lp);
        // The attack ramps up over 0.5 ms to avoid a click; the decay is down to about 5% after 50
        // ms.
        float env = std::exp(-t * 60.0f) * std::min(1.0f, t * 2000.0f);
        // Added, not assigned, so overlapping snaps mix; toPcm brings the sum back into range.
        out[at + i] += lp * env * gain;
    }
}

// A plucked string (Karplus-Strong).
void pluck(std::vector<float>& out, size_t at, int rate, float freq, float length, float gain, uint32_t seed) {
    Noise n(seed);
    // One period of the note in samples: 261.63 Hz at 44100 gives 168. At least 2, so that a
    // sample's neighbour is another one.
    size_t period = std::max<size_t>(2, static_cast<size_t>(static_cast<float>(rate) / freq));
    std::vector<float> ring(period);
    for (auto& v : ring) v = n.next();
    size_t len = static_cast<size_t>(length * static_cast<float>(rate));
    for (size_t i = 0; i < len && at + i < out.size(); ++i) {
        size_t k = i % period;
        float v = ring[k];
        // Averaging neighbours wears the high partials away first, and 0.996 makes the whole
        // string die out. The last slot's neighbour is slot 0, already renewed in this pass.
        ring[k] = 0.996f * 0.5f * (v + ring[(k + 1) % period]);
        out[at + i] += v * gain;
    }
}

void tone(std::vector<float>& out, size_t at, int rate, float freq, float length, float gain, float decay) {
    size_t len = static_cast<size_t>(length * static_cast<float>(rate));
    for (size_t i = 0; i < len && at + i < out.size(); ++i) {
        float t = static_cast<float>(i) / static_cast<float>(rate);
        // Fades in over 2.5 ms and out over the last 20 ms, so a note cut at its length does not
        // click.
        float env = std::exp(-t * decay) * std::min(1.0f, t * 400.0f) * std::min(1.0f, (length - t) * 50.0f);
        float s = std::sin(2 * kPi * freq * t) + 0.3f * std::sin(4 * kPi * freq * t) + 0.15f * std::sin(6 * kPi * freq * t);
        out[at + i] += s * env * gain;
    }
}

size_t at(float seconds, int rate) { return static_cast<size_t>(seconds * static_cast<float>(rate)); }

std::vector<int16_t> toPcm(const std::vector<float>& v) {
    float peak = 0;
    for (float s : v) peak = std::max(peak, std::abs(s));
    // Only loud clips are scaled: a peak of 1.8 gives 0.5, while one of 0.6 keeps its level.
    float k = peak > 0.9f ? 0.9f / peak : 1.0f;
    std::vector<int16_t> out(v.size());
    for (size_t i = 0; i < v.size(); ++i) out[i] = static_cast<int16_t>(std::lround(std::clamp(v[i] * k, -1.0f, 1.0f) * 32767.0f));
    return out;
}

} // namespace

const std::vector<std::string>& synthesizedClipNames() {
    static const std::vector<std::string> names{"deal1", "deal2", "deal3", "shuffle", "harp", "applause", "winner", "thunk", "slide"};
    return names;
}

std::vector<int16_t> synthesizeClip(const std::string& name, int rate) {
    std::vector<float> s;
    if (name == "deal1" || name == "deal2" || name == "deal3") {
        // The last digit gives 0 to 2, so the three deals differ in seed and cutoff: 2500, 3400
        // and 4300 Hz.
        int k = name.back() - '1';
        s = silence(0.09f, rate);
        snap(s, 0, rate, 11u + static_cast<uint32_t>(k), 2500.0f + 900.0f * static_cast<float>(k), 0.09f, 0.9f);
    } else if (name == "shuffle") {
        s = silence(0.7f, rate);
        // Snaps start every 25 ms and last 50, so neighbours overlap; the last ends at 0.675 s,
        // inside the buffer.
        for (int i = 0; i < 26; ++i) snap(s, at(0.025f * static_cast<float>(i), rate), rate, 100u + static_cast<uint32_t>(i), 3000.0f, 0.05f, 0.5f);
    } else if (name == "harp") {
        s = silence(1.6f, rate);
        const float notes[] = {261.63f, 329.63f, 392.0f, 523.25f, 659.25f, 783.99f};
        for (int i = 0; i < 6; ++i) pluck(s, at(0.09f * static_cast<float>(i), rate), rate, notes[i], 1.1f, 0.6f, 7u + static_cast<uint32_t>(i));
    } else if (name == "applause") {
        s = silence(2.5f, rate);
        Noise when(99);
        for (int i = 0; i < 260; ++i) {
            float t = (when.next() * 0.5f + 0.5f) * 2.2f;
            // Full gain up to 1.5 s, then falling to 0.3 of it at 2.2 s, so the applause thins
            // out.
            float g = 0.35f * std::min(1.0f, (2.5f - t) / 1.0f);
            snap(s, at(t, rate), rate, 500u + static_cast<uint32_t>(i), 1800.0f, 0.04f, g);
        }
    } else if (name == "winner") {
        s = silence(1.2f, rate);
        const float notes[] = {523.25f, 659.25f, 783.99f, 1046.5f};
        for (int i = 0; i < 4; ++i) tone(s, at(0.15f * static_cast<float>(i), rate), rate, notes[i], i == 3 ? 0.6f : 0.16f, 0.4f, 3.0f);
    } else if (name == "thunk") {
        s = silence(0.2f, rate);
        size_t n = s.size();
        for (size_t i = 0; i < n; ++i) {
            float t = static_cast<float>(i) / static_cast<float>(rate);
            float f = 110.0f - 50.0f * t / 0.2f;
            s[i] = std::sin(2 * kPi * f * t) * std::exp(-t * 25.0f);
        }
        // Comes after the loop, which assigns its samples and would overwrite the snap.
        snap(s, 0, rate, 3, 900.0f, 0.03f, 0.4f);
    } else if (name == "slide") {
        s = silence(0.28f, rate);
        Noise n(42);
        float lp = 0;
        for (size_t i = 0; i < s.size(); ++i) {
            // Here t is the fraction of the clip played, not seconds: the filter opens from 0.05
            // to 0.3 while the half sine swells and fades.
            float t = static_cast<float>(i) / static_cast<float>(s.size());
            float a = 0.05f + 0.25f * t;
            lp += a * (n.next() - lp);
            s[i] = lp * std::sin(kPi * t) * 0.8f;
        }
    } else {
        return {};
    }
    return toPcm(s);
}

std::vector<int16_t> repitch(const std::vector<int16_t>& in, float pitch) {
    if (in.empty() || pitch <= 0 || std::abs(pitch - 1) < 1e-3f) return in;
    // Reading faster shortens the clip: 1000 samples at pitch 2 become 500, at 0.5 they become
    // 2000. Values between samples are interpolated linearly, with indices held at the last
    // sample.
    size_t n = static_cast<size_t>(static_cast<float>(in.size()) / pitch);
    std::vector<int16_t> out(n);
    for (size_t i = 0; i < n; ++i) {
        float src = static_cast<float>(i) * pitch;
        size_t a = static_cast<size_t>(src);
        size_t b = std::min(a + 1, in.size() - 1);
        float f = src - static_cast<float>(a);
        out[i] = static_cast<int16_t>(std::lround(static_cast<float>(in[std::min(a, in.size() - 1)]) * (1 - f) + static_cast<float>(in[b]) * f));
    }
    return out;
}

SdlAudio::~SdlAudio() { close(); }

bool SdlAudio::open(std::string* error) {
    if (open_) return true;
    Mixer& mix = mixer();
    if (!mix.load(error)) return false;
    if (SDL_InitSubSystem(SDL_INIT_AUDIO) != 0) {
        if (error) *error = SDL_GetError();
        return false;
    }
    if (mix.openAudio(kAudioRate, AUDIO_S16SYS, 2, 1024) != 0) {
        if (error) *error = SDL_GetError();
        // Balances the SDL_InitSubSystem above, since close() does nothing while open_ is false.
        SDL_QuitSubSystem(SDL_INIT_AUDIO);
        return false;
    }
    // channelOf() relies on this same count of 16.
    mix.allocateChannels(16);
    open_ = true;
    for (auto& n : synthesizedClipNames()) clips_[n].mono = synthesizeClip(n);
    return true;
}

void SdlAudio::openPending() {
    if (!pending_) return;
    // Cleared before the attempt, so a missing device is tried and logged once, not at every
    // sound.
    pending_ = false;
    std::string why;
    if (!open(&why)) Log::write("no sound: " + why);
}

void SdlAudio::close() {
    pending_ = false;
    if (!open_) return;
    Mixer& mix = mixer();
    // Channel -1 means all of them: nothing may still be playing from the buffers freed below.
    mix.haltChannel(-1);
    for (auto& [name, clip] : clips_)
        for (auto& [p, c] : clip.byPitch) mix.freeChunk(c.second);
    clips_.clear();
    mix.closeAudio();
    SDL_QuitSubSystem(SDL_INIT_AUDIO);
    open_ = false;
}

Mix_Chunk* SdlAudio::chunkFor(const std::string& name, float pitch) {
    auto it = clips_.find(name);
    if (it == clips_.end() || it->second.mono.empty()) return nullptr;
    // Pitch is held to 0.25 to 4 and rounded to hundredths, so 1.234 and 1.23 share key 123 and
    // one cached chunk.
    int key = static_cast<int>(std::lround(std::clamp(pitch, 0.25f, 4.0f) * 100));
    auto& cache = it->second.byPitch;
    if (auto c = cache.find(key); c != cache.end()) return c->second.second;
    auto mono = repitch(it->second.mono, static_cast<float>(key) / 100.0f);
    // Four bytes a frame: the mono sample is written twice, for left and right.
    std::vector<uint8_t> bytes(mono.size() * 4);
    for (size_t i = 0; i < mono.size(); ++i) {
        std::memcpy(&bytes[i * 4], &mono[i], 2);
        std::memcpy(&bytes[i * 4 + 2], &mono[i], 2);
    }
    auto& slot = cache[key];
    slot.first = std::move(bytes);
    // The mixer keeps this pointer without copying, so the bytes are moved into the map first; map
    // entries stay in place when others are added.
    slot.second = mixer().quickLoadRaw(slot.first.data(), static_cast<Uint32>(slot.first.size()));
    return slot.second;
}

int SdlAudio::channelOf(const std::string& source) {
    auto it = channels_.find(source);
    if (it != channels_.end()) return it->second;
    int ch = static_cast<int>(channels_.size());
    // Sources get channels 0, 1, 2 and so on by first use; from the seventeenth on they share
    // channel 15 and cut each other off.
    if (ch >= 16) ch = 15;
    channels_[source] = ch;
    return ch;
}

void SdlAudio::play(const std::string& source, const std::string& clip, bool looping, float volume, float pitch) {
    openPending();
    if (!open_) return;
    Mix_Chunk* c = chunkFor(clip, pitch);
    if (!c) {
        Log::write("no such clip: " + clip);
        return;
    }
    int ch = channelOf(source);
    // Set before playing, so the clip does not start at the volume left by the channel's previous
    // one.
    mixer().volume(ch, static_cast<int>(std::lround(std::clamp(volume, 0.0f, 1.0f) * MIX_MAX_VOLUME)));
    mixer().playChannel(ch, c, looping ? -1 : 0);
}

void SdlAudio::stop(const std::string& source) {
    if (!open_) return;
    // A lookup rather than channelOf(), so stopping a source that never played does not use up a
    // channel.
    auto it = channels_.find(source);
    if (it != channels_.end()) mixer().haltChannel(it->second);
}

} // namespace plat
