// SPDX-License-Identifier: GPL-3.0-or-later
// Sound buffers: each buffer is one voice of the host; duplicates share their sound data.
#include "host.h"
#include "wave.h"

#include <SDL.h>

#include <algorithm>
#include <climits>
#include <cstring>

struct SoundDeviceObject {
    ~SoundDeviceObject() { host::Current().CloseSound(); }
};

namespace {

// SDL's reader allocates what a chunk's header declares before it reads the chunk, so every
// chunk it would read (those up to where both the format and the data chunk have been seen)
// must fit in the bytes the file holds. Chunks are padded to an even size; the last one
// may lack its pad byte.
bool ChunksFitTheFile(const uint8_t* bytes, size_t size, std::string& error) {
    constexpr size_t kRiffHeader = 12, kChunkHeader = 8;
    if (size < kRiffHeader || std::memcmp(bytes, "RIFF", 4) != 0 || std::memcmp(bytes + 8, "WAVE", 4) != 0)
        return error = "not a WAVE file", false;
    bool format = false, data = false;
    for (size_t at = kRiffHeader; !(format && data) && size - at >= kChunkHeader;) {
        const uint8_t* header = bytes + at;
        const uint64_t declared =
            uint64_t(header[4]) | uint64_t(header[5]) << 8 | uint64_t(header[6]) << 16 | uint64_t(header[7]) << 24;
        at += kChunkHeader;
        if (declared > size - at) {
            std::string id(reinterpret_cast<const char*>(header), 4);
            for (char& c : id)
                if (uint8_t(c) < 0x20 || uint8_t(c) > 0x7E) c = '?';
            return error = "the '" + id + "' chunk declares " + std::to_string(declared) +
                           " bytes where the file holds " + std::to_string(size - at),
                   false;
        }
        format = format || std::memcmp(header, "fmt ", 4) == 0;
        data = data || std::memcmp(header, "data", 4) == 0;
        at += size_t(declared);
        if (declared % 2 == 1 && at < size) ++at;
    }
    return true;
}

// Each voice is mixed into the stereo output; SDL converts at most 8 channels.
constexpr int kMaxChannels = 8;

}  // namespace

bool DecodeWave(const uint8_t* bytes, size_t size, std::string& error) {
    if (size == 0) return error = "the file is empty", false;
    if (!ChunksFitTheFile(bytes, size, error)) return false;
    // A chunk shorter than its header says is an error, not a silently shorter sound; a
    // RIFF size that disagrees with the chunks inside it is common and harmless.
    SDL_SetHint(SDL_HINT_WAVE_TRUNCATION, "strict");
    SDL_RWops* source = SDL_RWFromConstMem(bytes, int(std::min<size_t>(size, INT_MAX)));
    SDL_AudioSpec wave{};
    Uint8* data = nullptr;
    Uint32 length = 0;
    if (!source || !SDL_LoadWAV_RW(source, 1, &wave, &data, &length)) return error = SDL_GetError(), false;
    const bool sixteen = wave.format == AUDIO_S16LSB, eight = wave.format == AUDIO_U8;
    const size_t frameBytes = size_t(wave.channels) * (sixteen ? 2 : 1);
    SDL_FreeWAV(data);
    if (!sixteen && !eight) return error = "not 8- or 16-bit PCM", false;
    if (wave.channels == 0 || length < frameBytes) return error = "no samples", false;
    if (wave.channels > kMaxChannels) return error = "more than " + std::to_string(kMaxChannels) + " channels", false;
    // The rates a sound buffer always took; nothing else is converted to the output's rate.
    if (wave.freq < 100 || wave.freq > 100000) return error = "a sample rate outside 100 to 100000 Hz", false;
    return true;
}

namespace {

struct ClipHolder {
    host::SoundClip clip;
    ~ClipHolder() { host::Current().FreeClip(clip); }
};

}  // namespace

struct SoundBufferObject {
    std::shared_ptr<SoundDeviceObject> device;
    std::shared_ptr<ClipHolder> clip;  // empty for the primary buffer
    int voice = -1;
    bool panSet = false;
    int32_t pan = 0;
    std::string logName = "buffer";

    ~SoundBufferObject() {
        if (voice >= 0) host::Current().FreeVoice(voice);
    }
};

namespace {

// A sound file is read whole, so it must be a regular file and no larger than a sound of
// the game could be; a huge or endless file is refused before anything is read.
constexpr size_t kMaxSoundFileBytes = size_t(16) << 20;

std::vector<uint8_t> ReadWholeFile(const std::string& path) {
    std::vector<uint8_t> bytes;
    std::string problem;
    const FileRead read = ReadBoundedFile(path, kMaxSoundFileBytes, false, bytes, problem);
    if (read == FileRead::NotAFile) RaiseError(ERR_FILE_NOT_FOUND, "File not found: " + problem);
    if (read != FileRead::Read) RaiseError(E_FAIL_CODE, "cannot read the sound " + problem);
    return bytes;
}

std::shared_ptr<ClipHolder> LoadWave(const std::string& path) {
    std::vector<uint8_t> bytes = ReadWholeFile(path);
    auto holder = std::make_shared<ClipHolder>();
    std::string error;
    if (!DecodeWave(bytes.data(), bytes.size(), error))
        RaiseError(E_FAIL_CODE, "cannot read the sound " + path + ": " + error);
    holder->clip.wave = std::move(bytes);
    const bool prepared = host::Current().PrepareClip(holder->clip);
    holder->clip.wave = std::vector<uint8_t>();
    if (!prepared) RaiseError(E_FAIL_CODE, "cannot prepare the sound " + path);
    return holder;
}

DirectSoundBuffer NewBuffer(const std::shared_ptr<SoundDeviceObject>& device, std::shared_ptr<ClipHolder> clip) {
    auto buffer = std::make_shared<SoundBufferObject>();
    buffer->device = device;
    buffer->clip = std::move(clip);
    if (buffer->clip) buffer->voice = host::Current().NewVoice();
    return DirectSoundBuffer(buffer);
}

}  // namespace

DirectSound DirectX7::DirectSoundCreate(const std::string&) const {
    std::string error;
    if (!host::Current().OpenSound(error)) RaiseError(DSERR_NODRIVER, "no sound device: " + error);
    return DirectSound(std::make_shared<SoundDeviceObject>());
}

void DirectSound::SetCooperativeLevel(int32_t hWnd, int32_t) const {
    Object();
    if (hWnd == 0) RaiseError(E_INVALIDARG_CODE, "the sound device needs the window");
}

DirectSoundBuffer DirectSound::CreateSoundBuffer(const DSBUFFERDESC& desc) const {
    Object();
    if (!(desc.lFlags & DSBCAPS_PRIMARYBUFFER)) RaiseError(E_INVALIDARG_CODE, "only the primary buffer is made empty");
    return NewBuffer(Shared(), nullptr);
}

DirectSoundBuffer DirectSound::CreateSoundBufferFromFile(const std::string& path) const {
    Object();
    return NewBuffer(Shared(), LoadWave(path));
}

DirectSoundBuffer DirectSound::DuplicateSoundBuffer(const DirectSoundBuffer& source) const {
    Object();
    const SoundBufferObject& from = source.Object();
    if (!from.clip) RaiseError(E_INVALIDARG_CODE, "the primary buffer cannot be duplicated");
    return NewBuffer(Shared(), from.clip);
}

void DirectSoundBuffer::SetCurrentPosition(int32_t position) const {
    SoundBufferObject& self = Object();
    if (position != 0) RaiseError(E_INVALIDARG_CODE, "sounds are only rewound to their start");
    if (self.voice >= 0) host::Current().RewindVoice(self.voice);
}

void DirectSoundBuffer::SetPan(int32_t pan) const {
    SoundBufferObject& self = Object();
    if (pan < -10000 || pan > 10000) RaiseError(E_INVALIDARG_CODE, "pan outside -10000 to 10000");
    self.panSet = true;
    self.pan = pan;
    if (self.voice >= 0) host::Current().SetVoicePan(self.voice, pan);
}

void DirectSoundBuffer::Play(int32_t) const {
    SoundBufferObject& self = Object();
    if (!self.clip) RaiseError(E_INVALIDARG_CODE, "the primary buffer is not played");
    if (const host::TesterHooks* tester = host::Current().tester)
        tester->NoteSoundPlayed(self.logName, self.panSet, self.pan);
    host::Current().PlayVoice(self.voice, self.clip->clip);
}

void DirectSoundBuffer::SetLogName(const std::string& name) const { Object().logName = name; }
