// SPDX-License-Identifier: GPL-3.0-or-later
// Recording and replay: everything the game reads from the machine, in the order it read
// it, as a stream of records (docs/recording.md). A recording layer wraps the chosen host's
// table and writes each answer the host gives into an Encoder; a replay host answers every
// read from a Decoder instead, so the game does exactly what it did. The game's procedures
// never know which of the three they are talking to.
//
// The stream is byte-oriented and incremental both ways: an Encoder writes into any Sink
// (a file, a socket, both) as the game goes, and a Decoder is fed bytes as they arrive and
// hands out each record once it is whole.
#pragma once

#include "host.h"
#include "output_file.h"

#include <chrono>
#include <cstddef>
#include <cstdint>
#include <memory>
#include <string>
#include <vector>

namespace recording {

// The stream's own version, which the encoder writes. A replay reads it and version 1 (the
// same records with no checks but the compression's own), and refuses any other.
constexpr uint32_t kFormatVersion = 2;
// The game's version: a replay refuses a recording of another version of the game.
extern const char* const kGameVersion;

// The kinds of read, each answering one call the game makes of the machine.
enum class Read : uint8_t {
    Seed = 1,         // the random source's seed; value
    Level,            // the level a new game starts on; value
    Tick,             // the tick count; value
    Pump,             // pending window events gathered (time may pass)
    PollEvent,        // the next pending window event, or none; present, event
    WaitEvent,        // a window event waited for, or none can ever come; present, event
    Keyboard,         // a keyboard snapshot; keys
    AsyncKey,         // an asynchronous key state; value = virtual key, present = down
    JoystickCount,    // the number of attached joysticks; value
    Joystick,         // a joystick reading; value = index, joystick
    DisplayLoss,      // whether the display has been taken away; value (host::DisplayLoss), and
                      // while it is there, the tester's failure the check goes on to take; failure
    VerticalBlank,    // the wait for the next refresh (time passes)
    InjectedFailure,  // a failure the next display operation raises (0: none); value
    Exclusive,        // the display's mode set; value = on (0/1), present = succeeded, error
    OpenSound,        // the sound device opened; present = succeeded, error
    PrepareClip,      // a sound made ready to play; present = succeeded
    Quit,             // the frame count of --frames was reached: the game hears Tab
    End,              // the game ended here (written as the host closes)
};
constexpr int kLastRead = int(Read::End);

// "tick count", "keyboard snapshot", ...: how messages name a kind of read.
const char* ReadName(Read kind);

// One read and its answer. Only the members its kind names mean anything.
struct Record {
    Read kind = Read::End;
    // The host's clock right after the read, wrapping as a 32-bit tick count does: what the
    // headless host's dump and sound log count. The stream holds it as a change.
    int32_t clock = 0;
    int32_t value = 0;
    int32_t failure = 0;
    bool present = false;
    host::WindowEvent event;
    uint8_t keys[256] = {};
    host::JoystickReading joystick;
    std::string error;  // a failed call's message, at most kLongestError bytes
};
constexpr size_t kLongestError = 1000;

// What a stream begins with. A replay refuses another format version, another game
// version, or other data files (dataHash).
struct Header {
    uint32_t format = kFormatVersion;
    std::string gameVersion;  // at most 64 bytes
    uint64_t dataHash = 0;
    int32_t clockStart = 0;  // the host's clock when the run began
};

// The hash of the data files the game reads from `dataFolder`: every file of its graphics
// and sound folders, Donuts.bin, and the font, by name and content. A missing file counts
// as missing, so a folder without it hashes differently.
uint64_t HashDataFiles(const std::string& dataFolder, const std::string& fontPath);
// The same hash (FNV-1a, 64 bits) of a run of bytes, such as a world state dump.
uint64_t HashBytes(const void* data, size_t size);

// What each record is written as a change of, which the encoder and the decoder keep alike:
// the clock, the tick count, and the keyboard and joysticks as last read.
struct Changes {
    int32_t clock = 0;
    int32_t tick = 0;
    uint8_t keys[256] = {};
    host::JoystickReading sticks[16];
};

// ---- Writing -----------------------------------------------------------------------------

// Where a stream's bytes go. Write takes them in order; Flush pushes what is buffered out
// (to the disk, onto the wire). Both return false with a message once the sink has failed.
class Sink {
public:
    virtual ~Sink() = default;
    virtual bool Write(const uint8_t* bytes, size_t size, std::string& error) = 0;
    virtual bool Flush(std::string& error) = 0;
};

// A file written as the stream goes; Flush writes it through to the system. It is written
// beside its name and put in place whole by Close (output_file.h): a failed recording
// leaves the file that was there, or none.
class FileSink : public Sink {
public:
    bool Open(const std::string& path, std::string& error);
    bool Write(const uint8_t* bytes, size_t size, std::string& error) override;
    bool Flush(std::string& error) override;
    bool Close(std::string& error);

private:
    OutputFile file_;
    std::chrono::steady_clock::time_point synced_;
    std::vector<uint8_t> buffer_;
};

// Writes into two sinks, such as the recording's file and the network peer's link. A
// failure of either is a failure of the tee.
class TeeSink : public Sink {
public:
    TeeSink(Sink& first, Sink& second) : first_(first), second_(second) {}
    bool Write(const uint8_t* bytes, size_t size, std::string& error) override {
        return first_.Write(bytes, size, error) && second_.Write(bytes, size, error);
    }
    bool Flush(std::string& error) override { return first_.Flush(error) && second_.Flush(error); }

private:
    Sink& first_;
    Sink& second_;
};

// Turns records into the stream's bytes: ticks and the clock as changes, snapshots as
// the keys and axes that changed, a run of identical records as one record and a count.
// Put buffers; Flush (or Put of Read::End) writes everything so far into the sink. An
// encoder is not thread-safe; one game thread owns it.
class Encoder {
public:
    explicit Encoder(Sink& sink);
    ~Encoder();
    bool Begin(const Header& header, std::string& error);
    bool Put(const Record& record, std::string& error);
    bool Flush(std::string& error);
    // Bytes handed to the sink so far, header included.
    uint64_t BytesWritten() const { return written_; }

private:
    bool Emit(std::string& error);
    bool Send(const uint8_t* bytes, size_t size, std::string& error);
    bool Raw(const uint8_t* bytes, size_t size, std::string& error);
    bool Deflate(int mode, std::string& error);
    bool SendBlock(const uint8_t* bytes, size_t size, std::string& error);

    Sink& sink_;
    std::unique_ptr<struct Deflater> deflater_;
    std::vector<uint8_t> records_;  // encoded, not yet compressed
    std::vector<uint8_t> block_;    // compressed, not yet sent as a block
    std::vector<uint8_t> frame_;    // the block being sent, with its head and check
    uint32_t blocks_ = 0;           // blocks sent
    bool finished_ = false;
    uint64_t written_ = 0;
    std::vector<uint8_t> pending_;  // the encoding of the last record, not yet sent
    uint32_t repeats_ = 0;          // how many more times that record came
    std::vector<uint8_t> scratch_;
    Changes changes_;
};

// ---- Reading -----------------------------------------------------------------------------

struct Reader;  // the decoder's view of the bytes it holds

// Turns bytes back into records. Feed it bytes as they arrive (any split), then call Next
// until it says NeedMore. Memory is bounded whatever it is fed: it keeps at most one
// record's worth of unread bytes beyond what has been fed and not yet decoded.
class Decoder {
public:
    enum class Status {
        Record,    // `record` holds the next record
        NeedMore,  // the next record is not whole yet: feed more bytes (or call FeedEnd)
        End,       // the stream's End record came: the recorded game ended there
        CutShort,  // FeedEnd came in the middle of a record or before End: a cut-short stream
        Bad,       // the bytes are not a recording, or are damaged: `error` says how
    };

    Decoder();
    ~Decoder();
    void Feed(const uint8_t* bytes, size_t size);
    void FeedEnd();  // no more bytes will come
    // The header, once: Record when it is whole and valid, else as above. It checks only
    // that the bytes are a recording of this format; the caller compares the rest.
    Status ReadHeader(Header& header, std::string& error);
    Status Next(Record& record, std::string& error);
    // Records handed out so far.
    uint64_t Count() const { return count_; }

private:
    Status Parse(Record& record, std::string& error);
    Status ParseWhole(Record& record, std::string& error);
    Status Finish(Record& record, std::string& error);
    Status Repeat(Record& record, std::string& error);
    bool Unframe(std::string& problem);
    bool Inflate(std::string& problem);
    bool Decode(Reader& in, Record& record) const;

    std::vector<uint8_t> input_;  // as fed: the header, then the blocks
    size_t inAt_ = 0;
    uint32_t format_ = kFormatVersion;
    uint32_t blocks_ = 0;              // blocks taken in whole
    std::vector<uint8_t> compressed_;  // the records' compressed bytes of the blocks taken in
    size_t compressedAt_ = 0;
    std::unique_ptr<struct Inflater> inflater_;
    bool streamEnded_ = false;
    std::vector<uint8_t> bytes_;  // the records, inflated
    size_t at_ = 0;
    bool ended_ = false;
    bool headerRead_ = false;
    bool finished_ = false;
    bool endPending_ = false;  // the end record has come; the compressed stream's end not yet
    Status finishedAs_ = Status::NeedMore;
    std::string finishedError_;
    uint64_t count_ = 0;
    uint32_t repeats_ = 0;
    std::vector<uint8_t> lastBytes_;  // the last record's bytes, which a repeat repeats
    Changes changes_;
};

// Where a replay's bytes come from. Read fills up to `size` bytes and returns how many;
// 0 means the stream has ended (a file's end, a closed link); -1 is a failure with a
// message. It may block until bytes come.
class Source {
public:
    virtual ~Source() = default;
    virtual long Read(uint8_t* bytes, size_t size, std::string& error) = 0;
};

// A recording file read as it is, at most a bounded chunk at a time.
class FileSource : public Source {
public:
    ~FileSource() override;
    bool Open(const std::string& path, std::string& error);
    long Read(uint8_t* bytes, size_t size, std::string& error) override;

private:
    int fd_ = -1;
};

// ---- The layers around the hosts ---------------------------------------------------------

// What a layer needs of the program that makes it: where a failed output is reported (said
// on standard error; the run then ends with status 1), and how many frames the game has shown
// (the replay's messages name the frame).
struct Surroundings {
    void (*reportFailure)(const std::string& message);
    int64_t (*framesShown)();
};

// The recording layer: a host table that forwards every call to `inner` and puts every
// answer `inner` gives into `encoder`, then flushes it at the event processing and refresh
// waits of the game at least once `flushInterval` of the host's clock (or of real time) has
// passed, and at the end: once a second for a file, 0 for every time (once a frame at least),
// as a network peer playing the stream as it comes wants it. `inner` may itself be a layer
// (the network's, merging a second player's input into the snapshots before they are
// recorded). Start writes the header.
//
// A host table's entries are plain functions: the table of the layer made last is the live
// one, until that layer goes.
class RecordingLayer {
public:
    RecordingLayer(const host::Host& inner, Encoder& encoder, const Surroundings& around,
                   std::chrono::milliseconds flushInterval = std::chrono::seconds(1));
    ~RecordingLayer();
    RecordingLayer(const RecordingLayer&) = delete;
    RecordingLayer& operator=(const RecordingLayer&) = delete;
    const host::Host& Table() const;
    bool Start(const Header& header, std::string& error);

private:
    std::unique_ptr<struct Recorder> self_;
};

// The replay layer: a host table that answers every read from `source`, and sends what the
// game shows and plays to `output` (the headless host, which shows nothing; the SDL host,
// which shows the frames at their recorded pace when `paced`, plays the sounds, and ends the
// replay on Tab). With a `title` ("replay of FILE"), the window's caption says it after the
// game's own, and a replay as fast as the machine goes ends on a signal the headless host
// was asked to end its run by, as a paced one ends on Tab. Start reads and checks the header
// against `expected` (format, game version, data hash); false with the message a player
// sees, which an output with no tester hooks (a real host) shows in a box too, as it shows
// the replay's end. One live table at a time, as above.
class ReplayLayer {
public:
    ReplayLayer(const host::Host& output, Source& source, const Surroundings& around, bool paced,
                const std::string& title = "");
    ~ReplayLayer();
    ReplayLayer(const ReplayLayer&) = delete;
    ReplayLayer& operator=(const ReplayLayer&) = delete;
    const host::Host& Table() const;
    bool Start(const Header& expected, std::string& error);
    // The replayed run's time so far: the recorded clock's milliseconds since the run began
    // (since the header's clock start), as of the last record the game has taken.
    int64_t RunTime() const;

private:
    bool Refuse(const std::string& message, std::string& error) const;
    std::unique_ptr<struct Player> self_;
};

// The live replay layer's RunTime (0 with none).
int64_t ReplayRunTime();

// The reads the game makes of the process rather than the host, through the live layer that
// has started (none: `live` is the answer).
uint32_t Seed(uint32_t live);
int16_t Level(int16_t live);
bool QuitRequested(bool live);

}  // namespace recording
