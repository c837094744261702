/*
 * Builds throwaway game data on disk: palette pictures, tone sounds and a hit-box text, which
 * tests can load and recognise by pixel or pitch. WriteDataFolder drives the rest, taking names
 * and sizes from the two tables, drawing or synthesising each file and throwing if a picture or
 * sound cannot be written. NewFolder supplies the place and records it in a process-wide list,
 * whose destructor deletes the folders at normal exit.
 */
#include "fixtures.h"

#include <unistd.h>
#include <filesystem>
#include <fstream>
#include <stdexcept>

namespace fixture {

// Index 0 stays black from the zero initialisation. From 10 up, red equals the index, so a colour
// read back names its entry: 255 gives (255, 0, 249), as 1785 % 256 is 249.
picfile::Palette Palette() {
    picfile::Palette p{};
    p[kKey] = {255, 0, 255};
    p[kHudGreen] = {149, 248, 153};
    p[kWhite] = {255, 255, 255};
    p[kTitleGrey] = {56, 78, 56};
    p[kRed] = {255, 50, 50};
    p[kPink] = {255, 50, 100};
    p[kGreen] = {51, 153, 1};
    p[kBlueGrey] = {136, 143, 172};
    p[kTitleInk] = {200, 120, 40};
    for (int i = 10; i < 256; ++i) p[i] = {uint8_t(i), uint8_t(255 - i), uint8_t((i * 7) % 256)};
    return p;
}

// Inks differ from picture to picture, so a pixel's index tells which sheet it came from.
const std::vector<Picture>& Pictures() {
    static const std::vector<Picture> pictures = {
        {"title2.gif", 320, 140, kTitleInk}, {"ship1.gif", 272, 17, 20},      {"ship2.gif", 272, 17, 21},
        {"explode.gif", 272, 17, 22},        {"bullet.gif", 2, 2, 23},        {"Donut.gif", 640, 384, 24},
        {"asteroid1.gif", 300, 600, 25},     {"asteroid2.gif", 300, 560, 26}, {"asteroid3.gif", 300, 520, 27},
        {"asteroid4.gif", 300, 520, 28},     {"Donut1.gif", 480, 288, 29},    {"Donut2.gif", 320, 192, 30},
    };
    return pictures;
}

namespace {

// A transparent picture with a solid one-pixel frame in the picture's ink and an opaque
// black pixel just inside its top-left corner.
picfile::Indexed Framed(const Picture& p) {
    picfile::Indexed image(p.width, p.height, kKey);
    for (int x = 0; x < p.width; ++x) image.at(x, 0) = image.at(x, p.height - 1) = p.ink;
    for (int y = 0; y < p.height; ++y) image.at(0, y) = image.at(p.width - 1, y) = p.ink;
    // A 2 by 2 picture is all frame, and (1, 1) would be its corner, so the bullet keeps its ink
    // there.
    if (p.width > 2 && p.height > 2) image.at(1, 1) = kBlack;
    return image;
}

// Throwing stops the test at the fixture, before a half-written folder can cause a puzzling
// failure later.
void Check(bool ok, const std::string& path) {
    if (!ok) throw std::runtime_error("cannot write fixture " + path);
}

// A 0.05 s square tone, a different pitch in each file.
std::vector<int16_t> Tone(int period) {
    // At the 22050 Hz used below, 1100 samples last 0.0499 s; `period` is half a wave, so 14 gives
    // 22050 / 28 = 787.5 Hz.
    std::vector<int16_t> samples(1100);
    for (size_t i = 0; i < samples.size(); ++i) samples[i] = int16_t((i / period) % 2 ? 8000 : -8000);
    return samples;
}

}  // namespace

const std::vector<std::string>& Sounds() {
    static const std::vector<std::string> sounds = {"Explode.wav", "Fanfare.wav", "Hit.wav", "Hyper.wav", "Laser.wav"};
    return sounds;
}

// The header takes 44 bytes, and its first size field leaves out the 8 bytes before "WAVE": 1100
// samples make 2200 data bytes, a field of 2236 and a file of 2244.
std::string WavBytes(int channels, int sampleRate, const std::vector<int16_t>& samples) {
    const uint32_t dataBytes = uint32_t(samples.size() * 2);
    std::string out = "RIFF";
    picfile::PutLittle32(out, 36 + dataBytes);
    out += "WAVEfmt ";
    picfile::PutLittle32(out, 16);
    picfile::PutLittle16(out, 1);
    picfile::PutLittle16(out, uint32_t(channels));
    picfile::PutLittle32(out, uint32_t(sampleRate));
    picfile::PutLittle32(out, uint32_t(sampleRate * channels * 2));
    picfile::PutLittle16(out, uint32_t(channels * 2));
    picfile::PutLittle16(out, 16);
    out += "data";
    picfile::PutLittle32(out, dataBytes);
    for (int16_t s : samples) picfile::PutLittle16(out, uint16_t(s));
    return out;
}

// `skip` is a bare file name such as "Hit.wav"; one that matches nothing leaves the folder
// complete.
void WriteDataFolder(const std::string& folder, const std::string& skip) {
    const std::string graphics = folder + "/graphics";
    std::filesystem::create_directories(graphics);
    const picfile::Palette palette = Palette();
    if (skip != "Ship1.bmp")
        Check(picfile::WriteBmp8(graphics + "/Ship1.bmp", picfile::Indexed(17, 17, kKey), palette), "Ship1.bmp");
    for (const Picture& p : Pictures())
        if (p.file != skip) Check(picfile::WriteGif(graphics + "/" + p.file, Framed(p), palette), p.file);
    const std::string sound = folder + "/sound";
    std::filesystem::create_directories(sound);
    int period = 10;
    for (const std::string& file : Sounds()) {
        // Raised before the skip test, so leaving out one file does not change the pitch of those
        // after it.
        period += 4;
        if (file == skip) continue;
        std::ofstream out(sound + "/" + file, std::ios::binary);
        out << WavBytes(1, 22050, Tone(period));
        // Flushing first brings out errors of buffered writes, which the stream would otherwise
        // still hide.
        Check(bool(out.flush()), file);
    }
    if (skip != "Donuts.bin") {
        std::string zeros;  // whole-frame hit boxes
        for (int f = 0; f < 60; ++f) zeros += "0,0,0,0\r\n";
        std::ofstream(folder + "/Donuts.bin", std::ios::binary) << zeros;
    }
}

namespace {

// The folders this process made, removed when it ends.
struct MadeFolders {
    std::vector<std::filesystem::path> paths;
    ~MadeFolders() {
        std::error_code ignored;
        // The error_code form keeps a failed removal from throwing out of a destructor.
        for (const auto& path : paths) std::filesystem::remove_all(path, ignored);
    }
};

MadeFolders gMade;
int gCount = 0;

}  // namespace

std::string NewFolder(const std::string& name) {
    const auto base = std::filesystem::temp_directory_path() /
                      ("quibbleton-" + std::to_string(::getpid()) + "-" + std::to_string(++gCount) + "-" + name);
    // Process ids are reused, so a folder left by a process that ended abnormally may already have
    // this name.
    std::filesystem::remove_all(base);
    std::filesystem::create_directories(base);
    gMade.paths.push_back(base);
    return base.string();
}

}  // namespace fixture
