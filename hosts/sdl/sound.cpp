// SPDX-License-Identifier: GPL-3.0-or-later
// The SDL host's sound: each clip's samples, as DecodeWave took them, are converted once at
// start-up into a chunk in the mixer's format, and each voice owns one mixer channel. The mixer sums in
// floating point, so a sum past full scale is not clipped there, and a peak limiter on the
// output keeps it under full scale.
#include "sdl_host.h"

#include <SDL.h>
#include <SDL_mixer.h>
#include <dlfcn.h>

#include <algorithm>
#include <climits>
#include <cmath>
#include <unordered_map>
#include <vector>

namespace host::sdl {
namespace {

struct Voice {
    bool inUse = false;
    bool rewound = false;
    int32_t pan = 0;
};

// A mixer chunk over samples it does not own: they are freed with it.
struct Chunk {
    Mix_Chunk* chunk = nullptr;
    std::vector<uint8_t> samples;
};

struct Sound {
    bool open = false;
    int rate = 0;
    Uint16 format = 0;
    int channels = 0;
    int mixerChannels = 0;
    std::vector<Voice> voices;
    // Clips hold an id rather than the chunk itself: closing the sound frees every chunk,
    // and a clip released afterwards must find nothing rather than a dangling pointer.
    std::unordered_map<uintptr_t, Chunk> chunks;
    uintptr_t nextClipId = 1;
    OutputLimiter limiter;  // used only on the mixer's thread while the sound is open
};

constexpr int kMixRate = 44100;
// 512 sample frames are 11.6 ms at 44.1 kHz: a sound starts well within 25 ms of its play.
constexpr int kMixChunkFrames = 512;
constexpr int kFirstMixerChannels = 16;
constexpr int kStereo = 2;
// The limiter sees this far ahead within a buffer, and lowers its gain over that long.
constexpr int kLimiterLookAheadFrames = 64;  // 1.5 ms at 44.1 kHz
constexpr float kLimiterReleaseSeconds = 0.05f;

// Like all the host's state, never destroyed: the world's handles are globals too, and a
// sound buffer destroyed at exit after this file's globals still frees its voice here.
Sound& gSound = *new Sound;

}  // namespace

// ---- Sound -----------------------------------------------------------------------------

namespace {

void EnsureMixerChannels(int needed) {
    if (gSound.open && needed > gSound.mixerChannels) {
        gSound.mixerChannels = Mix_AllocateChannels(std::max(needed, gSound.mixerChannels * 2));
    }
}

}  // namespace

namespace {

// On a machine without a sound card libasound writes a line to standard error for every
// step that fails to find one, burying the game's own message; the message says enough.
// SDL loads the same library later and finds the handler already set.
void IgnoreAlsaError(const char*, int, const char*, int, const char*, ...) {}

void QuietenAlsa() {
    using Handler = void (*)(const char*, int, const char*, int, const char*, ...);
    static bool done = false;
    if (done) return;
    done = true;
    void* alsa = dlopen("libasound.so.2", RTLD_NOW | RTLD_LOCAL);
    if (!alsa) return;
    if (auto set = reinterpret_cast<int (*)(Handler)>(dlsym(alsa, "snd_lib_error_set_handler"))) set(IgnoreAlsaError);
}

}  // namespace

namespace {

// Every mix buffer, in the format and channel count the mixer was opened with.
void LimitMixedBuffer(void*, Uint8* stream, int bytes) {
    const int frames = bytes / int(sizeof(float)) / gSound.channels;
    LimitOutput(gSound.limiter, reinterpret_cast<float*>(stream), frames, gSound.channels, gSound.rate);
}

}  // namespace

// The gain each frame may have is the ceiling over its loudest sample. Within the look-ahead
// the gain falls in a straight line to the lowest of those that lie ahead, so it reaches each
// in time; a peak in the first frames of a buffer, which the last one could not see, is met
// at once. Between peaks the gain rises back towards 1 exponentially.
void LimitOutput(OutputLimiter& limiter, float* samples, int frames, int channels, int rate) {
    std::vector<float>& allowed = limiter.allowed;
    allowed.assign(size_t(std::max(frames, 0)), 1.0f);
    bool over = false;
    for (int i = 0; i < frames; ++i) {
        float peak = 0;
        for (int c = 0; c < channels; ++c) peak = std::max(peak, std::fabs(samples[i * channels + c]));
        if (peak > kOutputCeiling) {
            allowed[size_t(i)] = kOutputCeiling / peak;
            over = true;
        }
    }
    if (!over && limiter.gain == 1.0f) {
        return;
    }
    const float release = 1 - std::exp(-1.0f / (kLimiterReleaseSeconds * float(rate)));
    for (int i = 0; i < frames; ++i) {
        float target = 1;
        for (int k = 0; k <= kLimiterLookAheadFrames && i + k < frames; ++k) {
            const float peakGain = allowed[size_t(i + k)];
            target = std::min(target, peakGain + (1 - peakGain) * float(k) / float(kLimiterLookAheadFrames + 1));
        }
        limiter.gain = std::min(target, limiter.gain + (1 - limiter.gain) * release);
        if (limiter.gain > 0.99999f) limiter.gain = 1;
        for (int c = 0; c < channels; ++c) {
            float& sample = samples[i * channels + c];
            sample = std::clamp(sample * limiter.gain, -kOutputCeiling, kOutputCeiling);
        }
    }
}

bool OpenSound(std::string& error) {
    if (gSound.open) {
        return true;
    }
    QuietenAlsa();
    if (SDL_InitSubSystem(SDL_INIT_AUDIO) != 0) {
        return Fail(error, "cannot start SDL audio");
    }
    // Only the rate may follow the device: on a device of more than two channels SDL_mixer's
    // panning would turn into positional sound, so the mix stays stereo and SDL converts it.
    if (Mix_OpenAudioDevice(kMixRate, AUDIO_F32SYS, kStereo, kMixChunkFrames, nullptr,
                            SDL_AUDIO_ALLOW_FREQUENCY_CHANGE) != 0) {
        Fail(error, "cannot open the sound device");
        SDL_QuitSubSystem(SDL_INIT_AUDIO);
        return false;
    }
    Mix_QuerySpec(&gSound.rate, &gSound.format, &gSound.channels);
    gSound.limiter = OutputLimiter{};
    Mix_SetPostMix(LimitMixedBuffer, nullptr);
    gSound.open = true;
    gSound.mixerChannels = 0;
    EnsureMixerChannels(std::max(kFirstMixerChannels, int(gSound.voices.size())));
    return true;
}

namespace {

void FreeAllChunks() {
    for (const auto& [id, chunk] : gSound.chunks) {
        Mix_FreeChunk(chunk.chunk);
    }
    gSound.chunks.clear();
}

}  // namespace

void CloseSound() {
    if (!gSound.open) {
        return;
    }
    Mix_HaltChannel(-1);
    FreeAllChunks();
    Mix_CloseAudio();
    SDL_QuitSubSystem(SDL_INIT_AUDIO);
    gSound.open = false;
    gSound.mixerChannels = 0;
    for (Voice& voice : gSound.voices) {
        voice.rewound = false;
    }
}

namespace {

uintptr_t ClipId(const SoundClip& clip) { return reinterpret_cast<uintptr_t>(clip.hostData); }

Mix_Chunk* ChunkOf(const SoundClip& clip) {
    const auto found = gSound.chunks.find(ClipId(clip));
    return found == gSound.chunks.end() ? nullptr : found->second.chunk;
}

}  // namespace

void FreeClip(SoundClip& clip) {
    const auto found = gSound.chunks.find(ClipId(clip));
    if (found != gSound.chunks.end()) {
        Mix_FreeChunk(found->second.chunk);
        gSound.chunks.erase(found);
    }
    clip.hostData = nullptr;
}

// Converted as SDL_mixer converts the samples of a WAV file it loads itself: one SDL audio
// converter from the file's format, channels and rate to the mixer's.
bool PrepareClip(SoundClip& clip) {
    FreeClip(clip);
    const Wave& wave = clip.wave;
    if (!gSound.open || wave.samples.empty() || wave.samples.size() > size_t(INT_MAX / 16)) {
        return false;
    }
    SDL_AudioCVT converter;
    if (SDL_BuildAudioCVT(&converter, wave.bitsPerSample == 8 ? AUDIO_U8 : AUDIO_S16LSB, Uint8(wave.channels),
                          wave.rate, gSound.format, Uint8(gSound.channels), gSound.rate) < 0) {
        return false;
    }
    Chunk prepared;
    converter.len = int(wave.samples.size());
    prepared.samples.resize(size_t(converter.len) * size_t(converter.len_mult));
    std::copy(wave.samples.begin(), wave.samples.end(), prepared.samples.begin());
    converter.buf = prepared.samples.data();
    if (SDL_ConvertAudio(&converter) != 0) {
        return false;
    }
    prepared.samples.resize(size_t(converter.len_cvt));
    prepared.chunk = Mix_QuickLoad_RAW(prepared.samples.data(), Uint32(prepared.samples.size()));
    if (!prepared.chunk) {
        return false;
    }
    const uintptr_t id = gSound.nextClipId++;
    gSound.chunks.emplace(id, std::move(prepared));
    clip.hostData = reinterpret_cast<void*>(id);
    return true;
}

namespace {

Voice* VoiceInUse(int voice) {
    if (voice < 0 || voice >= int(gSound.voices.size()) || !gSound.voices[size_t(voice)].inUse) {
        return nullptr;
    }
    return &gSound.voices[size_t(voice)];
}

}  // namespace

// Freed voices are handed out again, so the mixer's channel count stays as small as the
// number of sounds alive at once.
int NewVoice() {
    const auto unused =
        std::find_if(gSound.voices.begin(), gSound.voices.end(), [](const Voice& voice) { return !voice.inUse; });
    const int voice = int(unused - gSound.voices.begin());
    if (unused == gSound.voices.end()) {
        gSound.voices.emplace_back();
    }
    gSound.voices[size_t(voice)] = Voice{true};
    EnsureMixerChannels(voice + 1);
    return voice;
}

void FreeVoice(int voice) {
    if (Voice* state = VoiceInUse(voice)) {
        if (gSound.open) {
            Mix_HaltChannel(voice);
        }
        state->inUse = false;
    }
}

void RewindVoice(int voice) {
    if (Voice* state = VoiceInUse(voice)) {
        state->rewound = true;
    }
}

namespace {

void ApplyPan(int voice, int32_t pan) {
    const PanGains gains = GainsOfPan(pan);
    Mix_SetPanning(voice, gains.left, gains.right);
}

}  // namespace

// A positive pan quietens the left side, a negative one the right, by that many hundredths
// of a decibel; the gain is 10^(-attenuation / 2000) of full level, to the nearest 1/255.
PanGains GainsOfPan(int32_t pan) {
    const auto gain = [](int32_t hundredthsOfDb) {
        return uint8_t(std::nearbyint(255.0 * std::pow(10.0, -hundredthsOfDb / 2000.0)));
    };
    pan = std::clamp(pan, int32_t(-10000), int32_t(10000));
    return PanGains{pan > 0 ? gain(pan) : uint8_t(255), pan < 0 ? gain(-pan) : uint8_t(255)};
}

void SetVoicePan(int voice, int32_t pan) {
    Voice* state = VoiceInUse(voice);
    if (!state) {
        return;
    }
    state->pan = std::clamp(pan, int32_t(-10000), int32_t(10000));
    if (gSound.open && Mix_Playing(voice)) {
        ApplyPan(voice, state->pan);
    }
}

// SDL_mixer drops a channel's panning whenever a sound on it ends or is halted, so the
// channel is halted first and its pan set again before every start.
void PlayVoice(int voice, const SoundClip& clip) {
    Voice* state = VoiceInUse(voice);
    Mix_Chunk* chunk = gSound.open ? ChunkOf(clip) : nullptr;
    if (!state || !chunk || (Mix_Playing(voice) && !state->rewound)) {
        return;
    }
    Mix_HaltChannel(voice);
    ApplyPan(voice, state->pan);
    Mix_PlayChannel(voice, chunk, 0);
    state->rewound = false;
}

}  // namespace host::sdl
