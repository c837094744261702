// SPDX-License-Identifier: GPL-3.0-or-later
#include "assets.h"

#include <array>
#include <filesystem>
#include <fstream>
#include <functional>
#include <optional>

#include "donut.h"
#include "effects.h"
#include "hitbox.h"
#include "palette.h"
#include "parallel.h"
#include "rock.h"
#include "ship.h"
#include "sound.h"
#include "text.h"
#include "title.h"

namespace assetgen {

namespace {

// Opening in binary mode keeps newline bytes in sound data from being translated on platforms that
// do so. If the open fails, the stream is already in a failed state, so the write does nothing and
// the one test at the end reports both cases.
bool WriteFile(const std::filesystem::path& path, const std::string& bytes) {
    std::ofstream file(path, std::ios::binary | std::ios::trunc);
    return bool(file.write(bytes.data(), std::streamsize(bytes.size())));
}

// The result refers into `pictures`, so it holds only while that vector is left unchanged. The
// name must match the one given in DrawAllPictures exactly, including case; an unknown name yields
// an empty image.
const picfile::Indexed& Find(const std::vector<Picture>& pictures, const std::string& file) {
    for (const Picture& p : pictures)
        if (p.file == file) return p.image;
    // Static, so that the returned reference outlives the call.
    static const picfile::Indexed none;
    return none;
}

}  // namespace

bool DrawAllPictures(std::vector<Picture>& pictures, std::string& error) {
    // Every frame is a task of its own, so that the frames spread over all cores; the
    // sheets are put together once all are drawn.
    std::vector<std::function<void()>> tasks;
    std::array<std::vector<picfile::Indexed>, 2> ships;
    for (int player = 1; player <= 2; ++player) {
        auto& cells = ships[size_t(player - 1)];
        // Sized before any task is queued: the tasks keep references to these vectors and write to
        // them from several threads. Each task has a slot of its own, so no lock is needed, but
        // nothing may resize them until RunAll is done.
        cells.resize(kShipHeadings);
        for (int h = 0; h < kShipHeadings; ++h)
            tasks.push_back([&cells, player, h] { cells[size_t(h)] = DrawShipCell(player, h); });
    }
    std::vector<picfile::Indexed> blast(kExplosionFrames);
    for (int f = 0; f < kExplosionFrames; ++f)
        tasks.push_back([&blast, f] { blast[size_t(f)] = DrawExplosionFrame(f); });
    std::vector<std::array<picfile::Indexed, 3>> donuts(kDonutFrames);
    for (int f = 0; f < kDonutFrames; ++f) tasks.push_back([&donuts, f] { donuts[size_t(f)] = DrawDonutFrame(f); });
    // One model per style, built here in the order of RockStyles() and shared by all the frame
    // tasks of that style, so that models[r] belongs to rocks[r].
    std::vector<RockModel> models(RockStyles().begin(), RockStyles().end());
    std::array<std::vector<picfile::Indexed>, 4> rocks;
    for (size_t r = 0; r < rocks.size(); ++r) {
        rocks[r].resize(size_t(RockStyles()[r].frames));
        for (int f = 0; f < RockStyles()[r].frames; ++f)
            tasks.push_back([&rocks, &models, r, f] { rocks[r][size_t(f)] = models[r].DrawFrame(f); });
    }
    std::optional<picfile::Indexed> title;
    tasks.push_back([&title] { title = DrawTitle(); });
    // The tasks refer to locals of this function, and everything below reads what they stored.
    RunAll(tasks);
    // Tested before `pictures` is cleared, so a failure leaves the caller's list as it was.
    if (!title) {
        error = std::string("cannot draw the title: the font ") + kBoldFont + " cannot be read";
        return false;
    }

    pictures.clear();
    pictures.push_back({"graphics/ship1.gif", AssembleSheet(ShipLayout(), ships[0])});
    pictures.push_back({"graphics/ship2.gif", AssembleSheet(ShipLayout(), ships[1])});
    pictures.push_back({"graphics/bullet.gif", DrawBullet()});
    pictures.push_back({"graphics/explode.gif", AssembleSheet(ExplosionLayout(), blast)});
    const char* donutFiles[3] = {"graphics/Donut.gif", "graphics/Donut1.gif", "graphics/Donut2.gif"};
    // The frames were stored by frame, then size, while a sheet needs one size over all frames:
    // donuts[5][1] becomes frames[5] of Donut1.gif. Each image is moved out just once.
    for (size_t size = 0; size < 3; ++size) {
        std::vector<picfile::Indexed> frames;
        for (auto& frame : donuts) frames.push_back(std::move(frame[size]));
        pictures.push_back({donutFiles[size], AssembleSheet(DonutLayout(kDonutSizes[size]), frames)});
    }
    for (size_t r = 0; r < rocks.size(); ++r)
        pictures.push_back({RockStyles()[r].file, AssembleSheet(RockLayout(RockStyles()[r]), rocks[r])});
    pictures.push_back({"graphics/title2.gif", std::move(*title)});
    return true;
}

bool WriteAllAssets(const std::string& folder, std::string& error) {
    const std::filesystem::path root(folder);
    std::error_code ec;
    // The error code is not examined here; a folder that could not be made shows up as a failed
    // write below.
    std::filesystem::create_directories(root / "graphics", ec);
    std::filesystem::create_directories(root / "sound", ec);
    std::vector<Picture> pictures;
    // Drawing is finished before the first file is written, so a drawing failure leaves the old
    // files untouched. A later write failure leaves those already written in place.
    if (!DrawAllPictures(pictures, error)) return false;
    const auto fail = [&](const std::filesystem::path& path) {
        error = "cannot write " + path.string();
        return false;
    };
    for (const Picture& p : pictures)
        if (!picfile::WriteGif((root / p.file).string(), p.image, GamePalette(), kKeyIndex)) return fail(root / p.file);
    // The game takes its display palette from this file's colour table.
    const auto bmp = root / "graphics/Ship1.bmp";
    if (!picfile::WriteBmp8(bmp.string(), Find(pictures, "graphics/ship1.gif"), GamePalette())) return fail(bmp);
    for (const Sound& s : SynthesiseAllSounds())
        if (!WriteFile(root / s.file, WavBytes(s.samples))) return fail(root / s.file);
    const auto boxes = root / "Donuts.bin";
    // The boxes are derived from the Donut.gif sheet drawn in this same run, which keeps them in
    // step with the art.
    if (!WriteFile(boxes, DonutsBinText(Find(pictures, "graphics/Donut.gif")))) return fail(boxes);
    return true;
}

}  // namespace assetgen
