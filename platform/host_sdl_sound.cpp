// The SDL host's sound: decoded clips become SDL_mixer chunks in the device's format, and
// each voice owns one mixer channel.
#include "host_sdl_internal.h"

#include <SDL.h>
#include <SDL_mixer.h>

#include <algorithm>
#include <climits>
#include <cmath>
#include <cstring>
#include <unordered_map>
#include <vector>

namespace host::sdl {
namespace {

struct Voice {
    bool inUse = false;
    bool rewound = false;
    int32_t pan = 0;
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
    std::unordered_map<uintptr_t, Mix_Chunk*> chunks;
    uintptr_t nextClipId = 1;
};

constexpr int kMixRate = 44100;
constexpr int kMixChunkFrames = 1024;
constexpr int kFirstMixerChannels = 16;

Sound gSound;

}  // namespace

// ---- Sound -----------------------------------------------------------------------------

namespace {

void EnsureMixerChannels(int needed) {
    if (gSound.open && needed > gSound.mixerChannels) {
        gSound.mixerChannels = Mix_AllocateChannels(std::max(needed, gSound.mixerChannels * 2));
    }
}

}  // namespace

bool OpenSound(std::string& error) {
    if (gSound.open) {
        return true;
    }
    if (SDL_InitSubSystem(SDL_INIT_AUDIO) != 0) {
        return Fail(error, "cannot start SDL audio");
    }
    if (Mix_OpenAudio(kMixRate, AUDIO_S16SYS, 2, kMixChunkFrames) != 0) {
        Fail(error, "cannot open the sound device");
        SDL_QuitSubSystem(SDL_INIT_AUDIO);
        return false;
    }
    Mix_QuerySpec(&gSound.rate, &gSound.format, &gSound.channels);
    gSound.open = true;
    gSound.mixerChannels = 0;
    EnsureMixerChannels(std::max(kFirstMixerChannels, int(gSound.voices.size())));
    return true;
}

namespace {

void FreeAllChunks() {
    for (const auto& [id, chunk] : gSound.chunks) {
        Mix_FreeChunk(chunk);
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

// Mix_FreeChunk releases the samples with SDL_free when the chunk says it owns them.
Mix_Chunk* ChunkOwning(Uint8* samples, Uint32 length) {
    auto* chunk = static_cast<Mix_Chunk*>(SDL_malloc(sizeof(Mix_Chunk)));
    if (!chunk) {
        SDL_free(samples);
        return nullptr;
    }
    chunk->allocated = 1;
    chunk->abuf = samples;
    chunk->alen = length;
    chunk->volume = MIX_MAX_VOLUME;
    return chunk;
}

Mix_Chunk* ChunkInDeviceFormat(const SoundClip& clip) {
    SDL_AudioCVT cvt;
    if (SDL_BuildAudioCVT(&cvt, AUDIO_S16SYS, Uint8(clip.channels), clip.sampleRate, gSound.format,
                          Uint8(gSound.channels), gSound.rate) < 0) {
        return nullptr;
    }
    const size_t frames = clip.samples.size() / size_t(clip.channels);
    const size_t bytes = frames * size_t(clip.channels) * sizeof(int16_t);
    if (bytes > size_t(INT_MAX / std::max(cvt.len_mult, 1))) {
        SDL_SetError("sound clip too long");
        return nullptr;
    }
    cvt.len = int(bytes);
    cvt.buf = static_cast<Uint8*>(SDL_malloc(bytes * size_t(std::max(cvt.len_mult, 1))));
    if (!cvt.buf) {
        return nullptr;
    }
    if (bytes == 0) {
        return ChunkOwning(cvt.buf, 0);
    }
    std::memcpy(cvt.buf, clip.samples.data(), bytes);
    if (!cvt.needed) {
        return ChunkOwning(cvt.buf, Uint32(bytes));
    }
    if (SDL_ConvertAudio(&cvt) != 0) {
        SDL_free(cvt.buf);
        return nullptr;
    }
    return ChunkOwning(cvt.buf, Uint32(cvt.len_cvt));
}

uintptr_t ClipId(const SoundClip& clip) { return reinterpret_cast<uintptr_t>(clip.hostData); }

Mix_Chunk* ChunkOf(const SoundClip& clip) {
    const auto found = gSound.chunks.find(ClipId(clip));
    return found == gSound.chunks.end() ? nullptr : found->second;
}

}  // namespace

void FreeClip(SoundClip& clip) {
    const auto found = gSound.chunks.find(ClipId(clip));
    if (found != gSound.chunks.end()) {
        Mix_FreeChunk(found->second);
        gSound.chunks.erase(found);
    }
    clip.hostData = nullptr;
}

bool PrepareClip(SoundClip& clip) {
    FreeClip(clip);
    if (!gSound.open || clip.channels <= 0 || clip.sampleRate <= 0) {
        return false;
    }
    Mix_Chunk* chunk = ChunkInDeviceFormat(clip);
    if (!chunk) {
        return false;
    }
    const uintptr_t id = gSound.nextClipId++;
    gSound.chunks.emplace(id, chunk);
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

// The gain of a side attenuated by `hundredthsOfDb`, on the mixer's 0..255 scale.
Uint8 AttenuatedGain(int32_t hundredthsOfDb) {
    return Uint8(std::lround(255.0 * std::pow(10.0, -hundredthsOfDb / 2000.0)));
}

// A positive pan quietens the left side, a negative one the right, as on the old system.
void ApplyPan(int voice, int32_t pan) {
    const Uint8 left = pan > 0 ? AttenuatedGain(pan) : 255;
    const Uint8 right = pan < 0 ? AttenuatedGain(-pan) : 255;
    Mix_SetPanning(voice, left, right);
}

}  // namespace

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

// The sound log is a tester's record of the headless game; the real game keeps none.
void NoteSoundPlayed(const std::string&, bool, int32_t) {}

}  // namespace host::sdl
