// SPDX-License-Identifier: GPL-3.0-or-later
// The hit-box file: its layouts, its number forms, the derived smaller donuts, and what a
// bad or missing file leaves behind.
#include "rocks.h"
#include "support.h"

#include <sys/stat.h>

#include <cstring>
#include <filesystem>
#include <functional>

using support::InProcessGame;

namespace {

// 240 different-looking insets, negatives among them.
int16_t Value(int i) { return int16_t((i * 37) % 61 - 20); }

// The file text of `count` values, the separator after value i chosen by `separator`
// and each value written by `field`.
std::string FileOf(
    int count, const std::function<std::string(int)>& separator,
    const std::function<std::string(int)>& field = [](int i) { return std::to_string(Value(i)); }) {
    std::string text;
    // The separator stands only between values: the last one gets a line feed in its place, so
    // separator is never asked about index count - 1.
    for (int i = 0; i < count; ++i) text += field(i) + (i + 1 < count ? separator(i) : "\n");
    return text;
}

std::string Lines(int count) {
    // A record is four fields, so the line breaks after fields 3, 7, 11 and so on. Lines(12) is
    // three full lines, while Lines(239) ends in a line of just three fields.
    return FileOf(count, [](int i) { return i % 4 == 3 ? "\n" : ","; });
}

std::string OneFieldALine() {
    std::string text = FileOf(240, [](int) { return "\n"; });
    // Drops the line feed that FileOf puts last, so that the end of the input itself has to close
    // field 239.
    text.pop_back();
    return text;
}

bool Store(const std::string& text) { return StoreHitBoxes(text.data(), text.size()); }

// The tables are globals that outlive a case. Zeroing them first keeps values stored by an earlier
// case from passing as the result of the next one.
void ClearTables() {
    for (SpriteState* kind : {DonutsBig, DonutsMed, DonutsSmall}) {
        // The list holds plain pointers, which no longer know their array's length, so the slot
        // count is picked again by address.
        const int n = kind == DonutsBig ? 6 : kind == DonutsMed ? 12 : 24;
        for (int s = 0; s < n; ++s) {
            std::memset(kind[s].HitLeft, 0, sizeof kind[s].HitLeft);
            std::memset(kind[s].HitRight, 0, sizeof kind[s].HitRight);
            std::memset(kind[s].HitTop, 0, sizeof kind[s].HitTop);
            std::memset(kind[s].HitBottom, 0, sizeof kind[s].HitBottom);
        }
    }
}

// Every slot of a kind holds the same table: big frames below `records` hold the file's
// values (top, bottom, left, right in the file), the rest zero; the smaller kinds hold the
// big values scaled when `derived`, else zero.
void ExpectTables(int records, bool derived) {
    for (int f = 0; f < kHitFrames; ++f) {
        // Record f is fields 4f to 4f + 3. Frame 0, for example, has top -20, bottom 17, left -7
        // and right 30.
        const bool read = f < records;
        const int16_t top = read ? Value(4 * f) : 0, bottom = read ? Value(4 * f + 1) : 0;
        const int16_t left = read ? Value(4 * f + 2) : 0, right = read ? Value(4 * f + 3) : 0;
        for (const SpriteState& d : DonutsBig) {
            // A failed ASSERT leaves only this helper, so the caller goes on to its next case; its
            // SCOPED_TRACE names the case that failed.
            ASSERT_EQ(d.HitTop[f], top) << "frame " << f;
            ASSERT_EQ(d.HitBottom[f], bottom) << "frame " << f;
            ASSERT_EQ(d.HitLeft[f], left) << "frame " << f;
            ASSERT_EQ(d.HitRight[f], right) << "frame " << f;
        }
        const struct {
            const SpriteState* slots;
            int count;
            double factor;
        } smaller[] = {{DonutsMed, 12, 0.75}, {DonutsSmall, 24, 0.5}};
        for (const auto& kind : smaller) {
            // With derived, a bottom of 17 becomes 12.75, so 13, for the medium kind and 8.5, so
            // 8, for the small one. Without it zero is expected even for frames whose big values
            // were read.
            const auto scaled = [&](int16_t v) { return derived ? int16_t(RoundHalfEven(v * kind.factor)) : 0; };
            for (int s = 0; s < kind.count; ++s) {
                ASSERT_EQ(kind.slots[s].HitTop[f], scaled(top)) << kind.factor << " frame " << f;
                ASSERT_EQ(kind.slots[s].HitBottom[f], scaled(bottom)) << kind.factor << " frame " << f;
                ASSERT_EQ(kind.slots[s].HitLeft[f], scaled(left)) << kind.factor << " frame " << f;
                ASSERT_EQ(kind.slots[s].HitRight[f], scaled(right)) << kind.factor << " frame " << f;
            }
        }
    }
}

}  // namespace

TEST(HitBoxFile, LoadsTheSameTablesFromAnyLayoutAndIgnoresWhatFollowsTheLastField) {
    // Each string must count as one break between two fields, including those of several
    // characters; a CR LF taken as two breaks would leave an empty field.
    const char* const separators[] = {",", "\n", "\r\n", "\r", " ,\t", "\t\r\n  "};
    const struct {
        const char* what;
        std::string text;
    } layouts[] = {
        {"one record a line", Lines(240)},
        {"one record a line ending CR LF", FileOf(240, [](int i) { return i % 4 == 3 ? "\r\n" : ","; })},
        {"all on one line", FileOf(240, [](int) { return ","; })},
        {"one field a line, no line break at the end", OneFieldALine()},
        {"separators of every kind mixed, blanks and quotes around fields",
         FileOf(
             240, [&](int i) { return separators[i % 6]; },
             [](int i) {
                 // Three forms take turns: quoted, quoted with a blank inside and blanks outside,
                 // and bare between blanks. With six separators the pattern repeats every six
                 // fields.
                 const std::string v = std::to_string(Value(i));
                 return i % 3 == 0 ? "\"" + v + "\"" : i % 3 == 1 ? "  \" " + v + "\"\t" : "\t" + v + " ";
             })},
        {"fields after the 240th are never read", Lines(240) + "junk,,\"unclosed\n99999\n"},
    };
    for (const auto& layout : layouts) {
        SCOPED_TRACE(layout.what);
        ClearTables();
        EXPECT_TRUE(Store(layout.text));
        ExpectTables(60, true);
    }
}

TEST(HitBoxFile, AFaultKeepsTheRecordsReadBeforeItAndDerivesNothing) {
    // A one-record-a-line file with field `index` replaced.
    const auto replace = [](int index, const std::string& with) {
        // The index counts fields over the whole file from 0, so the fault lies in record index /
        // 4.
        return FileOf(
            240, [](int i) { return i % 4 == 3 ? "\n" : ","; },
            [&](int i) { return i == index ? with : std::to_string(Value(i)); });
    };
    const struct {
        const char* what;
        std::string text;
        // The full records before the fault: a bad field 101 lies in record 25, so records 0 to 24
        // stay. 239 fields fill 59 records and leave three fields over, which are not stored.
        int records;
    } cases[] = {
        {"an empty file", "", 0},
        {"239 fields", Lines(239), 59},
        {"an empty field", replace(101, ""), 25},
        {"a field of blanks", replace(101, "   "), 25},
        {"a blank line", Lines(12) + "\n" + Lines(240).substr(Lines(12).size()), 3},
        {"a word", replace(5, "abc"), 1},
        {"a number past 16 bits", replace(8, "32768"), 2},
        {"a quote never closed", replace(239, "\"7"), 59},
        {"text after a closing quote", replace(0, "\"7\"x"), 0},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.what);
        ClearTables();
        EXPECT_FALSE(Store(c.text));
        ExpectTables(c.records, false);
    }
}

TEST(HitBoxFile, FieldsAreDecimalNumbersRoundedHalfToEvenFromTheirDigits) {
    const struct {
        const char* field;
        bool good;
        // Near a half the digits must decide: as a double, 2.5000000000000000000001 is exactly 2.5
        // and would round to 2. The range applies after rounding: -32768.5 goes to the even -32768
        // and fits, but 32767.5 goes to 32768 and is refused. In refused rows this value is not
        // compared.
        int16_t value;
    } cases[] = {
        {"2.5", true, 2},
        {"3.5", true, 4},
        {"-2.5", true, -2},
        {"2.5000000000000000000001", true, 3},
        {"2.4999999999999999999999", true, 2},
        {"-0.5", true, 0},
        {".5", true, 0},
        {"7.", true, 7},
        {"+12", true, 12},
        {"0000032767.4", true, 32767},
        {"-32768.5", true, -32768},
        {"32767.5", false, 0},
        {"-32769", false, 0},
        {"99999999999999999999", false, 0},
        {"1e2", false, 0},
        {"0x10", false, 0},
        {"1 2", false, 0},
        {"--1", false, 0},
        {".", false, 0},
        {"-", false, 0},
        {"\"\"", false, 0},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.field);
        std::string text = c.field;
        // All other fields are good, so the count returned depends on field 0 alone: the full
        // count, or 0 when parsing stops there.
        for (int i = 1; i < kHitBoxFields; ++i) text += ",0";
        int16_t fields[kHitBoxFields] = {};
        EXPECT_EQ(ParseHitBoxFields(text.data(), text.size(), fields), c.good ? kHitBoxFields : 0);
        if (c.good) {
            EXPECT_EQ(fields[0], c.value);
        }
    }
}

TEST(HitBoxFile, SmallerDonutsScaleTheBigInsetsWithHalvesToEven) {
    ClearTables();
    std::string text = "6, 5, 7, -3\n";
    // The other 59 records are needed because the smaller kinds are derived only from a complete
    // table.
    for (int f = 1; f < 60; ++f) text += "0,0,0,0\n";
    ASSERT_TRUE(Store(text));
    // The last slot of each kind, which shows that the values reach the end of each array.
    const SpriteState &big = DonutsBig[5], &medium = DonutsMed[11], &small = DonutsSmall[23];
    EXPECT_EQ(big.HitTop[0], 6);
    EXPECT_EQ(big.HitBottom[0], 5);
    EXPECT_EQ(big.HitLeft[0], 7);
    EXPECT_EQ(big.HitRight[0], -3);
    // 4.5, 3.75, 5.25, -2.25 and 3, 2.5, 3.5, -1.5
    EXPECT_EQ(medium.HitTop[0], 4);
    EXPECT_EQ(medium.HitBottom[0], 4);
    EXPECT_EQ(medium.HitLeft[0], 5);
    EXPECT_EQ(medium.HitRight[0], -2);
    // Halving gives exact ties: 2.5 goes down to 2 but 3.5 up to 4, and -1.5 goes to -2.
    EXPECT_EQ(small.HitTop[0], 3);
    EXPECT_EQ(small.HitBottom[0], 2);
    EXPECT_EQ(small.HitLeft[0], 4);
    EXPECT_EQ(small.HitRight[0], -2);
}

class HitBoxLoading : public InProcessGame {};

TEST_F(HitBoxLoading, AMissingOrBadFileShowsOneErrorBoxAndTheGameGoesOn) {
    const std::string path = folder_ + "/Donuts.bin";
    const std::string kept = path + ".kept";
    // Moved aside, not deleted, so that the end of the test can put it back over whatever was
    // written here.
    std::filesystem::rename(path, kept);
    ClearTables();
    ::testing::internal::CaptureStderr();
    LoadHitBoxes();
    // The whole captured text is compared, so a second message would fail the test too.
    EXPECT_EQ(::testing::internal::GetCapturedStderr(), "Error!\n");
    ExpectTables(0, false);

    support::WriteFile(path, Lines(239));
    ::testing::internal::CaptureStderr();
    // The tables are not cleared again: they are still all zero from the load before, so frame 59
    // must stay zero.
    LoadHitBoxes();
    EXPECT_EQ(::testing::internal::GetCapturedStderr(), "Error!\n");
    ExpectTables(59, false);

    support::WriteFile(path, Lines(300));
    ::testing::internal::CaptureStderr();
    LoadHitBoxes();
    EXPECT_EQ(::testing::internal::GetCapturedStderr(), "");
    ExpectTables(60, true);
    std::filesystem::rename(kept, path);
}

TEST(HitBoxFile, TheGameStartsAndRunsAfterTheErrorBox) {
    // The empty string is a marker, not content: nothing is written to Donuts.bin for it below.
    for (const char* content : {"", "8,2,3,4\n5"}) {
        SCOPED_TRACE(content);
        const std::string data = fixture::NewFolder("hitboxes");
        fixture::WriteDataFolder(data, *content ? "" : "Donuts.bin");
        if (*content) support::WriteFile(data + "/Donuts.bin", content);
        const auto run = support::RunGameWithMessage(
            {"--headless", "--seed", "1", "--data", data, "--frames", "30", "--dump", data + "/dump.json"});
        EXPECT_EQ(run.status, 0);
        EXPECT_EQ(run.err, "Error!\n");
        const auto dump = support::ReadJson(data + "/dump.json");
        EXPECT_EQ(dump["frames"], 30);
        // The second content has one full record and a lone fifth field, so frame 0 keeps its top
        // of 8 while the medium donuts stay zero.
        EXPECT_EQ(dump["DonutsBig"][3]["HitTop"][0], *content ? 8 : 0);
        EXPECT_EQ(dump["DonutsMed"][0]["HitTop"][0], 0);
    }
}

TEST_F(HitBoxLoading, OnlyARegularFileIsReadAndOnlyItsFirstMegabyte) {
    const std::string path = folder_ + "/Donuts.bin";
    const std::string kept = path + ".kept";
    std::filesystem::rename(path, kept);
    const std::string megabyte(size_t(1) << 20, ' ');
    const struct {
        const char* name;
        // Run inside the loop, not while the table is built, because every case makes its own
        // thing at the same path.
        std::function<void()> make;
        // In the split table the 7 bytes left before the bound are "6,-18,1": three fields, too
        // few for a second record.
        int records;
    } cases[] = {
        // Read whole, a pipe would wait for a writer and a device would never end.
        {"a pipe", [&] { ASSERT_EQ(::mkfifo(path.c_str(), 0600), 0); }, 0},
        {"a link to an endless device", [&] { std::filesystem::create_symlink("/dev/zero", path); }, 0},
        {"a folder", [&] { std::filesystem::create_directory(path); }, 0},
        {"a table followed by megabytes", [&] { support::WriteFile(path, Lines(240) + megabyte + megabyte + "7"); },
         60},
        // The first record ends 7 bytes before the bound; the second is cut there.
        {"a table split by the bound", [&] { support::WriteFile(path, megabyte.substr(20) + Lines(240) + megabyte); },
         1},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.name);
        // Clears the last case's pipe, link, folder or file, since making a pipe, link or folder
        // needs the name free. A link is removed itself, not its target.
        std::filesystem::remove_all(path);
        c.make();
        ClearTables();
        ::testing::internal::CaptureStderr();
        LoadHitBoxes();
        EXPECT_EQ(::testing::internal::GetCapturedStderr(), c.records == 60 ? "" : "Error!\n");
        ExpectTables(c.records, c.records == 60);
    }
    // Whatever the last case left must go first: a file cannot be renamed over a folder.
    std::filesystem::remove_all(path);
    std::filesystem::rename(kept, path);
}
