// Sound buffers: each buffer is one voice of the host; duplicates share their sound data.
#include "objects.h"

#include <SDL.h>

struct SoundDeviceObject {
    ~SoundDeviceObject() { host::Current().CloseSound(); }
};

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

std::shared_ptr<ClipHolder> LoadWave(const std::string& path, WAVEFORMATEX& format) {
    if (!FileExists(path)) RaiseError(ERR_FILE_NOT_FOUND, "File not found: " + path);
    SDL_AudioSpec wave{};
    Uint8* data = nullptr;
    Uint32 length = 0;
    if (!SDL_LoadWAV(path.c_str(), &wave, &data, &length))
        RaiseError(E_FAIL_CODE, "cannot read the sound " + path + ": " + SDL_GetError());
    auto holder = std::make_shared<ClipHolder>();
    holder->clip.channels = wave.channels;
    holder->clip.sampleRate = wave.freq;
    const bool sixteen = wave.format == AUDIO_S16LSB;
    const bool eight = wave.format == AUDIO_U8;
    if (sixteen) {
        holder->clip.samples.resize(length / 2);
        SDL_memcpy(holder->clip.samples.data(), data, holder->clip.samples.size() * 2);
    } else if (eight) {
        holder->clip.samples.resize(length);
        for (Uint32 i = 0; i < length; ++i) holder->clip.samples[i] = int16_t((int(data[i]) - 128) * 256);
    }
    SDL_FreeWAV(data);
    if (!sixteen && !eight) RaiseError(E_FAIL_CODE, "the sound " + path + " is not 8- or 16-bit PCM");
    const int bits = sixteen ? 16 : 8;
    format = WAVEFORMATEX{1,
                          int16_t(wave.channels),
                          wave.freq,
                          wave.freq * wave.channels * bits / 8,
                          int16_t(wave.channels * bits / 8),
                          int16_t(bits),
                          0};
    if (!host::Current().PrepareClip(holder->clip)) RaiseError(E_FAIL_CODE, "cannot prepare the sound " + path);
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
    if (!object_) RaiseError(ERR_OBJECT_NOT_SET, "operation on an empty sound handle");
    if (hWnd == 0) RaiseError(E_INVALIDARG_CODE, "the sound device needs the window");
}

DirectSoundBuffer DirectSound::CreateSoundBuffer(const DSBUFFERDESC& desc, const WAVEFORMATEX&) const {
    if (!object_) RaiseError(ERR_OBJECT_NOT_SET, "operation on an empty sound handle");
    if (!(desc.lFlags & DSBCAPS_PRIMARYBUFFER)) RaiseError(E_INVALIDARG_CODE, "only the primary buffer is made empty");
    return NewBuffer(object_, nullptr);
}

DirectSoundBuffer DirectSound::CreateSoundBufferFromFile(const std::string& path, const DSBUFFERDESC&,
                                                         WAVEFORMATEX& format) const {
    if (!object_) RaiseError(ERR_OBJECT_NOT_SET, "operation on an empty sound handle");
    return NewBuffer(object_, LoadWave(path, format));
}

DirectSoundBuffer DirectSound::DuplicateSoundBuffer(const DirectSoundBuffer& source) const {
    if (!object_) RaiseError(ERR_OBJECT_NOT_SET, "operation on an empty sound handle");
    const SoundBufferObject& from = source.Object();
    if (!from.clip) RaiseError(E_INVALIDARG_CODE, "the primary buffer cannot be duplicated");
    return NewBuffer(object_, from.clip);
}

SoundBufferObject& DirectSoundBuffer::Object() const {
    if (!object_) RaiseError(ERR_OBJECT_NOT_SET, "operation on an empty sound buffer handle");
    return *object_;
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
    host::Current().NoteSoundPlayed(self.logName, self.panSet, self.pan);
    host::Current().PlayVoice(self.voice, self.clip->clip);
}

void DirectSoundBuffer::SetLogName(const std::string& name) const { Object().logName = name; }
