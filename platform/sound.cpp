// SPDX-License-Identifier: GPL-3.0-or-later
// Sound buffers: each buffer is one voice of the host; duplicates share their sound data.
#include "host.h"
#include "view_snapshot.h"
#include "wave.h"

#include <cstring>

struct SoundDeviceObject {
    ~SoundDeviceObject() { host::Current().CloseSound(); }
};

namespace {

uint32_t Little16(const uint8_t* at) { return uint32_t(at[0]) | uint32_t(at[1]) << 8; }
uint32_t Little32(const uint8_t* at) { return Little16(at) | Little16(at + 2) << 16; }

// Each voice is mixed into the stereo output; nothing of more channels is taken.
constexpr uint32_t kMaxChannels = 8;
constexpr uint16_t kPcm = 1, kExtensible = 0xFFFE;
// The rest of the sub-format GUID of WAVE_FORMAT_EXTENSIBLE after its two bytes of format.
constexpr uint8_t kGuidTail[14] = {0x00, 0x00, 0x00, 0x00, 0x10, 0x00, 0x80, 0x00, 0x00, 0xAA, 0x00, 0x38, 0x9B, 0x71};

struct Chunk {
    const uint8_t* body = nullptr;
    size_t size = 0;
};

// The format chunk and the first data chunk. Every chunk up to those must fit in the bytes
// the file holds (a chunk shorter than its header says is an error, not a silently shorter
// sound). Chunks are padded to an even size; the last one may lack its pad byte.
bool FindChunks(const uint8_t* bytes, size_t size, Chunk& format, Chunk& data, std::string& error) {
    constexpr size_t kRiffHeader = 12, kChunkHeader = 8;
    if (size < kRiffHeader || std::memcmp(bytes, "RIFF", 4) != 0 || std::memcmp(bytes + 8, "WAVE", 4) != 0)
        return error = "not a WAVE file", false;
    for (size_t at = kRiffHeader; !data.body && size - at >= kChunkHeader;) {
        const uint8_t* header = bytes + at;
        const uint64_t declared = Little32(header + 4);
        at += kChunkHeader;
        if (declared > size - at) {
            std::string id(reinterpret_cast<const char*>(header), 4);
            for (char& c : id)
                if (uint8_t(c) < 0x20 || uint8_t(c) > 0x7E) c = '?';
            return error = "the '" + id + "' chunk declares " + std::to_string(declared) +
                           " bytes where the file holds " + std::to_string(size - at),
                   false;
        }
        const Chunk chunk{bytes + at, size_t(declared)};
        if (std::memcmp(header, "fmt ", 4) == 0 && !format.body) format = chunk;
        if (std::memcmp(header, "data", 4) == 0) {
            if (!format.body) return error = "the fmt chunk comes after the data", false;
            data = chunk;
        }
        at += size_t(declared);
        if (declared % 2 == 1 && at < size) ++at;
    }
    if (!format.body) return error = "no fmt chunk", false;
    if (!data.body) return error = "no data chunk", false;
    return true;
}

}  // namespace

bool DecodeWave(const uint8_t* bytes, size_t size, host::Wave& wave, std::string& error) {
    if (size == 0) return error = "the file is empty", false;
    Chunk format, data;
    if (!FindChunks(bytes, size, format, data, error)) return false;
    if (format.size < 16) return error = "a fmt chunk of " + std::to_string(format.size) + " bytes", false;
    uint32_t tag = Little16(format.body);
    if (tag == kExtensible && format.size >= 40 && std::memcmp(format.body + 26, kGuidTail, sizeof kGuidTail) == 0)
        tag = Little16(format.body + 24);
    const uint32_t channels = Little16(format.body + 2), rate = Little32(format.body + 4);
    const uint32_t blockAlign = Little16(format.body + 12), bits = Little16(format.body + 14);
    if (tag != kPcm || (bits != 8 && bits != 16)) return error = "not 8- or 16-bit PCM", false;
    if (channels == 0) return error = "no channels", false;
    if (channels > kMaxChannels) return error = "more than " + std::to_string(kMaxChannels) + " channels", false;
    if (blockAlign != channels * bits / 8) return error = "a block of " + std::to_string(blockAlign) + " bytes", false;
    // The rates a sound buffer always took; nothing else is converted to the output's rate.
    if (rate < 100 || rate > 100000) return error = "a sample rate outside 100 to 100000 Hz", false;
    if (data.size % blockAlign != 0) return error = "the data ends inside a frame", false;
    if (data.size == 0) return error = "no samples", false;
    wave.rate = int32_t(rate);
    wave.channels = int(channels);
    wave.bitsPerSample = int(bits);
    wave.samples.assign(data.body, data.body + data.size);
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
    if (!DecodeWave(bytes.data(), bytes.size(), holder->clip.wave, error))
        RaiseError(E_FAIL_CODE, "cannot read the sound " + path + ": " + error);
    const bool prepared = host::Current().PrepareClip(holder->clip);
    holder->clip.wave = host::Wave();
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

// ---- Snapshots -------------------------------------------------------------------------

void ViewSnapshot::Save(const DirectSoundBuffer& buffer) {
    if (SoundState* state = Next(buffer, sounds_, soundsUsed_)) {
        state->panSet = state->object->panSet;
        state->pan = state->object->pan;
    }
}

// The pan goes back into the buffer and its voice, as SetPan would put it.
void ViewSnapshot::RestoreSounds() const {
    for (size_t i = 0; i < soundsUsed_; ++i) {
        SoundBufferObject& object = *sounds_[i].object;
        object.panSet = sounds_[i].panSet;
        object.pan = sounds_[i].pan;
        if (object.panSet && object.voice >= 0) host::Current().SetVoicePan(object.voice, object.pan);
    }
}
