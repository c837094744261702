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

// SDL_mixer is opened when the sound is first set up, not at exec: the libraries of its
// music decoders (the game plays WAV only) are then no part of the window's start-up. Its
// functions are called through this table, filled once.
struct Mixer {
    void* library = nullptr;
    decltype(&Mix_OpenAudioDevice) OpenAudioDevice = nullptr;
    decltype(&Mix_QuerySpec) QuerySpec = nullptr;
    decltype(&Mix_SetPostMix) SetPostMix = nullptr;
    decltype(&Mix_AllocateChannels) AllocateChannels = nullptr;
    decltype(&Mix_CloseAudio) CloseAudio = nullptr;
    decltype(&Mix_QuickLoad_RAW) QuickLoad_RAW = nullptr;
    decltype(&Mix_FreeChunk) FreeChunk = nullptr;
    decltype(&Mix_PlayChannelTimed) PlayChannelTimed = nullptr;
    decltype(&Mix_HaltChannel) HaltChannel = nullptr;
    decltype(&Mix_Playing) Playing = nullptr;
    decltype(&Mix_SetPanning) SetPanning = nullptr;
};
Mixer gMixer;
constexpr const char* kMixerLibrary = "libSDL2_mixer-2.0.so.0";

// Like all the host's state, never destroyed: the world's handles are globals too, and a
// sound buffer destroyed at exit after this file's globals still frees its voice here.
Sound& gSound = *new Sound;

}  // namespace

// ---- Sound -----------------------------------------------------------------------------

namespace {

void EnsureMixerChannels(int needed) {
    if (gSound.open && needed > gSound.mixerChannels) {
        gSound.mixerChannels = gMixer.AllocateChannels(std::max(needed, gSound.mixerChannels * 2));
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

namespace {

template <typename Function>
bool FindMixerFunction(Function& function, const char* name) {
    function = reinterpret_cast<Function>(dlsym(gMixer.library, name));
    return function != nullptr;
}

bool LoadMixer(std::string& error) {
    if (gMixer.library) return true;
    gMixer.library = dlopen(kMixerLibrary, RTLD_NOW | RTLD_LOCAL);
    if (!gMixer.library) {
        error = std::string("cannot load SDL_mixer (") + kMixerLibrary + "): " + dlerror();
        return false;
    }
    const bool found = FindMixerFunction(gMixer.OpenAudioDevice, "Mix_OpenAudioDevice") &&
                       FindMixerFunction(gMixer.QuerySpec, "Mix_QuerySpec") &&
                       FindMixerFunction(gMixer.SetPostMix, "Mix_SetPostMix") &&
                       FindMixerFunction(gMixer.AllocateChannels, "Mix_AllocateChannels") &&
                       FindMixerFunction(gMixer.CloseAudio, "Mix_CloseAudio") &&
                       FindMixerFunction(gMixer.QuickLoad_RAW, "Mix_QuickLoad_RAW") &&
                       FindMixerFunction(gMixer.FreeChunk, "Mix_FreeChunk") &&
                       FindMixerFunction(gMixer.PlayChannelTimed, "Mix_PlayChannelTimed") &&
                       FindMixerFunction(gMixer.HaltChannel, "Mix_HaltChannel") &&
                       FindMixerFunction(gMixer.Playing, "Mix_Playing") &&
                       FindMixerFunction(gMixer.SetPanning, "Mix_SetPanning");
    if (found) return true;
    error = std::string("cannot load SDL_mixer: ") + kMixerLibrary + " lacks a function the game needs";
    dlclose(gMixer.library);
    gMixer = Mixer{};
    return false;
}

}  // namespace

bool OpenSound(std::string& error) {
    if (gSound.open) {
        return true;
    }
    if (!LoadMixer(error)) {
        return false;
    }
    QuietenAlsa();
    if (SDL_InitSubSystem(SDL_INIT_AUDIO) != 0) {
        return Fail(error, "cannot start SDL audio");
    }
    // Only the rate may follow the device: on a device of more than two channels SDL_mixer's
    // panning would turn into positional sound, so the mix stays stereo and SDL converts it.
    if (gMixer.OpenAudioDevice(kMixRate, AUDIO_F32SYS, kStereo, kMixChunkFrames, nullptr,
                               SDL_AUDIO_ALLOW_FREQUENCY_CHANGE) != 0) {
        Fail(error, "cannot open the sound device");
        SDL_QuitSubSystem(SDL_INIT_AUDIO);
        return false;
    }
    gMixer.QuerySpec(&gSound.rate, &gSound.format, &gSound.channels);
    gSound.limiter = OutputLimiter{};
    gMixer.SetPostMix(LimitMixedBuffer, nullptr);
    gSound.open = true;
    gSound.mixerChannels = 0;
    EnsureMixerChannels(std::max(kFirstMixerChannels, int(gSound.voices.size())));
    return true;
}

namespace {

void FreeAllChunks() {
    for (const auto& [id, chunk] : gSound.chunks) {
        gMixer.FreeChunk(chunk.chunk);
    }
    gSound.chunks.clear();
}

}  // namespace

void CloseSound() {
    if (!gSound.open) {
        return;
    }
    gMixer.HaltChannel(-1);
    FreeAllChunks();
    gMixer.CloseAudio();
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
        gMixer.FreeChunk(found->second.chunk);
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
    prepared.chunk = gMixer.QuickLoad_RAW(prepared.samples.data(), Uint32(prepared.samples.size()));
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
            gMixer.HaltChannel(voice);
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
    gMixer.SetPanning(voice, gains.left, gains.right);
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
    if (gSound.open && gMixer.Playing(voice)) {
        ApplyPan(voice, state->pan);
    }
}

// SDL_mixer drops a channel's panning whenever a sound on it ends or is halted, so the
// channel is halted first and its pan set again before every start.
void PlayVoice(int voice, const SoundClip& clip) {
    Voice* state = VoiceInUse(voice);
    Mix_Chunk* chunk = gSound.open ? ChunkOf(clip) : nullptr;
    if (!state || !chunk || (gMixer.Playing(voice) && !state->rewound)) {
        return;
    }
    gMixer.HaltChannel(voice);
    ApplyPan(voice, state->pan);
    gMixer.PlayChannelTimed(voice, chunk, 0, -1);
    state->rewound = false;
}

}  // namespace host::sdl
