// SPDX-License-Identifier: GPL-3.0-or-later
// Recording and replay: the stream's records through the encoder and the decoder, games
// recorded through the headless host replayed to the same dumps, screenshots and sound
// logs, and the replay of files that are not what they should be.
#include "support.h"

#include "recording.h"
#include "text.h"

#include <zlib.h>

#include <algorithm>
#include <chrono>
#include <filesystem>
#include <fstream>
#include <sstream>

using support::ReadJson;
using support::ReadWhole;
using support::RunGame;
using support::RunGameWithMessage;

namespace {

// Keeps in memory what the encoder writes, so that a test can cut the bytes, add to them or feed
// them in pieces. Both methods report success and leave the error text alone, so a false from
// Begin or Put in these tests comes from the encoder itself.
struct Bytes : recording::Sink {
    std::string bytes;
    int flushes = 0;
    bool Write(const uint8_t* b, size_t n, std::string&) override {
        bytes.append(reinterpret_cast<const char*>(b), n);
        return true;
    }
    bool Flush(std::string&) override { return ++flushes, true; }
};

// Fills the fields that most kinds need. Keys, event, joystick, failure and error stay as a new
// Record has them, and the caller sets those its kind uses.
recording::Record Rec(recording::Read kind, int32_t clock, int32_t value = 0, bool present = false) {
    recording::Record r;
    r.kind = kind;
    r.clock = clock;
    r.value = value;
    r.present = present;
    return r;
}

// Records of every kind, with the values where a change or a limit could go wrong: the
// clock and the tick count wrapping, a run of identical records longer than one repeat
// holds, keys going down and up, a joystick moving and unplugged, messages.
std::vector<recording::Record> EveryKind() {
    using recording::Read;
    // The seed is the 32-bit pattern of all ones, which reads as -1 once cast: a value with its
    // top bit set has to survive the round trip.
    std::vector<recording::Record> records = {Rec(Read::Seed, 2147483600, int32_t(4294967295u)),
                                              Rec(Read::Level, 2147483600, 32767)};
    for (uint32_t i = 0; i < 70000; ++i) {
        // The sum is made in uint32_t, where passing the top is defined, and cast afterwards; the
        // same sum in int32_t would overflow. At i = 47 the value is 2147483647, at i = 48 it is
        // -2147483648.
        const auto wrapping = int32_t(2147483600u + i);
        records.push_back(Rec(Read::Tick, wrapping, wrapping));
    }
    // The loop ends at clock -2147413697, so this record's clock lies 69303 before the one ahead
    // of it: a clock that goes back must be kept as well as one that goes on.
    records.push_back(Rec(Read::Tick, -2147483000, -5));
    // From -2147483000 to 17 the clock jumps by 2147483017, close to the largest step an int32_t
    // can hold, while the value goes from -5 to the largest int32_t.
    records.push_back(Rec(Read::Tick, 17, 2147483647));
    recording::Record keys = Rec(Read::Keyboard, 20);
    keys.keys[0x1C] = 0x80;
    keys.keys[0xFF] = 0x80;
    records.push_back(keys);
    // The same keys a second time: a keyboard record in which nothing changed is still a record
    // and must come back as one.
    records.push_back(keys);
    // Only this key is released; 0xFF stays down, so the record differs from the last in a single
    // key.
    keys.keys[0x1C] = 0;
    records.push_back(keys);
    recording::Record all = Rec(Read::Keyboard, 21);
    // Here 255 keys change at once, as 0xFF was already down. That is close to the limit of 256
    // changed keys which the hostile records go past.
    std::fill(std::begin(all.keys), std::end(all.keys), uint8_t(0x80));
    records.push_back(all);
    recording::Record event = Rec(Read::PollEvent, 22, 0, true);
    // The key code is the lowest 16-bit value, so its sign has to come through too.
    event.event = {host::WindowEvent::KeyUp, -32768, 3};
    records.push_back(event);
    // A poll that found no event. Same ignores the event fields of such a record.
    records.push_back(Rec(Read::PollEvent, 22));
    event = Rec(Read::WaitEvent, 900000, 0, true);
    event.event = {host::WindowEvent::Close, 0, 0};
    records.push_back(event);
    records.push_back(Rec(Read::AsyncKey, 900000, 27, true));
    records.push_back(Rec(Read::JoystickCount, 900000, 2));
    recording::Record stick = Rec(Read::Joystick, 900001, 1);
    stick.joystick = {65535, 0, true, false, true};
    records.push_back(stick);
    // Both axes swing across their whole range, one down and one up, which is the largest move
    // either can make, and every flag turns over in the same record.
    stick.joystick = {0, 65535, false, true, false};
    records.push_back(stick);
    recording::Record loss = Rec(Read::DisplayLoss, 900001, 0);
    // The code is above 2147483647, so it needs the cast to be held as a negative int32_t.
    loss.failure = int32_t(0x887601C2);
    records.push_back(loss);
    records.push_back(Rec(Read::DisplayLoss, 900001, 2));
    records.push_back(Rec(Read::VerticalBlank, 900017));
    records.push_back(Rec(Read::InjectedFailure, 900017, -1));
    recording::Record failed = Rec(Read::Exclusive, 900017, 1, false);
    failed.error = "no mode of 640 x 480";
    records.push_back(failed);
    records.push_back(Rec(Read::Exclusive, 900017, 0, true));
    failed = Rec(Read::OpenSound, 900018, 0, false);
    // A long text, so that an error message is also split over many pieces when the bytes are fed
    // a few at a time.
    failed.error = std::string(1000, 'x');
    records.push_back(failed);
    records.push_back(Rec(Read::PrepareClip, 900018, 0, false));
    records.push_back(Rec(Read::Pump, 900018));
    records.push_back(Rec(Read::Quit, 900018));
    records.push_back(Rec(Read::End, 900018));
    return records;
}

// Gives the header and the records as one string of bytes. With no records it holds what Begin
// wrote and nothing more, which lets the hostile cases put their own compressed records behind a
// valid header. The caller must put an End record itself if the stream is to have one.
std::string Encode(const recording::Header& header, const std::vector<recording::Record>& records) {
    Bytes sink;
    recording::Encoder encoder(sink);
    std::string error;
    EXPECT_TRUE(encoder.Begin(header, error)) << error;
    for (const auto& r : records) EXPECT_TRUE(encoder.Put(r, error)) << error;
    // The string is copied out before the encoder is destroyed, so it holds what Begin and the
    // calls of Put wrote. The round trip depends on that being complete up to the last record, as
    // nothing is called here to finish the stream.
    return sink.bytes;
}

// Whether the record read back is the one put, in what its kind means.
bool Same(const recording::Record& got, const recording::Record& want) {
    using recording::Read;
    // The clock counts for every kind; the switch then compares the fields that the kind uses, so
    // one it does not use may differ without failing the test.
    if (got.kind != want.kind || got.clock != want.clock) return false;
    switch (want.kind) {
        case Read::Keyboard:
            return std::equal(want.keys, want.keys + 256, got.keys);
        case Read::Joystick:
            return got.value == want.value && got.joystick.x == want.joystick.x && got.joystick.y == want.joystick.y &&
                   got.joystick.button0 == want.joystick.button0 && got.joystick.button1 == want.joystick.button1 &&
                   got.joystick.attached == want.joystick.attached;
        case Read::PollEvent:
        case Read::WaitEvent:
            // When no event was present, the event fields mean nothing and are left out of the
            // comparison.
            return got.present == want.present &&
                   (!want.present || (got.event.kind == want.event.kind && got.event.keyCode == want.event.keyCode &&
                                      got.event.shift == want.event.shift));
        default:
            return got.value == want.value && got.present == want.present && got.error == want.error &&
                   got.failure == want.failure;
    }
}

}  // namespace

// Whatever pieces the bytes arrive in (one at a time, as a network peer might deliver
// them, or all at once), the decoder gives back every record as it was put, and says it
// needs more until a record is whole.
TEST(RecordingStream, RecordsComeBackAsTheyWerePutInAnySplitOfTheBytes) {
    // The clock start of -7 is far from the first record's clock of 2147483600, so that first step
    // is a large one as well.
    const recording::Header header{recording::kFormatVersion, "some version", 0x0123456789ABCDEFull, -7};
    const auto records = EveryKind();
    const std::string bytes = Encode(header, records);
    // 70000 tick records of one change each are a record and two repeats.
    EXPECT_LT(bytes.size(), 2000u);
    // One byte at a time stops inside every number and text longer than a byte, seven puts the
    // breaks at shifting places, and the last size feeds everything at once.
    for (size_t piece : {size_t(1), size_t(7), bytes.size()}) {
        SCOPED_TRACE("pieces of " + std::to_string(piece));
        recording::Decoder decoder;
        recording::Header got;
        recording::Record record;
        std::string error;
        // `fed` counts the bytes handed to the decoder, `next` is the index of the record expected
        // back.
        size_t fed = 0, next = 0;
        bool headerRead = false;
        for (;;) {
            // Until the header has been read, ReadHeader is called again after each feed; from
            // then on Next is. Both answer NeedMore without losing what they were fed before.
            const auto status = headerRead ? decoder.Next(record, error) : decoder.ReadHeader(got, error);
            using Status = recording::Decoder::Status;
            ASSERT_NE(status, Status::Bad) << error;
            // FeedEnd is never called here, so the decoder has no ground to call the stream cut
            // short.
            ASSERT_NE(status, Status::CutShort);
            if (status == Status::NeedMore) {
                // Asking for more when all bytes are fed means that records were lost. Without
                // this check the loop would feed nothing for ever.
                ASSERT_LT(fed, bytes.size()) << "records missing after " << next;
                const size_t n = std::min(piece, bytes.size() - fed);
                decoder.Feed(reinterpret_cast<const uint8_t*>(bytes.data()) + fed, n);
                fed += n;
                continue;
            }
            if (!headerRead) {
                headerRead = true;
                EXPECT_EQ(got.gameVersion, "some version");
                EXPECT_EQ(got.dataHash, header.dataHash);
                EXPECT_EQ(got.clockStart, -7);
                continue;
            }
            // Guards the index below: a decoder that hands out too many records fails here, not by
            // reading past the vector.
            ASSERT_LT(next, records.size());
            ASSERT_TRUE(Same(record, records[next])) << "record " << next << ", " << recording::ReadName(record.kind);
            ++next;
            // The End status comes along with the End record, so that record is compared and
            // counted before the loop is left.
            if (status == Status::End) break;
        }
        EXPECT_EQ(next, records.size());
    }
}

// A stream that stops in the middle (a crash) is cut short, not damaged, and says so only
// once no more bytes can come; bytes that are not a recording are refused at once.
TEST(RecordingStream, ACutStreamIsCutShortAndOtherBytesAreNotARecording) {
    using Status = recording::Decoder::Status;
    const std::string bytes = Encode({recording::kFormatVersion, "v", 1, 0}, EveryKind());
    // The cuts run from inside the first bytes of the header to one byte short of the whole. Even
    // that single missing byte must keep the last record from being handed out as the end.
    for (size_t cut : {size_t(3), size_t(20), bytes.size() / 2, bytes.size() - 1}) {
        SCOPED_TRACE("cut at " + std::to_string(cut));
        recording::Decoder decoder;
        decoder.Feed(reinterpret_cast<const uint8_t*>(bytes.data()), cut);
        recording::Header header;
        recording::Record record;
        std::string error;
        Status status = decoder.ReadHeader(header, error);
        while (status == Status::Record) status = decoder.Next(record, error);
        // Before FeedEnd, a stream that stops cannot be told from one that is slow to arrive, so
        // the answer must still be NeedMore.
        EXPECT_EQ(status, Status::NeedMore) << error;
        decoder.FeedEnd();
        // The version was written as "v", so an empty one shows that the header was never
        // completed. The same call that ran dry is then made again, now that no more bytes can
        // come.
        status = header.gameVersion.empty() ? decoder.ReadHeader(header, error) : decoder.Next(record, error);
        // A file that ends inside its header cannot be known as a recording and is Bad; one that
        // ends among its records is CutShort, and those before the cut stay usable.
        EXPECT_EQ(status, header.gameVersion.empty() ? Status::Bad : Status::CutShort) << error;
    }
    // Neither text is followed by FeedEnd: the seven bytes of the second are already enough for a
    // refusal, with no wait for the rest of a header.
    for (const std::string& other : {std::string("# a script\n900 key Enter down\n"), std::string("QUIBREX")}) {
        recording::Decoder decoder;
        decoder.Feed(reinterpret_cast<const uint8_t*>(other.data()), other.size());
        recording::Header header;
        std::string error;
        EXPECT_EQ(decoder.ReadHeader(header, error), Status::Bad);
        EXPECT_EQ(error, "not a recording");
    }
}

// Records as a hostile file may hold them, behind a valid header of format 1 (whose records
// are not checked but by the compression, so that hostile records reach the decoder): each is
// refused as damage at the record that holds it, after the records before it.
TEST(RecordingStream, HostileRecordsAreDamageWhereTheyStand) {
    const struct {
        const char* name;
        std::string records;  // before compression
        int good;             // the records handed out before the damage
        const char* problem;
    } cases[] = {
        // A joystick moved by 30000 is still in range; the same move again is not.
        {"a repeat moving a joystick past its range", std::string("\x0A\x00\x11\xE0\xD4\x03\x1F\x01", 8), 1,
         "a joystick axis outside 0 to 65535"},
        {"an unknown kind", std::string("\x03\x00", 2) + "\x14", 1, "an unknown kind of record"},
        {"a repeat first", "\x1F\x05", 0, "a repeat with no record before it"},
        {"a repeat of none", std::string("\x04\x1F\x00", 3), 1, "a repeat count out of range"},
        {"a number of six bytes", "\x03\xFF\xFF\xFF\xFF\xFF\x01", 0, "a number longer than 32 bits"},
        {"300 keys changed", "\x07\xAC\x02", 0, "more than 256 keys changed"},
        {"an event of no kind", "\x05\x07", 0, "an event of no known kind"},
        {"records after the end", "\x04\x12\x04", 1, "records after the end"},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.name);
        std::string bytes("QUIBREC\x1A\x01\x01v\x01\0\0\0\0\0\0\0\0\0\0\0", 23);
        uLongf length = compressBound(uLong(c.records.size()));
        std::string packed(length, '\0');
        ASSERT_EQ(compress(reinterpret_cast<Bytef*>(packed.data()), &length,
                           reinterpret_cast<const Bytef*>(c.records.data()), uLong(c.records.size())),
                  Z_OK);
        bytes += packed.substr(0, length);
        recording::Decoder decoder;
        decoder.Feed(reinterpret_cast<const uint8_t*>(bytes.data()), bytes.size());
        decoder.FeedEnd();
        recording::Header header;
        recording::Record record;
        std::string error;
        ASSERT_EQ(decoder.ReadHeader(header, error), recording::Decoder::Status::Record);
        int good = 0;
        auto status = decoder.Next(record, error);
        for (; status == recording::Decoder::Status::Record; status = decoder.Next(record, error)) ++good;
        EXPECT_EQ(status, recording::Decoder::Status::Bad);
        EXPECT_EQ(good, c.good);
        EXPECT_NE(error.find(c.problem), std::string::npos) << error;
    }
}

namespace {

// A host of the test's own, for the layers made without the program around them: its clock
// moves 7 ms a read, its keyboard and joystick follow the clock, and its message boxes are
// kept. It has no tester hooks, as a real host has none.
namespace fake {

int32_t gTick = 0;
std::vector<std::string> gBoxes;

host::Host Table() {
    host::Host table = host::kHeadlessHost;
    table.name = "fake";
    table.Open = [](const host::HostOptions&, std::string&) { return true; };
    table.Close = [] {};
    table.TickCount = [] { return gTick += 7; };
    table.PumpEvents = [] {};
    table.ReadKeyboard = [](uint8_t keys[256]) {
        std::fill(keys, keys + 256, uint8_t(0));
        keys[gTick % 256] = 0x80;
    };
    table.JoystickCount = [] { return 1; };
    table.ReadJoystick = [](int, host::JoystickReading& reading) {
        reading = {};
        reading.x = gTick % 65536;
    };
    table.ShowMessageBox = [](const std::string&, const std::string& text) { gBoxes.push_back(text); };
    table.tester = nullptr;
    return table;
}

}  // namespace fake

// The program around the layers, as far as they see it: the failures it was told of.
std::vector<std::string> gFailures;
const recording::Surroundings kAround = {[](const std::string& message) { gFailures.push_back(message); },
                                         [] { return int64_t(0); }};

struct BytesSource : recording::Source {
    std::string bytes;
    size_t at = 0;
    long Read(uint8_t* out, size_t size, std::string&) override {
        const size_t n = std::min(size, bytes.size() - at);
        std::copy_n(bytes.data() + at, n, out);
        at += n;
        return long(n);
    }
};

}  // namespace

// A recording layer made alone over a host records what that host answers, each flush ending
// a block; a replay layer made over another host answers the same calls with the same values,
// its run time following the recorded clock; and one that is refused says so in the host's
// box, as a real host shows the game's messages.
TEST(RecordingLayers, ALayerMadeAloneRecordsItsHostsAnswersAndAnotherPlaysThemBack) {
    const host::Host inner = fake::Table();
    fake::gTick = 1000;
    gFailures.clear();
    Bytes sink;
    recording::Encoder encoder(sink);
    std::vector<int32_t> ticks, axes, keys;
    std::string error;
    {
        recording::RecordingLayer layer(inner, encoder, kAround, std::chrono::milliseconds(0));
        const host::Host& table = layer.Table();
        ASSERT_TRUE(layer.Start({recording::kFormatVersion, "v", 5, 1000}, error)) << error;
        EXPECT_EQ(recording::Seed(77), 77u);
        for (int i = 0; i < 40; ++i) {
            ticks.push_back(table.TickCount());
            table.PumpEvents();
            uint8_t state[256];
            table.ReadKeyboard(state);
            keys.push_back(int32_t(std::find(state, state + 256, 0x80) - state));
            host::JoystickReading reading;
            table.ReadJoystick(0, reading);
            axes.push_back(reading.x);
        }
        table.Close();
    }
    // The header's flush, one a turn, and the end's.
    EXPECT_EQ(sink.flushes, 42);

    for (const char* version : {"w", "v"}) {
        SCOPED_TRACE(version);
        fake::gBoxes.clear();
        BytesSource source;
        source.bytes = sink.bytes;
        recording::ReplayLayer layer(inner, source, kAround, false);
        const bool started = layer.Start({recording::kFormatVersion, version, 5, 0}, error);
        if (std::string(version) == "w") {
            EXPECT_FALSE(started);
            EXPECT_EQ(error, "cannot replay: a recording of v (this is w)");
            EXPECT_EQ(fake::gBoxes, std::vector<std::string>{error});
            continue;
        }
        ASSERT_TRUE(started) << error;
        fake::gTick = 0;  // the host beneath answers nothing the game hears
        const host::Host& table = layer.Table();
        EXPECT_EQ(recording::Seed(0), 77u);
        for (size_t i = 0; i < ticks.size(); ++i) {
            ASSERT_EQ(table.TickCount(), ticks[i]) << i;
            table.PumpEvents();
            uint8_t state[256];
            table.ReadKeyboard(state);
            EXPECT_EQ(std::find(state, state + 256, 0x80) - state, keys[i]);
            host::JoystickReading reading;
            table.ReadJoystick(0, reading);
            EXPECT_EQ(reading.x, axes[i]);
        }
        EXPECT_EQ(layer.RunTime(), ticks.back() - 1000);
        EXPECT_EQ(recording::ReplayRunTime(), layer.RunTime());
        table.Close();
        EXPECT_TRUE(fake::gBoxes.empty());
    }
    EXPECT_TRUE(gFailures.empty()) << gFailures.front();
}

// A recording whose sink fails as the game goes tells the program once, and records no more.
TEST(RecordingLayers, AFailedWriteIsReportedOnceAndTheGameGoesOn) {
    struct Full : Bytes {
        bool Flush(std::string& error) override {
            if (++flushes > 1) return error = "the disk is full", false;
            return true;
        }
    } sink;
    recording::Encoder encoder(sink);
    const host::Host inner = fake::Table();
    gFailures.clear();
    recording::RecordingLayer layer(inner, encoder, kAround, std::chrono::milliseconds(0));
    std::string error;
    ASSERT_TRUE(layer.Start({recording::kFormatVersion, "v", 5, 0}, error)) << error;
    for (int i = 0; i < 10; ++i) {
        layer.Table().TickCount();
        layer.Table().PumpEvents();
    }
    layer.Table().Close();
    EXPECT_EQ(gFailures, std::vector<std::string>{"the disk is full"});
    EXPECT_EQ(sink.flushes, 2);
}

namespace {

// A data folder of the fixture pictures and sounds, and the games recorded on it.
struct Recorded : ::testing::Test {
    std::string folder = fixture::NewFolder("replay");
    Recorded() { fixture::WriteDataFolder(folder); }
    // The operator binds tighter than +, so `"100:" + *this / "whole.json"` makes the path first
    // and then puts the frame in front of it.
    std::string operator/(const std::string& file) const { return folder + "/" + file; }

    // The outputs every run here asks for, with `tag` in their names.
    std::vector<std::string> Outputs(const std::string& tag, int shotFrame) const {
        return {"--dump",      *this / (tag + ".json"),
                "--sound-log", *this / (tag + ".log"),
                "--shot",      std::to_string(shotFrame) + ":" + *this / (tag + ".png"),
                "--dump-at",   std::to_string(shotFrame) + ":" + *this / (tag + "-at.json")};
    }
    void ExpectSameOutputs(const std::string& a, const std::string& b) const {
        for (const char* ext : {".json", ".log", ".png", "-at.json"}) {
            const std::string first = ReadWhole(*this / (a + ext)), second = ReadWhole(*this / (b + ext));
            // A sound log may be empty, but two empty dumps or pictures would compare equal and
            // prove nothing, so those must hold something.
            if (std::string(ext) != ".log") {
                EXPECT_FALSE(first.empty()) << a << ext;
            }
            // Compared with == inside EXPECT_TRUE, so a failure names the two files and does not
            // print a whole picture or dump.
            EXPECT_TRUE(first == second) << a << ext << " and " << b << ext << " differ";
        }
    }
};

// Right and RightCtrl go down at 2000 and are never released, while Enter is pressed for 60 at
// 5000, 10000 and so on to 25000. The last line is at 25060, so a caller adding lines in order of
// time must start after that.
std::string HandsScript() {
    std::ostringstream s;
    s << "900 key Enter down\n960 key Enter up\n2000 key Right down\n2000 key RightCtrl down\n";
    for (int t = 5000; t < 30000; t += 5000) s << t << " key Enter down\n" << t + 60 << " key Enter up\n";
    return s.str();
}

// One game to record: its arguments and script, the frame for the screenshot and the dump taken
// along the way, and the exit status which all three runs must give.
struct GameCase {
    // Becomes part of the test's name, so it must be unique in the suite and made of characters
    // GoogleTest accepts there: letters, digits and underscores.
    const char* name;
    std::vector<std::string> args;
    std::string script;
    // Must be a frame the game reaches, as ExpectSameOutputs wants the screenshot and the dump of
    // that frame not to be empty.
    int shotFrame;
    int status = 0;
};

// GoogleTest finds this by argument lookup and prints the case's name in its messages, where it
// would otherwise show the bytes of the struct.
void PrintTo(const GameCase& c, std::ostream* out) { *out << c.name; }

// Recorded is already a ::testing::Test, so the parameter comes from WithParamInterface;
// TestWithParam would bring in a second Test base.
class RecordedGame : public Recorded, public ::testing::WithParamInterface<GameCase> {};

}  // namespace

// A game recorded through the headless host replays to the same dumps, screenshot and
// sound log, and recording it changed nothing of what it did.
TEST_P(RecordedGame, ReplaysToTheSameDumpsShotsAndSounds) {
    const GameCase& c = GetParam();
    support::WriteFile(*this / "script", c.script);
    std::vector<std::string> game = {"--headless", "--data", folder, "--script", *this / "script"};
    game.insert(game.end(), c.args.begin(), c.args.end());
    // Both start from the same arguments. The runs differ only in the names of their outputs and
    // in --record, so any difference between them comes from the recording.
    auto plain = game, recorded = game;
    for (const auto& o : Outputs("plain", c.shotFrame)) plain.push_back(o);
    for (const auto& o : Outputs("recorded", c.shotFrame)) recorded.push_back(o);
    recorded.insert(recorded.end(), {"--record", *this / "game.rec"});
    const auto first = RunGameWithMessage(plain), second = RunGameWithMessage(recorded);
    ASSERT_EQ(first.status, c.status) << first.err;
    EXPECT_EQ(second.status, c.status);
    EXPECT_EQ(second.err, first.err);
    ExpectSameOutputs("plain", "recorded");

    // No script, seed, joystick count or clock start is passed: all of these have to come from the
    // recording. Only the data folder is given again.
    std::vector<std::string> replay = {"--headless", "--data", folder, "--replay", *this / "game.rec"};
    for (const auto& o : Outputs("replayed", c.shotFrame)) replay.push_back(o);
    const auto third = RunGameWithMessage(replay);
    EXPECT_EQ(third.status, c.status);
    EXPECT_EQ(third.err, first.err);
    ExpectSameOutputs("recorded", "replayed");
}

// Cases with no --frames run until the game itself ends, by a key, a failure or the window
// closing. The clock started at 2147470000 is 13647 short of the largest int32_t, so a game that
// lasts longer than that plays across the wrap.
INSTANTIATE_TEST_SUITE_P(
    Games, RecordedGame,
    ::testing::Values(
        GameCase{"OnePlayerFlyingAndFiring",
                 {"--seed", "7", "--frames", "400"},
                 "900 key Enter down\n960 key Enter up\n1200 key Up down\n2500 key Up up\n2600 key RightCtrl down\n"
                 "2700 key RightCtrl up\n3500 key Left down\n4500 key Left up\n5000 key Down down\n5100 key Down up\n",
                 300},
        GameCase{"TwoPlayersOnJoysticksWithAPauseAndEscape",
                 {"--seed", "12345", "--joysticks", "2", "--frames", "600"},
                 "900 joy 1 32768 0 0 0\n950 joy 1 32768 32768 1 0\n1000 joy 1 32768 32768 0 0\n"
                 "1100 key Q down\n1150 key Q up\n1300 joy 0 65535 32768 1 0\n2600 joy 0 32768 0 1 0\n"
                 "3000 key Backspace down\n3050 key Backspace up\n4000 key Enter down\n4050 key Enter up\n"
                 "6000 key Escape down\n6050 key Escape up\n7000 key G down\n7100 key G up\n",
                 250},
        GameCase{"ALevelClearedOnAWrappingClockAndEndedByTab",
                 {"--seed", "7", "--clock-start", "2147470000"},
                 HandsScript() + "26000 key Tab down\n",
                 1010},
        GameCase{"TheDisplayFailing", {"--seed", "3"}, "900 key Enter down\n1500 fail 0x887601C2\n", 3},
        GameCase{"TheDisplayLost", {"--seed", "3"}, "900 key Enter down\n2000 lose surface\n", 10},
        GameCase{"AJoystickUnplugged",
                 {"--seed", "8", "--joysticks", "1"},
                 "900 joy 0 32768 32768 1 0\n950 joy 0 32768 32768 0 0\n2000 unplug 0\n",
                 20},
        GameCase{"TheWindowClosedOnAStartingLevel", {"--seed", "4", "--warp", "9"}, "3000 close\n", 50}),
    [](const ::testing::TestParamInfo<GameCase>& test) { return std::string(test.param.name); });

namespace {

// A whole recording in decoded form, so that a test can change single records and encode them
// again.
struct Stream {
    recording::Header header;
    std::vector<recording::Record> records;
};

// Reads up to and including the End record, which WriteStream needs to write a finished stream
// again. A cut or damaged file gives the records before the damage with no failure here, so a
// caller should check how many it got.
Stream ReadStream(const std::string& path) {
    const std::string bytes = ReadWhole(path);
    recording::Decoder decoder;
    decoder.Feed(reinterpret_cast<const uint8_t*>(bytes.data()), bytes.size());
    decoder.FeedEnd();
    Stream stream;
    std::string error;
    EXPECT_EQ(decoder.ReadHeader(stream.header, error), recording::Decoder::Status::Record) << error;
    recording::Record r;
    for (auto status = decoder.Next(r, error);; status = decoder.Next(r, error)) {
        if (status != recording::Decoder::Status::Record && status != recording::Decoder::Status::End) break;
        stream.records.push_back(r);
        if (status == recording::Decoder::Status::End) break;
    }
    return stream;
}

// Encodes the records afresh under the same header. The file is then well formed and passes the
// checks of version and data, and only what its records say can stop the replay.
void WriteStream(const std::string& path, const Stream& stream) {
    support::WriteFile(path, Encode(stream.header, stream.records));
}

}  // namespace

TEST_F(Recorded, FilesThatAreNotThisGamesRecordingsAreRefused) {
    support::WriteFile(*this / "script", "900 key Enter down\n");
    const auto made = RunGame({"--headless", "--seed", "5", "--data", folder, "--script", *this / "script", "--frames",
                               "30", "--record", *this / "good.rec"});
    ASSERT_EQ(made.status, 0) << made.err;
    const std::string good = ReadWhole(*this / "good.rec");
    std::string otherFormat = good;
    otherFormat[8] = 3;
    support::WriteFile(*this / "format.rec", otherFormat);
    Stream otherVersion = ReadStream(*this / "good.rec");
    otherVersion.header.gameVersion = "Quibbleton! 2 v1.0";
    WriteStream(*this / "version.rec", otherVersion);
    otherVersion.header.gameVersion = "v\x1B]0;owned\x07\x1B[2J";
    WriteStream(*this / "escapes.rec", otherVersion);
    support::WriteFile(*this / "empty.rec", "");
    const std::string other = fixture::NewFolder("replay-other");
    fixture::WriteDataFolder(other);
    { std::ofstream(other + "/Donuts.bin", std::ios::app) << "\n"; }
    const struct {
        const char* name;
        std::string file, data, message;
    } cases[] = {
        {"a script", *this / "script", folder, "cannot replay: not a recording"},
        {"an empty file", *this / "empty.rec", folder, "cannot replay: not a recording: it ends inside its header"},
        {"a folder", folder, folder, "is not a readable file"},
        {"another format", *this / "format.rec", folder, "format version 3 (this game reads versions 1 and 2)"},
        {"another game version", *this / "version.rec", folder, "cannot replay: a recording of Quibbleton! 2 v1.0 ("},
        {"a game version of terminal escapes", *this / "escapes.rec", folder,
         "cannot replay: a recording of v\\x1B]0;owned\\x07\\x1B[2J (this is "},
        {"other data files", *this / "good.rec", other, "the recording was made with other data files"},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.name);
        const auto run = RunGameWithMessage({"--headless", "--data", c.data, "--replay", c.file});
        EXPECT_EQ(run.status, 1);
        EXPECT_NE(run.err.find(c.message), std::string::npos) << run.err;
        EXPECT_EQ(run.err.find_first_of("\x1B\x07"), std::string::npos) << "the message steers the terminal";
    }
}

// A recording cut short by a crash replays its game up to its last whole record, the same
// game as far as it goes, and then ends saying so, with status 0.
TEST_F(Recorded, ACutRecordingReplaysToItsLastWholeRecordAndSaysSo) {
    support::WriteFile(*this / "script", HandsScript());
    const auto made = RunGame({"--headless", "--seed", "7", "--data", folder, "--script", *this / "script", "--frames",
                               "400", "--record", *this / "whole.rec", "--dump-at", "100:" + *this / "whole.json"});
    ASSERT_EQ(made.status, 0) << made.err;
    const std::string whole = ReadWhole(*this / "whole.rec");
    // Three quarters of the bytes need not be three quarters of the frames, so the test reads from
    // the message where the replay stopped and asks only that it lies between 100 and 400.
    support::WriteFile(*this / "cut.rec", whole.substr(0, whole.size() * 3 / 4));
    const auto run = RunGameWithMessage({"--headless", "--data", folder, "--replay", *this / "cut.rec", "--dump",
                                         *this / "cut.json", "--dump-at", "100:" + *this / "cut-100.json"});
    EXPECT_EQ(run.status, 0);
    const size_t at = run.err.find("The recording ends here: it was cut short (frame ");
    ASSERT_NE(at, std::string::npos) << run.err;
    // The phrase searched for is 49 characters long, so atoi starts at the frame number and stops
    // at the first character after its digits. The two must be changed together.
    const int frame = std::atoi(run.err.c_str() + at + 49);
    // The replay has to get past frame 100, or there would be no dump of that frame to compare
    // with the one made while recording.
    EXPECT_GT(frame, 100);
    EXPECT_LT(frame, 400);
    // The final dump is still written when the recording runs out, and must agree with the message
    // on the last frame.
    EXPECT_EQ(ReadJson(*this / "cut.json")["frames"], frame);
    EXPECT_EQ(ReadWhole(*this / "cut-100.json"), ReadWhole(*this / "whole.json"));
}

namespace {

// Where a recording's blocks stand (docs/recording.md): the offset of each one's head, and
// the size of its bytes.
struct Block {
    size_t start, size;
};

size_t HeaderSize(const std::string& file) { return 8 + 1 + 1 + uint8_t(file[9]) + 8 + 4 + 4; }

std::vector<Block> BlocksOf(const std::string& file) {
    std::vector<Block> blocks;
    for (size_t at = HeaderSize(file); at + 4 <= file.size(); at += 4 + blocks.back().size + 4)
        blocks.push_back({at, size_t(uint8_t(file[at]) | uint8_t(file[at + 1]) << 8)});
    return blocks;
}

size_t Occurrences(const std::string& text, const std::string& word) {
    size_t n = 0;
    for (size_t at = text.find(word); at != std::string::npos; at = text.find(word, at + 1)) ++n;
    return n;
}

}  // namespace

// Every byte of a recording is covered by a check: damage anywhere, the header included, ends
// the replay as damage (status 1, "damaged" said once), never as a cut or as the game
// diverging; a cut at any block's end, or inside the last, is a cut (status 0), after the
// blocks before it have replayed.
TEST_F(Recorded, DamageAnywhereIsDamageAndACutIsACut) {
    support::WriteFile(*this / "script", HandsScript());
    const auto made = RunGame({"--headless", "--seed", "7", "--data", folder, "--script", *this / "script", "--frames",
                               "250", "--record", *this / "whole.rec"});
    ASSERT_EQ(made.status, 0) << made.err;
    const std::string whole = ReadWhole(*this / "whole.rec");
    const std::vector<Block> blocks = BlocksOf(whole);
    ASSERT_GE(blocks.size(), 3u);
    ASSERT_EQ(blocks.back().start + 4 + blocks.back().size + 4, whole.size());
    const size_t version = uint8_t(whole[9]), header = HeaderSize(whole);
    auto flipped = [&](size_t at) {
        std::string file = whole;
        file[at] ^= 0x10;
        return file;
    };
    const std::string damagedHeader = "cannot replay: the recording is damaged: its header";
    const std::string damaged = "The recording is damaged at frame ";
    const std::string cut = "The recording ends here: it was cut short (frame ";
    struct Case {
        std::string name, file;
        int status;
        std::string message;
    };
    std::vector<Case> cases = {
        {"the format", flipped(8), 1, "a recording of format version 18 (this game reads versions 1 and 2)"},
        {"the game version's length", flipped(9), 1, damagedHeader},
        {"the game version", flipped(10 + version / 2), 1, damagedHeader},
        {"the data files' hash", flipped(10 + version + 3), 1, damagedHeader},
        {"the clock start", flipped(10 + version + 8 + 2), 1, damagedHeader},
        {"the header's check", flipped(header - 1), 1, damagedHeader},
        {"the last byte", flipped(whole.size() - 1), 1, damaged},
        {"the fifth byte from the end", flipped(whole.size() - 5), 1, damaged},
        {"a byte after the end", whole + '\0', 1, damaged},
        {"the second block left out", whole.substr(0, blocks[1].start) + whole.substr(blocks[2].start), 1, damaged},
        {"a cut inside the last block", whole.substr(0, whole.size() - 6), 0, cut},
    };
    for (size_t i = 0; i < blocks.size(); ++i) {
        const std::string block = "block " + std::to_string(i + 1) + "'s ";
        cases.push_back({block + "size", flipped(blocks[i].start + 1), 1, damaged});
        cases.push_back({block + "size check", flipped(blocks[i].start + 2), 1, damaged});
        cases.push_back({block + "bytes", flipped(blocks[i].start + 4 + blocks[i].size / 2), 1, damaged});
        cases.push_back({block + "check", flipped(blocks[i].start + 4 + blocks[i].size + 3), 1, damaged});
        cases.push_back({"a cut before " + block + "head", whole.substr(0, blocks[i].start), 0, cut});
    }
    int cutAt = -1;
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        support::WriteFile(*this / "changed.rec", c.file);
        const auto run = RunGameWithMessage({"--headless", "--data", folder, "--replay", *this / "changed.rec"});
        EXPECT_EQ(run.status, c.status);
        const size_t at = run.err.find(c.message);
        EXPECT_NE(at, std::string::npos) << run.err;
        if (c.status == 1 && c.name != "the format") {
            EXPECT_EQ(Occurrences(run.err, "damaged"), 1u) << run.err;
        }
        EXPECT_EQ(run.err.find("no longer matches"), std::string::npos) << run.err;
        // The cuts at the blocks' ends, in order: each replays at least as far as the one before.
        if (c.name.rfind("a cut before", 0) == 0 && at != std::string::npos) {
            const int frame = std::atoi(run.err.c_str() + at + c.message.size());
            EXPECT_GE(frame, cutAt);
            cutAt = frame;
        }
    }
    EXPECT_GT(cutAt, 0);
}

// Where the game reads something other than the recording holds next, the replay stops at
// once, naming the frame and both reads, with status 1; so does a game ending where the
// recording goes on.
TEST_F(Recorded, DivergenceNamesTheFrameAndBothReads) {
    support::WriteFile(*this / "script", HandsScript());
    const auto made = RunGame({"--headless", "--seed", "7", "--data", folder, "--script", *this / "script", "--frames",
                               "120", "--record", *this / "game.rec"});
    ASSERT_EQ(made.status, 0) << made.err;
    const Stream game = ReadStream(*this / "game.rec");
    ASSERT_GT(game.records.size(), 1000u);
    using recording::Read;
    // A frame-loop record well inside the game: the first tick count read after frame 50.
    Stream late = game;
    // Index 0 stands for "not found yet". It can never be a real result, since 61 vertical blanks
    // must come before the tick that is taken.
    size_t tick = 0, frames = 0;
    for (size_t i = 0; i < late.records.size() && !tick; ++i) {
        if (late.records[i].kind == Read::VerticalBlank) ++frames;
        // Takes the first tick record after the 61st vertical blank, and the loop condition then
        // ends the search.
        if (frames > 60 && late.records[i].kind == Read::Tick) tick = i;
    }
    ASSERT_GT(tick, 0u);
    // Only the kind changes; the clock and the place in the stream stay, so the replay matches up
    // to this very record.
    late.records[tick].kind = Read::Pump;
    Stream early = game;
    // Keeps the first record and ends right behind it, at the same clock, so the game's second
    // read already meets the end, at frame 0.
    early.records.resize(1);
    early.records.push_back(Rec(Read::End, early.records[0].clock));
    Stream longer = game;
    // Put in before the last record, as nothing may follow End. The game stops after its 120
    // frames while the recording still holds this one read.
    longer.records.insert(longer.records.end() - 1, Rec(Read::Pump, longer.records.back().clock));
    const struct {
        const char* name;
        Stream stream;
        std::string message;
    } cases[] = {
        {"a pump for a tick", late,
         "the game read the tick count where the recording holds the window event processing."},
        {"an end after the seed", early,
         "The replay no longer matches the recording at frame 0: the game read the sound device opening where "
         "the recording holds its end."},
        {"a record after the game's end", longer,
         "the game ended at frame 120 where the recording goes on with the window event processing"},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.name);
        WriteStream(*this / "diverging.rec", c.stream);
        const auto run = RunGameWithMessage({"--headless", "--data", folder, "--replay", *this / "diverging.rec"});
        EXPECT_EQ(run.status, 1);
        EXPECT_NE(run.err.find(c.message), std::string::npos) << run.err;
    }
    // The unchanged records, read and written by the same two functions, must replay with status
    // 0. This shows that the failures above come from the changed records and not from the
    // decoding and encoding again.
    WriteStream(*this / "same.rec", game);
    const auto run = RunGame({"--headless", "--data", folder, "--replay", *this / "same.rec"});
    EXPECT_EQ(run.status, 0) << run.err;
}

// The kept recordings (tests/data/recordings, docs/recording.md): each replays on the fixture
// data to the final dump kept beside it, so a change that makes the game play differently
// fails here, naming the recording.
TEST_F(Recorded, EveryKeptRecordingReplaysToItsKeptDump) {
    int replayed = 0;
    for (const auto& entry : std::filesystem::directory_iterator(TEST_DATA_DIR "/recordings")) {
        // The kept dumps lie in the same folder as the recordings and are passed over here.
        if (entry.path().extension() != ".rec") continue;
        const std::string name = entry.path().stem().string();
        SCOPED_TRACE(name);
        const auto run =
            RunGame({"--headless", "--data", folder, "--replay", entry.path().string(), "--dump", *this / "kept.json"});
        EXPECT_EQ(run.status, 0) << run.err;
        std::string kept = entry.path().string();
        // Replaces the four characters of ".rec", which the check of the extension has made sure
        // are there: "name.rec" becomes "name.json".
        kept.replace(kept.size() - 4, 4, ".json");
        EXPECT_TRUE(ReadWhole(*this / "kept.json") == ReadWhole(kept)) << "the final dump differs from " << kept;
        ++replayed;
    }
    // Without this, a folder with no recordings in it would pass with nothing replayed.
    EXPECT_GE(replayed, 2);
}
