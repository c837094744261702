// SPDX-License-Identifier: GPL-3.0-or-later
// The sound set-up and the play recipe: every buffer made and named in its place, the
// recipe's log lines, and the one message whatever keeps the sounds from loading.
#include "devices.h"
#include "host.h"
#include "support.h"
#include "wave.h"

#include <filesystem>
#include <fstream>

using support::InProcessGame;

namespace {

// A failing run is compared with this text as a whole, so it must write exactly these two lines,
// each with its line end, and nothing else to standard error.
const char kSoundMessage[] =
    "Unable to create Direct Sound object.\nCheck to ensure that a sound card is installed and working properly.\n";

class Sounds : public InProcessGame {
protected:
    // The sounds played since the test began, without their times.
    static std::vector<std::string> Played() {
        std::vector<std::string> lines;
        // Cuts up to and including the first space: "1203 dsbLaser(0) 124" becomes "dsbLaser(0)
        // 124". The times depend on the run's clock and would make the comparisons brittle.
        for (const std::string& line : SoundsPlayed()) lines.push_back(line.substr(line.find(' ') + 1));
        return lines;
    }
};

// Plays 8 player sounds and 19 hits, then compares the whole log in order, so a missing, swapped
// or doubly used buffer name shows up. An unpanned play is expected to log "-" where the pan would
// be.
TEST_F(Sounds, EveryPlayedBufferIsItsOwnNamedVoiceAndTheFanfareKeepsNoPan) {
    for (int p = 0; p < 2; ++p) {
        PlayPanned(dsbLaser[p], 0);
        PlayPanned(dsbHyper[p], -960);
        PlayPanned(dsbExplode[p], 900);
        PlayUnpanned(dsbFanfare[p]);
    }
    // The pans run from 10000, the highest one accepted, down to 9983 for buffers 0 to 17, and the
    // last buffer gets -1080. No two are alike, so a pan that landed on the wrong buffer would be
    // noticed.
    for (int i = 0; i < 19; ++i) PlayPanned(dsbHits[i], i == 18 ? -1080 : 10000 - i);
    const std::vector<std::string> played = Played();
    std::vector<std::string> expected;
    for (int p = 0; p < 2; ++p) {
        const std::string n = '(' + std::to_string(p) + ") ";
        // This order has to follow the calls of the play loop above, since the two lists are
        // compared element by element.
        expected.insert(expected.end(), {"dsbLaser" + n + "0", "dsbHyper" + n + "-960", "dsbExplode" + n + "900",
                                         "dsbFanfare" + n + "-"});
    }
    for (int i = 0; i < 19; ++i)
        expected.push_back("dsbHits(" + std::to_string(i) + ") " + std::to_string(i == 18 ? -1080 : 10000 - i));
    EXPECT_EQ(played, expected);
}

// The pans tried lie one step beyond each limit. ErrorCode returns 0 when nothing is raised, so a
// pan that is silently accepted fails here too.
TEST_F(Sounds, APanOutsideTheLimitsFailsAndTheSetUpLeavesEveryBufferMade) {
    for (int32_t pan : {-10001, 10001})
        EXPECT_EQ(support::ErrorCode([&] { PlayPanned(dsbLaser[0], pan); }), E_INVALIDARG_CODE) << pan;
    EXPECT_FALSE(ds.IsEmpty());
    EXPECT_FALSE(dsbPrimary.IsEmpty());
    EXPECT_FALSE(dsbHit.IsEmpty());
    for (const DirectSoundBuffer& b : dsbHits) EXPECT_FALSE(b.IsEmpty());
    // TearDown calls ShutdownGame once more after this, so shutting down has to work on a game
    // whose buffers are already released.
    ShutdownGame();
    EXPECT_TRUE(dsbHits[18].IsEmpty());
    EXPECT_TRUE(ds.IsEmpty());
    // The two refused plays must have left no line in the log either.
    EXPECT_TRUE(Played().empty());
}

// `present` decides whether the file exists, because an empty `bytes` also stands for a file of no
// length. `name` is more than a label: the test compares it to pick the three cases that need
// special set-up, so renaming one of those changes what is built.
struct BrokenSound {
    const char* name;
    const char* file;   // below sound/
    std::string bytes;  // what the file holds; no file at all when null
    bool present;
};

// 400 samples of 16 bits make 800 bytes of data. Cutting 300 off the end leaves 500, while the
// header goes on declaring 800.
std::string Truncated() {
    std::string wav = fixture::WavBytes(1, 22050, std::vector<int16_t>(400, 1000));
    return wav.substr(0, wav.size() - 300);
}

// Without the palette picture as well, so a display set-up that ran would add its own message.
TEST(SoundSetUp, WhateverKeepsASoundFromLoadingShowsTheOneMessageBeforeTheDisplay) {
    const BrokenSound cases[] = {
        {"missing explode", "Explode.wav", "", false},
        {"missing fanfare", "Fanfare.wav", "", false},
        {"missing hit", "Hit.wav", "", false},
        {"missing hyper", "Hyper.wav", "", false},
        {"missing laser", "Laser.wav", "", false},
        {"empty file", "Hit.wav", "", true},
        {"no samples", "Laser.wav", fixture::WavBytes(1, 22050, {}), true},
        {"truncated data", "Hyper.wav", Truncated(), true},
        {"not a wave", "Fanfare.wav", "GIF89a", true},
        {"a folder", "Explode.wav", "", true},
        {"larger than any sound", "Laser.wav", "", true},
        {"endless", "Hyper.wav", "", true},
    };
    for (const BrokenSound& c : cases) {
        const std::string folder = fixture::NewFolder("brokensound");
        // The second argument names the file to leave out: the sound itself in the missing cases,
        // otherwise the picture.
        fixture::WriteDataFolder(folder, c.present ? "Ship1.bmp" : c.file);
        // In the missing cases the picture was written, so it has to go here. Removing a file that
        // is not there is no error for std::filesystem::remove.
        std::filesystem::remove(folder + "/graphics/Ship1.bmp");
        const std::string path = folder + "/sound/" + c.file;
        if (std::string(c.name) == "a folder") {
            // The sound written with the data folder has to go first, as a directory cannot take
            // the name of an existing file.
            std::filesystem::remove(path);
            std::filesystem::create_directory(path);
        } else if (std::string(c.name) == "larger than any sound") {
            support::WriteFile(path, fixture::WavBytes(1, 22050, std::vector<int16_t>(400, 1000)));
            // The header still describes 800 bytes of good samples, so the size of the file, 64
            // MiB, is the one thing wrong with it.
            std::filesystem::resize_file(path, 64u << 20);  // sparse: costs no disk
        } else if (std::string(c.name) == "endless") {
            std::filesystem::remove(path);
            // Reading this file never reaches an end. A loader that read until the end of the file
            // would hang, and this test with it, as the run is waited for without a time limit.
            std::filesystem::create_symlink("/dev/zero", path);
        } else if (c.present) {
            support::WriteFile(path, c.bytes);
        }
        const auto run = support::RunGameWithMessage({"--headless", "--data", folder, "--dump", folder + "/dump.json"});
        EXPECT_EQ(run.status, 1) << c.name;
        EXPECT_EQ(run.err, kSoundMessage) << c.name;
        const auto dump = support::ReadJson(folder + "/dump.json");
        // The dump is written even though the start fails. It must show that no frame ran, that
        // the sound object is gone and that the cursor is visible again.
        EXPECT_EQ(dump["frames"], 0) << c.name;
        EXPECT_FALSE(dump["handles"]["ds"]) << c.name;
        EXPECT_TRUE(dump["cursorShown"]) << c.name;
    }
}

}  // namespace

namespace {

// Patches the 44-byte header that WavBytes writes: the format tag is at bytes 20 and 21, low byte
// first, so 0xFFFE is stored as FE FF, and the bits per sample are at byte 34. Block align and
// bytes per second stay as they were, so a case meant to be accepted must set them itself. `wav`
// is a copy, and the caller's string is unchanged.
std::string WithFormat(std::string wav, uint16_t tag, uint16_t bits) {
    wav[20] = char(tag & 0xFF);
    wav[21] = char(tag >> 8);
    wav[34] = char(bits);
    return wav;
}

bool Decode(const std::string& bytes) {
    std::string error;
    host::Wave wave;
    return DecodeWave(reinterpret_cast<const uint8_t*>(bytes.data()), bytes.size(), wave, error);
}

// Unlike Decode, this reports a refusal with the decoder's own message. The check is not fatal, so
// after a refusal the caller still gets a wave and goes on.
host::Wave Decoded(const std::string& bytes) {
    std::string error;
    host::Wave wave;
    EXPECT_TRUE(DecodeWave(reinterpret_cast<const uint8_t*>(bytes.data()), bytes.size(), wave, error)) << error;
    return wave;
}

TEST(WaveBytes, SixteenAndEightBitPcmAreTakenAtEveryRateAndChannelCountTheOutputMixes) {
    const std::string stereo = fixture::WavBytes(2, 44100, {100, -100, 32767, -32768});
    const host::Wave wave = Decoded(stereo);
    EXPECT_EQ(wave.rate, 44100);
    EXPECT_EQ(wave.channels, 2);
    EXPECT_EQ(wave.bitsPerSample, 16);
    // The samples must come out byte for byte as they stand after the 44-byte header, the extremes
    // 32767 and -32768 included.
    EXPECT_EQ(std::string(wave.samples.begin(), wave.samples.end()), stereo.substr(44));
    // The same samples as WAVE_FORMAT_EXTENSIBLE with the PCM sub-format.
    std::string extensible = stereo.substr(0, 20);
    // 40 is the 16 bytes of the plain format plus a 2-byte extension size and the 22 bytes of
    // extension: 2 for the valid bits, 4 for the speakers and 16 for the sub-format.
    extensible[16] = 40;  // the fmt chunk's size
    extensible += WithFormat(stereo, 0xFFFE, 16).substr(20, 16);
    picfile::PutLittle16(extensible, 22);  // the extension's size
    picfile::PutLittle16(extensible, 16);  // valid bits
    picfile::PutLittle32(extensible, 3);   // front left and right
    // The length is given because the literal holds zero bytes, and without it the string would
    // end at the first of them.
    extensible += std::string("\x01\x00\x00\x00\x00\x00\x10\x00\x80\x00\x00\xAA\x00\x38\x9B\x71", 16);
    extensible += stereo.substr(36);
    EXPECT_EQ(Decoded(extensible).samples, wave.samples);

    // Four 8-bit samples 0x00, 0x80, 0xFF, 0x40 held in the two 16-bit values' bytes.
    std::string eight = WithFormat(fixture::WavBytes(1, 8000, {int16_t(0x8000), int16_t(0x40FF)}), 1, 8);
    // With one channel of one byte, the bytes per second equal the rate: 8000 is 0x1F40, stored as
    // 40 1F. WavBytes filled these fields for two-byte samples, so they would contradict the 8
    // bits set above.
    eight[28] = char(8000 & 0xFF), eight[29] = char(8000 >> 8);  // bytes per second
    eight[32] = 1;                                               // block align
    EXPECT_TRUE(Decode(eight));

    // Both limits belong to the accepted range; the next test has 99 and 100001 refused.
    for (int rate : {100, 100000}) EXPECT_TRUE(Decode(fixture::WavBytes(1, rate, {1}))) << rate;
    EXPECT_TRUE(Decode(fixture::WavBytes(8, 22050, std::vector<int16_t>(16, 1))));
    std::string wrongRiffSize = fixture::WavBytes(1, 22050, {1, 2, 3});
    // Byte 4 is the low byte of the RIFF size, which turns from 42 into 255, more than the file
    // holds. The decoder has to take the file all the same.
    wrongRiffSize[4] = char(0xFF);
    EXPECT_TRUE(Decode(wrongRiffSize));
}

TEST(WaveBytes, OtherFormatsAndBrokenBytesAreRefused) {
    // The file has 12 bytes of RIFF header, 24 of format chunk, 8 of data header and 8 of samples.
    // Keeping 36 bytes therefore drops the data chunk whole, keeping 12 leaves the RIFF header
    // alone, and dropping the last byte leaves 7 of the 8 declared.
    const std::string good = fixture::WavBytes(1, 22050, {1, 2, 3, 4});
    const struct {
        const char* name;
        std::string bytes;
    } cases[] = {
        {"float", WithFormat(fixture::WavBytes(1, 22050, {1, 2, 3, 4}), 3, 32)},
        {"ADPCM", WithFormat(good, 2, 4)},
        {"24-bit PCM", WithFormat(good, 1, 24)},
        {"no data chunk", good.substr(0, 36)},
        {"half a sample", good.substr(0, good.size() - 1)},
        {"header only", good.substr(0, 12)},
        {"nothing", ""},
        {"no samples", fixture::WavBytes(1, 22050, {})},
        {"rate below 100 Hz", fixture::WavBytes(1, 99, {1, 2})},
        {"rate above 100 kHz", fixture::WavBytes(1, 100001, {1, 2})},
        // More channels than the output mixes: one rule for both hosts.
        {"nine channels", fixture::WavBytes(9, 22050, std::vector<int16_t>(18, 1))},
    };
    for (const auto& c : cases) EXPECT_FALSE(Decode(c.bytes)) << c.name;
}

// `declared` is written as given and never checked against `body`, which lets a case lie about its
// size. No pad byte is added after an odd body, so a case that wants one puts it into `body`.
std::string Chunk(const char* id, uint32_t declared, const std::string& body) {
    std::string out = id;
    picfile::PutLittle32(out, declared);
    return out + body;
}

std::string Riff(const std::string& chunks) { return Chunk("RIFF", uint32_t(4 + chunks.size()), "WAVE" + chunks); }

// Every chunk up to the data must fit in the file: one shorter than its header says is refused.
TEST(WaveBytes, ChunkSizesAreCheckedAgainstTheBytesTheFileHolds) {
    const std::string pcm = fixture::WavBytes(1, 22050, {1, 2, 3});
    // `fmt` is the whole format chunk with its 8-byte header, ready to be put in any place.
    // `samples` is the 6 bytes of sound without a header.
    const std::string fmt = pcm.substr(12, 24), samples = pcm.substr(44);
    const std::string data = Chunk("data", 6, samples);
    // An 8-bit mono format has frames of one byte, which lets a data chunk of 3 bytes end on a
    // whole frame.
    std::string eightBit = WithFormat(pcm, 1, 8);
    eightBit[28] = char(22050 & 0xFF), eightBit[29] = char(22050 >> 8);  // bytes per second
    eightBit[32] = 1;                                                    // block align
    eightBit = eightBit.substr(12, 24);
    // The sizes near 4 GiB catch a check that adds in 32 bits: samples starting at byte 44 plus
    // 0xFFFFFFFF would wrap round to 43 and seem to fit.
    const struct {
        const char* name;
        std::string bytes;
        const char* refusal;  // null when the file is taken
    } cases[] = {
        {"data declaring 4 GiB", Riff(fmt + Chunk("data", 0xFFFFFFFF, samples)), "'data' chunk declares 4294967295"},
        {"data one byte past the end", Riff(fmt + Chunk("data", 7, samples)), "'data' chunk declares 7 bytes"},
        {"format declaring 4 GiB", Riff(Chunk("fmt ", 0xFFFFFFF0, fmt.substr(8)) + data), "'fmt ' chunk declares"},
        {"a chunk before the format past the end", Riff(Chunk("LIST", 4000, "abcd") + fmt + data),
         "'LIST' chunk declares 4000"},
        {"an unprintable chunk name", Riff(Chunk("\x01\nab", 4000, "abcd") + fmt + data), "'??ab' chunk declares"},
        {"not RIFF", "RIFX" + pcm.substr(4), "not a WAVE file"},
        {"an odd chunk and its pad before the format", Riff(Chunk("junk", 3, std::string("abc\0", 4)) + fmt + data),
         nullptr},
        {"an odd last chunk without its pad", Riff(eightBit + Chunk("data", 3, "\x01\x02\x03")), nullptr},
        {"a chunk after the data past the end", Riff(fmt + data + Chunk("LIST", 0xFFFFFFFF, "")), nullptr},
        {"the data before the format", Riff(data + fmt), "fmt chunk comes after the data"},
        {"the data ending inside a frame", Riff(fmt + Chunk("data", 5, samples.substr(0, 5) + '\0')),
         "ends inside a frame"},
        {"a block of three bytes", Riff(fmt.substr(0, 20) + '\3' + fmt.substr(21) + data), "a block of 3 bytes"},
        {"a format chunk too short", Riff(Chunk("fmt ", 14, fmt.substr(8, 14)) + data), "fmt chunk of 14 bytes"},
    };
    for (const auto& c : cases) {
        std::string error;
        host::Wave wave;
        const bool taken = DecodeWave(reinterpret_cast<const uint8_t*>(c.bytes.data()), c.bytes.size(), wave, error);
        EXPECT_EQ(taken, c.refusal == nullptr) << c.name << ": " << error;
        if (c.refusal) {
            // Looking for part of the message proves that the file was refused for the reason the
            // case is about, not for some other fault.
            EXPECT_NE(error.find(c.refusal), std::string::npos) << c.name << ": " << error;
        }
    }
}

}  // namespace

// The real executable's sound log: both players join and fire at once from their spawn
// points (x 361.5 and 261.5), and neither shot's sound cuts off the other's.
TEST(SoundLog, BothPlayersShotsAreLoggedWithTheirOwnBuffersAndPans) {
    const std::string folder = fixture::NewFolder("soundlog");
    fixture::WriteDataFolder(folder);
    // The second player joins at 2000, once the fade-out is over, and both fire keys go down at
    // 2100 so that the shots fall together.
    const std::string script =
        support::WriteFile(folder + "/script",
                           "1000 key Enter down\n1050 key Enter up\n"  // a new game: its fade-out runs to ~1850
                           "2000 key Q down\n2050 key Q up\n2100 key RightCtrl down\n2100 key LeftCtrl down\n"
                           "2150 key RightCtrl up\n2150 key LeftCtrl up\n2300 key Tab down\n");
    const auto run =
        support::RunGame({"--headless", "--data", folder, "--script", script, "--sound-log", folder + "/sound.log"});
    ASSERT_EQ(run.status, 0) << run.err;
    std::ifstream in(folder + "/sound.log");
    std::vector<std::string> times, rest;
    // Stops at the first line without all three words. A log that cannot be opened gives empty
    // lists, which the next check reports.
    for (std::string time, buffer, pan; in >> time >> buffer >> pan;) {
        times.push_back(time);
        rest.push_back(buffer + " " + pan);
    }
    // This check is fatal because the lines below read times[0] and times[1].
    ASSERT_EQ(rest, (std::vector<std::string>{"dsbLaser(0) 124", "dsbLaser(1) -176"}));
    EXPECT_GE(std::stoi(times[0]), 2100);
    EXPECT_LT(std::stoi(times[1]) - std::stoi(times[0]), 21);  // in the same frame
}
