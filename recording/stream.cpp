// SPDX-License-Identifier: GPL-3.0-or-later
// The recording's stream: its header, the encoding of records as changes, the decoder fed
// bytes in any split, the file's sink and source, and the hash of the data files.
#include "recording.h"

#include <fcntl.h>
#include <sys/stat.h>
#include <unistd.h>
#include <zlib.h>
#include <algorithm>
#include <cerrno>
#include <chrono>
#include <cstring>
#include <filesystem>
#include <fstream>

namespace recording {

// The project's version: a build of another version may play differently.
const char* const kGameVersion = "Quibbleton! 2 " QUIB_VERSION;

namespace {

constexpr uint8_t kMagic[8] = {'Q', 'U', 'I', 'B', 'R', 'E', 'C', 0x1A};
constexpr uint8_t kRepeat = 31;
constexpr uint32_t kLongestRepeat = 65536;
constexpr size_t kLongestVersion = 64;
constexpr int kJoysticks = 16;
constexpr size_t kFileBuffer = 64 * 1024;
// The stream after the header comes in blocks of at most this many bytes, each with its
// checks (docs/recording.md): a block's head of its size and the size's complement, its
// bytes, and the CRC-32 of its number, its head and its bytes.
constexpr size_t kLongestBlock = 65535;
constexpr size_t kBlockHead = 4;
constexpr size_t kBlockCheck = 4;
// Format 1, read still, had no checks but the compressed stream's own.
constexpr uint32_t kUncheckedFormat = 1;

uint32_t Zigzag(int32_t v) { return (uint32_t(v) << 1) ^ uint32_t(v >> 31); }
int32_t Unzigzag(uint32_t v) { return int32_t((v >> 1) ^ (0u - (v & 1))); }

void PutVarint(std::vector<uint8_t>& out, uint32_t v) {
    while (v >= 0x80) {
        out.push_back(uint8_t(v | 0x80));
        v >>= 7;
    }
    out.push_back(uint8_t(v));
}

uint32_t Little32(const uint8_t* at) { return uint32_t(at[0] | at[1] << 8 | at[2] << 16 | uint32_t(at[3]) << 24); }

// The CRC-32 (zlib's) of a block's number and then its head and bytes.
uint32_t BlockCheck(uint32_t number, const uint8_t* block, size_t size) {
    const uint8_t n[4] = {uint8_t(number), uint8_t(number >> 8), uint8_t(number >> 16), uint8_t(number >> 24)};
    return uint32_t(crc32(crc32(0, n, 4), block, uInt(size)));
}

int32_t Change(int32_t now, int32_t before) { return int32_t(uint32_t(now) - uint32_t(before)); }
int32_t Add(int32_t base, int32_t change) { return int32_t(uint32_t(base) + uint32_t(change)); }

}  // namespace

// The two ends of the stream's bytes, which offer the same operations, so that one
// description of each record (Describe below) is both how it is written and how it is read.
// A description packs the record's fields into a value, hands it to the end, and unpacks the
// value into the fields: writing, the value goes out and the fields stay as they were;
// reading, the value comes in first.
struct Writer {
    static constexpr bool kReading = false;
    std::vector<uint8_t>& out;
    const char* problem = "";

    bool Fail(const char* why) { return problem = why, false; }
    bool Byte(uint8_t& b) { return out.push_back(b), true; }
    bool Unsigned(uint32_t& v) {
        PutVarint(out, v);
        return true;
    }
    bool Signed(int32_t& v) {
        PutVarint(out, Zigzag(v));
        return true;
    }
    bool Chars(std::string& s, size_t n) {
        out.insert(out.end(), s.begin(), s.begin() + std::ptrdiff_t(n));
        return true;
    }
    bool Little(uint64_t& v, int bytes) {
        for (int i = 0; i < bytes; ++i) out.push_back(uint8_t(v >> (8 * i)));
        return true;
    }
};

// Reads from a span of bytes; every read says whether the bytes were there and well-formed.
struct Reader {
    static constexpr bool kReading = true;
    const uint8_t* at;
    const uint8_t* end;
    enum Result { Ok, Short, Bad } result = Ok;
    const char* problem = "";

    bool Stop(Result r, const char* why) {
        if (result == Ok) result = r, problem = why;
        return false;
    }
    bool Fail(const char* why) { return Stop(Bad, why); }
    bool Byte(uint8_t& b) {
        if (at == end) return Stop(Short, "");
        b = *at++;
        return true;
    }
    bool Unsigned(uint32_t& v) {
        v = 0;
        for (int i = 0; i < 5; ++i) {
            uint8_t b = 0;
            if (!Byte(b)) return false;
            if (i == 4 && b > 0x0F) return Fail("a number longer than 32 bits");
            v |= uint32_t(b & 0x7F) << (7 * i);
            if (!(b & 0x80)) {
                if (i > 0 && b == 0) return Fail("a number written longer than it is");
                return true;
            }
        }
        return Fail("a number longer than 32 bits");
    }
    bool Signed(int32_t& v) {
        uint32_t u = 0;
        if (!Unsigned(u)) return false;
        v = Unzigzag(u);
        return true;
    }
    bool Chars(std::string& s, size_t n) {
        if (size_t(end - at) < n) return Stop(Short, "");
        s.assign(reinterpret_cast<const char*>(at), n);
        at += n;
        return true;
    }
    bool Little(uint64_t& v, int bytes) {
        if (end - at < bytes) return Stop(Short, "");
        v = 0;
        for (int i = 0; i < bytes; ++i) v |= uint64_t(at[i]) << (8 * i);
        at += bytes;
        return true;
    }
};

namespace {

// A value as its change since `base` (wrapping as 32-bit tick counts do).
template <class End>
bool AsChange(End& io, int32_t& value, int32_t base) {
    int32_t change = Change(value, base);
    if (!io.Signed(change)) return false;
    value = Add(base, change);
    return true;
}

// A failed call's message: its length and its bytes.
template <class End>
bool Message(End& io, std::string& message) {
    uint32_t n = uint32_t(std::min(message.size(), kLongestError));
    if (!io.Unsigned(n)) return false;
    if (n > kLongestError) return io.Fail("a message longer than its limit");
    return io.Chars(message, n);
}

// The header after its first eight bytes and its format version.
template <class End>
bool Describe(End& io, Header& h) {
    uint8_t n = uint8_t(std::min(h.gameVersion.size(), kLongestVersion));
    if (!io.Byte(n)) return false;
    if (n > kLongestVersion) return io.Fail("a game version longer than 64 bytes");
    uint64_t clock = uint32_t(h.clockStart);
    if (!io.Chars(h.gameVersion, n) || !io.Little(h.dataHash, 8) || !io.Little(clock, 4)) return false;
    h.clockStart = int32_t(uint32_t(clock));
    return true;
}

// One record, as a change of `was`, which it does not touch: a tag byte holding the kind and
// the clock's change, then the kind's payload (docs/recording.md).
template <class End>
bool Describe(End& io, Record& r, const Changes& was) {
    int32_t clockChange = Change(r.clock, was.clock);
    const bool small = clockChange >= 0 && clockChange <= 6;
    uint8_t tag = uint8_t(uint8_t(r.kind) | (small ? clockChange : 7) << 5);
    if (!io.Byte(tag)) return false;
    const uint8_t kind = tag & 31;
    if (kind < 1 || kind > kLastRead) return io.Fail("an unknown kind of record");
    r.kind = Read(kind);
    if (tag >> 5 < 7)
        clockChange = tag >> 5;
    else if (!io.Signed(clockChange))
        return false;
    r.clock = Add(was.clock, clockChange);
    switch (r.kind) {
        case Read::Seed: {
            uint32_t seed = uint32_t(r.value);
            if (!io.Unsigned(seed)) return false;
            r.value = int32_t(seed);
            return true;
        }
        case Read::Level:
        case Read::JoystickCount:
        case Read::InjectedFailure:
            return io.Signed(r.value);
        case Read::Tick:
            return AsChange(io, r.value, was.tick);
        case Read::PollEvent:
        case Read::WaitEvent: {
            // Bit 0: an event is there; bits 1-2 its kind: 0 key down, 1 key up, 2 close.
            const int eventKind = r.event.kind == host::WindowEvent::KeyDown ? 0
                                  : r.event.kind == host::WindowEvent::KeyUp ? 1
                                                                             : 2;
            uint8_t b = r.present ? uint8_t(1 | eventKind << 1) : 0;
            if (!io.Byte(b)) return false;
            if (b > 5 || (!(b & 1) && b != 0)) return io.Fail("an event of no known kind");
            r.present = b & 1;
            if (!r.present) return true;
            if (b >> 1 == 2) return r.event.kind = host::WindowEvent::Close, true;
            r.event.kind = b >> 1 == 0 ? host::WindowEvent::KeyDown : host::WindowEvent::KeyUp;
            int32_t code = r.event.keyCode, shift = r.event.shift;
            if (!io.Signed(code) || !io.Signed(shift)) return false;
            if (code != int16_t(code) || shift != int16_t(shift)) return io.Fail("a key out of range");
            r.event.keyCode = int16_t(code);
            r.event.shift = int16_t(shift);
            return true;
        }
        case Read::Keyboard: {
            // The keys that changed, in scan-code order: the code and its new value.
            uint32_t changed = 0;
            if constexpr (End::kReading)
                std::copy(std::begin(was.keys), std::end(was.keys), r.keys);
            else
                for (int k = 0; k < 256; ++k) changed += r.keys[k] != was.keys[k];
            if (!io.Unsigned(changed)) return false;
            if (changed > 256) return io.Fail("more than 256 keys changed");
            for (uint32_t i = 0, k = 0; i < changed; ++i, ++k) {
                if constexpr (!End::kReading)
                    while (r.keys[k] == was.keys[k]) ++k;
                uint8_t key = uint8_t(k), state = r.keys[key];
                if (!io.Byte(key) || !io.Byte(state)) return false;
                r.keys[key] = state;
            }
            return true;
        }
        case Read::AsyncKey: {
            uint8_t down = r.present ? 1 : 0;
            if (!io.Signed(r.value) || !io.Byte(down)) return false;
            if (down > 1) return io.Fail("a key state of neither up nor down");
            r.present = down == 1;
            return true;
        }
        case Read::Joystick: {
            uint8_t index = uint8_t(std::clamp(r.value, 0, kJoysticks - 1));
            if (!io.Byte(index)) return false;
            if (index >= kJoysticks) return io.Fail("a joystick reading out of range");
            // Bit 0: x follows, bit 1: y follows, bit 2: button 0, bit 3: button 1, bit 4: attached.
            const host::JoystickReading& before = was.sticks[index];
            host::JoystickReading& now = r.joystick;
            const bool xMoved = now.x != before.x, yMoved = now.y != before.y;
            uint8_t flags = uint8_t((xMoved ? 1 : 0) | (yMoved ? 2 : 0) | (now.button0 ? 4 : 0) |
                                    (now.button1 ? 8 : 0) | (now.attached ? 16 : 0));
            if (!io.Byte(flags)) return false;
            if (flags > 31) return io.Fail("a joystick reading out of range");
            r.value = index;
            if constexpr (End::kReading) now.x = before.x, now.y = before.y;
            if ((flags & 1) && !AsChange(io, now.x, before.x)) return false;
            if ((flags & 2) && !AsChange(io, now.y, before.y)) return false;
            // A reading the machine could give: axes of 0 to 65535.
            if (now.x < 0 || now.x > 65535 || now.y < 0 || now.y > 65535)
                return io.Fail("a joystick axis outside 0 to 65535");
            now.button0 = flags & 4;
            now.button1 = flags & 8;
            now.attached = flags & 16;
            return true;
        }
        case Read::DisplayLoss: {
            uint8_t loss = uint8_t(std::clamp(r.value, 0, 2));
            if (!io.Byte(loss)) return false;
            if (loss > 2) return io.Fail("a display loss of no known kind");
            r.value = loss;
            return loss != 0 || io.Signed(r.failure);
        }
        case Read::Exclusive: {
            uint8_t b = uint8_t((r.value ? 1 : 0) | (r.present ? 2 : 0));
            if (!io.Byte(b)) return false;
            if (b > 3) return io.Fail("a display mode change out of range");
            r.value = b & 1;
            r.present = b & 2;
            return r.present || Message(io, r.error);
        }
        case Read::OpenSound:
        case Read::PrepareClip: {
            uint8_t ok = r.present ? 1 : 0;
            if (!io.Byte(ok)) return false;
            if (ok > 1) return io.Fail("a result of neither success nor failure");
            r.present = ok == 1;
            return r.present || r.kind == Read::PrepareClip || Message(io, r.error);
        }
        case Read::Pump:
        case Read::VerticalBlank:
        case Read::Quit:
        case Read::End:
            return true;
    }
    return io.Fail("an unknown kind of record");
}

// What a record leaves for the next to be a change of.
void Commit(Changes& changes, const Record& r) {
    changes.clock = r.clock;
    if (r.kind == Read::Tick) changes.tick = r.value;
    if (r.kind == Read::Keyboard) std::copy(std::begin(r.keys), std::end(r.keys), changes.keys);
    if (r.kind == Read::Joystick) changes.sticks[r.value] = r.joystick;
}

}  // namespace

const char* ReadName(Read kind) {
    switch (kind) {
        case Read::Seed:
            return "random seed";
        case Read::Level:
            return "first level";
        case Read::Tick:
            return "tick count";
        case Read::Pump:
            return "window event processing";
        case Read::PollEvent:
            return "pending window event";
        case Read::WaitEvent:
            return "window event wait";
        case Read::Keyboard:
            return "keyboard snapshot";
        case Read::AsyncKey:
            return "asynchronous key state";
        case Read::JoystickCount:
            return "joystick count";
        case Read::Joystick:
            return "joystick reading";
        case Read::DisplayLoss:
            return "display loss check";
        case Read::VerticalBlank:
            return "vertical blank wait";
        case Read::InjectedFailure:
            return "display failure check";
        case Read::Exclusive:
            return "display mode change";
        case Read::OpenSound:
            return "sound device opening";
        case Read::PrepareClip:
            return "sound preparation";
        case Read::Quit:
            return "frame count's quit";
        case Read::End:
            return "end";
    }
    return "unknown read";
}

// ---- The hash of the data files ----------------------------------------------------------

namespace {

struct Fnv {
    uint64_t h = 14695981039346656037ull;
    void Add(const void* data, size_t n) {
        const auto* p = static_cast<const uint8_t*>(data);
        for (size_t i = 0; i < n; ++i) h = (h ^ p[i]) * 1099511628211ull;
    }
    void AddNumber(uint64_t v) {
        uint8_t b[8];
        for (int i = 0; i < 8; ++i) b[i] = uint8_t(v >> (8 * i));
        Add(b, 8);
    }
    void AddFile(const std::string& name, const std::filesystem::path& path) {
        Add(name.data(), name.size() + 1);
        std::ifstream in(path, std::ios::binary);
        if (!in) return AddNumber(UINT64_MAX);  // missing: differs from any file's size
        std::error_code ignored;
        AddNumber(std::filesystem::file_size(path, ignored));
        char chunk[16384];
        while (in.read(chunk, sizeof chunk) || in.gcount() > 0) Add(chunk, size_t(in.gcount()));
    }
};

}  // namespace

uint64_t HashBytes(const void* data, size_t size) {
    Fnv fnv;
    fnv.Add(data, size);
    return fnv.h;
}

uint64_t HashDataFiles(const std::string& dataFolder, const std::string& fontPath) {
    namespace fs = std::filesystem;
    Fnv fnv;
    for (const char* folder : {"graphics", "sound"}) {
        std::vector<std::string> names;
        std::error_code failure;
        for (fs::directory_iterator it(fs::path(dataFolder) / folder, failure), end; !failure && it != end;
             it.increment(failure))
            if (it->is_regular_file(failure)) names.push_back(it->path().filename().string());
        std::sort(names.begin(), names.end());
        for (const std::string& name : names)
            fnv.AddFile(std::string(folder) + "/" + name, fs::path(dataFolder) / folder / name);
    }
    fnv.AddFile("Donuts.bin", fs::path(dataFolder) / "Donuts.bin");
    fnv.AddFile("font", fontPath);
    return fnv.h;
}

// ---- Files -------------------------------------------------------------------------------

bool FileSink::Open(const std::string& path, std::string& error) {
    return file_.Open(path, error, "the recording " + path);
}

bool FileSink::Write(const uint8_t* bytes, size_t size, std::string& error) {
    buffer_.insert(buffer_.end(), bytes, bytes + size);
    return buffer_.size() < kFileBuffer || Flush(error);
}

bool FileSink::Flush(std::string& error) {
    if (!file_.Write(buffer_.data(), buffer_.size(), error)) {
        // Said once, by whoever flushed: what was written goes, and the old file stays.
        file_.Abandon();
        return false;
    }
    buffer_.clear();
    // Through to the disk once a second, so a power cut loses at most about that much.
    const auto now = std::chrono::steady_clock::now();
    if (now - synced_ >= std::chrono::seconds(1)) {
        synced_ = now;
        file_.Sync();
    }
    return true;
}

bool FileSink::Close(std::string& error) {
    if (!file_.IsOpen()) return true;
    return Flush(error) && file_.Commit(error);
}

FileSource::~FileSource() {
    if (fd_ >= 0) ::close(fd_);
}

bool FileSource::Open(const std::string& path, std::string& error) {
    struct stat info {};
    if (::stat(path.c_str(), &info) != 0 || !S_ISREG(info.st_mode))
        return error = "the recording " + path + " is not a readable file", false;
    fd_ = ::open(path.c_str(), O_RDONLY | O_CLOEXEC);
    if (fd_ < 0) return error = "cannot read the recording " + path + ": " + std::strerror(errno), false;
    return true;
}

long FileSource::Read(uint8_t* bytes, size_t size, std::string& error) {
    for (;;) {
        const ssize_t n = ::read(fd_, bytes, size);
        if (n < 0 && errno == EINTR) continue;
        if (n < 0) error = std::string("cannot read the recording: ") + std::strerror(errno);
        return long(n);
    }
}

// ---- Encoding ----------------------------------------------------------------------------

// The records after the header go through deflate (zlib's format), which turns the loops
// of the game (a pause's event processing, a frame's checks) into a few bytes.
struct Deflater {
    z_stream z{};
    bool started = false;
    ~Deflater() {
        if (started) deflateEnd(&z);
    }
};

Encoder::Encoder(Sink& sink) : sink_(sink), deflater_(std::make_unique<Deflater>()) {}
Encoder::~Encoder() = default;

bool Encoder::Raw(const uint8_t* bytes, size_t size, std::string& error) {
    written_ += size;
    return sink_.Write(bytes, size, error);
}

bool Encoder::Send(const uint8_t* bytes, size_t size, std::string& error) {
    records_.insert(records_.end(), bytes, bytes + size);
    return records_.size() < 16384 || Deflate(Z_NO_FLUSH, error);
}

bool Encoder::Deflate(int mode, std::string& error) {
    z_stream& z = deflater_->z;
    if (!deflater_->started) {
        if (deflateInit(&z, 6) != Z_OK) return error = "cannot start the recording's compression", false;
        deflater_->started = true;
    }
    if (finished_) return true;
    z.next_in = records_.data();
    z.avail_in = uInt(records_.size());
    uint8_t out[16384];
    int result = Z_OK;
    do {
        z.next_out = out;
        z.avail_out = sizeof out;
        result = deflate(&z, mode);
        if (result == Z_STREAM_ERROR) return error = "the recording's compression failed", false;
        block_.insert(block_.end(), out, out + (sizeof out - z.avail_out));
        for (; block_.size() >= kLongestBlock; block_.erase(block_.begin(), block_.begin() + kLongestBlock))
            if (!SendBlock(block_.data(), kLongestBlock, error)) return false;
    } while (z.avail_out == 0 || (mode == Z_FINISH && result != Z_STREAM_END));
    records_.clear();
    if (mode == Z_FINISH) finished_ = true;
    // A flush ends the block, so that what has been flushed can be checked and read.
    if (mode == Z_NO_FLUSH || block_.empty()) return true;
    const bool sent = SendBlock(block_.data(), block_.size(), error);
    block_.clear();
    return sent;
}

bool Encoder::SendBlock(const uint8_t* bytes, size_t size, std::string& error) {
    frame_.assign({uint8_t(size), uint8_t(size >> 8), uint8_t(~size), uint8_t(~size >> 8)});
    frame_.insert(frame_.end(), bytes, bytes + size);
    const uint32_t check = BlockCheck(blocks_++, frame_.data(), frame_.size());
    Writer io{frame_};
    uint64_t little = check;
    io.Little(little, 4);
    return Raw(frame_.data(), frame_.size(), error);
}

bool Encoder::Begin(const Header& header, std::string& error) {
    std::vector<uint8_t> out(std::begin(kMagic), std::end(kMagic));
    Writer io{out};
    Header h = header;
    h.format = kFormatVersion;
    io.Unsigned(h.format);
    Describe(io, h);
    uint64_t check = crc32(0, out.data(), uInt(out.size()));
    io.Little(check, 4);
    changes_.clock = header.clockStart;
    return Raw(out.data(), out.size(), error);
}

bool Encoder::Emit(std::string& error) {
    if (pending_.empty()) return true;
    if (!Send(pending_.data(), pending_.size(), error)) return false;
    while (repeats_ > 0) {
        const uint32_t n = std::min(repeats_, kLongestRepeat);
        std::vector<uint8_t> repeat = {kRepeat};
        PutVarint(repeat, n);
        if (!Send(repeat.data(), repeat.size(), error)) return false;
        repeats_ -= n;
    }
    pending_.clear();
    return true;
}

bool Encoder::Put(const Record& record, std::string& error) {
    scratch_.clear();
    Writer io{scratch_};
    Record r = record;
    if (!Describe(io, r, changes_)) return error = std::string("cannot record ") + io.problem, false;
    Commit(changes_, r);
    // A record the same, byte for byte, as the one before is counted, not written again.
    if (scratch_ == pending_ && repeats_ < UINT32_MAX) {
        ++repeats_;
    } else {
        if (!Emit(error)) return false;
        pending_.swap(scratch_);
    }
    if (r.kind == Read::End) return Emit(error) && Deflate(Z_FINISH, error) && sink_.Flush(error);
    return true;
}

bool Encoder::Flush(std::string& error) {
    return Emit(error) && (finished_ || Deflate(Z_SYNC_FLUSH, error)) && sink_.Flush(error);
}

// ---- Decoding ----------------------------------------------------------------------------

struct Inflater {
    z_stream z{};
    bool started = false;
    ~Inflater() {
        if (started) inflateEnd(&z);
    }
};

Decoder::Decoder() : inflater_(std::make_unique<Inflater>()) {}
Decoder::~Decoder() = default;

void Decoder::Feed(const uint8_t* bytes, size_t size) {
    // What has been used is dropped before more is kept.
    if (inAt_ > 0) {
        input_.erase(input_.begin(), input_.begin() + std::ptrdiff_t(inAt_));
        inAt_ = 0;
    }
    input_.insert(input_.end(), bytes, bytes + size);
}

// Moves the next block fed whole from the input to the compressed records once it agrees
// with its checks: true when one came; false when none is whole yet, or with the problem
// when one does not agree.
bool Decoder::Unframe(std::string& problem) {
    const size_t have = input_.size() - inAt_;
    if (format_ == kUncheckedFormat) {
        compressed_.insert(compressed_.end(), input_.begin() + std::ptrdiff_t(inAt_), input_.end());
        inAt_ = input_.size();
        return have > 0;
    }
    if (have < kBlockHead) return false;
    const uint8_t* block = input_.data() + inAt_;
    const size_t size = size_t(block[0] | block[1] << 8);
    const std::string name = "block " + std::to_string(blocks_ + 1);
    if (size_t(block[2] | block[3] << 8) != (~size & 0xFFFF))
        return problem = "the size of " + name + " does not agree with its check", false;
    if (size == 0) return problem = name + " is empty", false;
    if (have < kBlockHead + size + kBlockCheck) return false;
    if (Little32(block + kBlockHead + size) != BlockCheck(blocks_, block, kBlockHead + size))
        return problem = name + " does not agree with its check", false;
    ++blocks_;
    compressed_.insert(compressed_.end(), block + kBlockHead, block + kBlockHead + size);
    inAt_ += kBlockHead + size + kBlockCheck;
    return true;
}

// Inflates the next piece of the records; false when nothing more came of the bytes fed.
// A block is taken in, and checked, only once the records before it are used up, so that
// the replay plays up to the damage and names the frame where it stands.
bool Decoder::Inflate(std::string& problem) {
    z_stream& z = inflater_->z;
    if (!inflater_->started) {
        if (inflateInit(&z) != Z_OK) return problem = "cannot start the decompression", false;
        inflater_->started = true;
    }
    if (streamEnded_) return false;
    if (at_ > 0) {
        bytes_.erase(bytes_.begin(), bytes_.begin() + std::ptrdiff_t(at_));
        at_ = 0;
    }
    uint8_t out[16384];
    z.next_out = out;
    z.avail_out = sizeof out;
    for (;;) {
        if (compressedAt_ > 0) {
            compressed_.erase(compressed_.begin(), compressed_.begin() + std::ptrdiff_t(compressedAt_));
            compressedAt_ = 0;
        }
        if (compressed_.empty() && !Unframe(problem)) break;
        z.next_in = compressed_.data();
        z.avail_in = uInt(compressed_.size());
        const int result = inflate(&z, Z_NO_FLUSH);
        compressedAt_ = compressed_.size() - z.avail_in;
        if (result == Z_STREAM_END) {
            streamEnded_ = true;
            break;
        }
        if (result != Z_OK && result != Z_BUF_ERROR)
            return problem = std::string("the compressed records are corrupt (") + (z.msg ? z.msg : "zlib") + ")",
                   false;
        if (z.avail_out < sizeof out || z.avail_in > 0) break;
    }
    const size_t produced = sizeof out - z.avail_out;
    bytes_.insert(bytes_.end(), out, out + produced);
    return produced > 0;
}

void Decoder::FeedEnd() { ended_ = true; }

Decoder::Status Decoder::ReadHeader(Header& header, std::string& error) {
    Reader in{input_.data() + inAt_, input_.data() + input_.size()};
    const size_t have = input_.size() - inAt_;
    // A file that does not begin as a recording is refused as soon as its first bytes show it.
    if (have > 0 && std::memcmp(input_.data() + inAt_, kMagic, std::min(have, sizeof kMagic)) != 0)
        return error = "not a recording", Status::Bad;
    if (have >= sizeof kMagic) {
        in.at += sizeof kMagic;
        Header whole;
        if (in.Unsigned(whole.format) && whole.format != kFormatVersion && whole.format != kUncheckedFormat)
            return error = "a recording of format version " + std::to_string(whole.format) +
                           " (this game reads versions " + std::to_string(kUncheckedFormat) + " and " +
                           std::to_string(kFormatVersion) + ")",
                   Status::Bad;
        uint64_t check = 0;
        if (in.result == Reader::Ok && Describe(in, whole) &&
            (whole.format == kUncheckedFormat || in.Little(check, 4))) {
            const uint8_t* start = input_.data() + inAt_;
            if (whole.format != kUncheckedFormat && check != crc32(0, start, uInt(in.at - 4 - start)))
                return error = "the recording is damaged: its header does not agree with its check", Status::Bad;
            header = whole;
            format_ = whole.format;
            inAt_ = size_t(in.at - input_.data());
            changes_.clock = header.clockStart;
            headerRead_ = true;
            return Status::Record;
        }
        if (in.result == Reader::Bad)
            return error = "the recording is damaged: its header holds " + std::string(in.problem), Status::Bad;
    }
    if (ended_) return error = "not a recording: it ends inside its header", Status::Bad;
    return Status::NeedMore;
}

Decoder::Status Decoder::Next(Record& record, std::string& error) {
    if (finished_) return error = finishedError_, finishedAs_;
    Status status = Status::Record;
    if (endPending_) {
        status = Finish(record, error);
    } else if (repeats_ > 0) {
        // The same bytes again: the same changes applied once more.
        --repeats_;
        status = Repeat(record, error);
    } else {
        status = Parse(record, error);
    }
    if (status == Status::Record) {
        Commit(changes_, record);
        ++count_;
        if (record.kind == Read::End) {
            endPending_ = true;
            status = Finish(record, error);
        }
    }
    if (status == Status::End || status == Status::CutShort || status == Status::Bad) {
        finished_ = true;
        finishedAs_ = status;
        finishedError_ = error;
    }
    return status;
}

// The end record counts once the compressed stream has ended there too, its check sum
// agreeing: an edited byte anywhere is found before the replay calls the game whole.
Decoder::Status Decoder::Finish(Record& record, std::string& error) {
    while (!streamEnded_) {
        std::string problem;
        if (Inflate(problem) || streamEnded_) continue;
        if (!problem.empty()) return error = problem, Status::Bad;
        if (ended_) return Status::CutShort;
        return Status::NeedMore;
    }
    if (at_ != bytes_.size()) return error = "records after the end", Status::Bad;
    if (compressedAt_ != compressed_.size() || inAt_ != input_.size())
        return error = "bytes after the end of the records", Status::Bad;
    record = Record{};
    record.kind = Read::End;
    record.clock = changes_.clock;
    return Status::End;
}

// The last record's bytes again: its changes applied once more, which must still give a
// reading the machine could give (a joystick moved on past its range is damage).
Decoder::Status Decoder::Repeat(Record& record, std::string& error) {
    Reader again{lastBytes_.data(), lastBytes_.data() + lastBytes_.size()};
    if (Decode(again, record)) return Status::Record;
    return error = again.problem, Status::Bad;
}

Decoder::Status Decoder::Parse(Record& r, std::string& error) {
    if (!headerRead_) return error = "the header has not been read", Status::Bad;
    for (;;) {
        const Status status = ParseWhole(r, error);
        if (status != Status::NeedMore) return status;
        std::string problem;
        if (Inflate(problem)) continue;
        if (!problem.empty()) return error = problem, Status::Bad;
        if (streamEnded_) return error = "the records end without their end", Status::Bad;
        return ended_ ? Status::CutShort : Status::NeedMore;
    }
}

// The next record from the inflated bytes alone.
Decoder::Status Decoder::ParseWhole(Record& r, std::string& error) {
    Reader in{bytes_.data() + at_, bytes_.data() + bytes_.size()};
    auto stopped = [&] {
        if (in.result == Reader::Bad) return error = in.problem, Status::Bad;
        return Status::NeedMore;
    };
    if (in.at != in.end && *in.at == kRepeat) {
        ++in.at;
        uint32_t n = 0;
        if (!in.Unsigned(n)) return stopped();
        if (n == 0 || n > kLongestRepeat) return error = "a repeat count out of range", Status::Bad;
        if (lastBytes_.empty()) return error = "a repeat with no record before it", Status::Bad;
        at_ = size_t(in.at - bytes_.data());
        repeats_ = n - 1;
        return Repeat(r, error);
    }
    const uint8_t* start = in.at;
    if (!Decode(in, r)) return stopped();
    lastBytes_.assign(start, in.at);
    at_ = size_t(in.at - bytes_.data());
    return Status::Record;
}

// One record from `in`, as a change of the decoder's state, which it does not touch.
bool Decoder::Decode(Reader& in, Record& r) const {
    r.value = 0;
    r.failure = 0;
    r.present = false;
    r.event = host::WindowEvent{};
    r.joystick = host::JoystickReading{};
    r.error.clear();
    return Describe(in, r, changes_);
}

}  // namespace recording
