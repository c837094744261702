// SPDX-License-Identifier: GPL-3.0-or-later
#include "options.h"
#include "usage.h"

#include <algorithm>
#include <filesystem>
#include <string_view>
#include <type_traits>

namespace {

// `text` broken into lines of at most `width` characters at its spaces, every line after
// the first indented by `indent`.
std::string Wrap(std::string_view text, size_t indent, size_t width) {
    std::string out;
    size_t column = indent;
    while (!text.empty()) {
        const size_t length = std::min(text.find(' '), text.size());
        if (column > indent && column + 1 + length > width) {
            out += '\n';
            out.append(indent, ' ');
            column = indent;
        } else if (column > indent) {
            out += ' ';
            ++column;
        }
        out += text.substr(0, length);
        column += length;
        text.remove_prefix(std::min(length + 1, text.size()));
    }
    return out;
}

// The --help text, from the tables the manual is written from as well.
std::string MakeUsage() {
    std::string text =
        "Usage: quibbleton [options]\n"
        "With no options the game starts full-screen, exactly as shipped.\n\n";
    constexpr size_t kTextColumn = 21;
    for (const usage::Option& option : usage::kOptions) {
        std::string line = std::string("  ") + option.name;
        if (*option.value) line += std::string(" ") + option.value;
        line.resize(std::max(line.size() + 1, kTextColumn), ' ');
        for (const char* c = option.text; *c; ++c) {
            line += *c;
            if (*c == '\n') line += std::string(kTextColumn, ' ');
        }
        text += line + "\n";
    }
    constexpr size_t kWidth = 100;
    text += Wrap(usage::kOptionNotes, 0, kWidth) + "\n\nExit status:\n";
    for (const usage::ExitStatus& status : usage::kExitStatuses)
        text += "  " + std::to_string(status.status) + "  " + Wrap(status.text, 5, kWidth) + "\n";
    return text;
}

template <typename T>
bool ParseNumber(const std::string& text, T& value, T low, T high) {
    T parsed{};
    if (!WholeNumber(text, parsed) || parsed < low || parsed > high) return false;
    value = parsed;
    return true;
}

bool IsPort(const std::string& text, uint16_t& port) { return ParseNumber<uint16_t>(text, port, 0, UINT16_MAX); }

bool ParseJoin(const std::string& text, std::string& address, uint16_t& port) {
    const size_t colon = text.rfind(':');
    address = text.substr(0, colon);
    if (colon != std::string::npos && (!IsPort(text.substr(colon + 1), port) || port == 0)) return false;
    return !address.empty();
}

bool ParseFrameFile(const std::string& text, FrameFile& out) {
    const size_t colon = text.find(':');
    if (colon == std::string::npos || colon + 1 == text.size()) return false;
    out.path = text.substr(colon + 1);
    return ParseNumber<int64_t>(text.substr(0, colon), out.frame, 1, INT64_MAX);
}

}  // namespace

const std::string& UsageText() {
    static const std::string text = MakeUsage();
    return text;
}

bool PathFromStartFolder(const std::string& path, std::string& absolute, std::string& problem) {
    if (path.empty()) return problem = "an empty file name", false;
    std::error_code failed;
    const std::filesystem::path full = std::filesystem::absolute(path, failed);
    if (failed)
        return problem = path + " cannot be found from the folder the game was started in (" + failed.message() + ")",
               false;
    absolute = full.lexically_normal().string();
    return true;
}

bool ParseOptions(int argc, char** argv, Options& options, bool& help, std::string& error) {
    help = false;
    for (int i = 1; i < argc; ++i) {
        const std::string name = argv[i];
        auto value = [&](std::string& out) {
            if (i + 1 >= argc) {
                error = name + " needs a value";
                return false;
            }
            out = argv[++i];
            return true;
        };
        std::string text;
        // The option's value as a path taken from the start folder.
        auto path = [&](std::string& out) {
            std::string problem;
            if (!value(text)) return false;
            if (PathFromStartFolder(text, out, problem)) return true;
            error = name + ": " + problem;
            return false;
        };
        // The option's value as a number from `low` to `high`; `range` says which for the
        // message ("--frames takes ...").
        auto number = [&](auto& out, int64_t low, uint64_t high, const char* range) {
            using T = std::remove_reference_t<decltype(out)>;
            if (!value(text)) return false;
            if (ParseNumber<T>(text, out, T(low), T(high))) return true;
            error = name + " takes " + range;
            return false;
        };
        if (!usage::FindOption(name)) {
            error = "unknown option " + name;
            return false;
        }
        if (name == "--help" || name == "-h") {
            help = true;
        } else if (name == "--version") {
            options.version = true;
        } else if (name == "--window") {
            options.window = true;
        } else if (name == "--nosound") {
            options.noSound = true;
        } else if (name == "--headless") {
            options.headless = true;
        } else if (name == "--seed") {
            uint32_t seed = 0;
            if (!number(seed, 0, UINT32_MAX, "a number from 0 to 4294967295")) return false;
            options.seed = seed;
        } else if (name == "--warp") {
            if (!number(options.warp, 1, INT16_MAX, "a level from 1 to 32767")) return false;
        } else if (name == "--frames") {
            if (!number(options.frames, 1, INT64_MAX, "a whole number of at least 1")) return false;
        } else if (name == "--hold") {
            if (!number(options.hold, 1, INT64_MAX, "a whole number of at least 1")) return false;
        } else if (name == "--data") {
            if (!path(options.dataDir)) return false;
            std::error_code failure;
            if (!std::filesystem::is_directory(options.dataDir, failure))
                return error = "--data: no folder " + text, false;
            while (options.dataDir.size() > 1 && options.dataDir.back() == '/') options.dataDir.pop_back();
        } else if (name == "--script") {
            if (!path(options.script)) return false;
        } else if (name == "--joysticks") {
            if (!number(options.joysticks, 0, 2, "0, 1 or 2")) return false;
        } else if (name == "--clock-start") {
            if (!number(options.clockStart, INT32_MIN, INT32_MAX, "milliseconds from -2147483648 to 2147483647"))
                return false;
            options.clockStartSet = true;
        } else if (name == "--record") {
            if (!path(options.record)) return false;
        } else if (name == "--replay") {
            if (!path(options.replay)) return false;
        } else if (name == "--dump") {
            if (!path(options.dump)) return false;
        } else if (name == "--sound-log") {
            if (!path(options.soundLog)) return false;
        } else if (name == "--shot" || name == "--dump-at") {
            FrameFile file;
            if (!value(text)) return false;
            if (!ParseFrameFile(text, file)) return error = name + " takes N:FILE with N at least 1", false;
            std::string problem;
            if (!PathFromStartFolder(file.path, file.path, problem)) return error = name + ": " + problem, false;
            (name == "--shot" ? options.shots : options.dumpsAt).push_back(file);
        } else if (name == "--host") {
            options.host = true;
            // The port is optional: a number next is the port, anything else the next option.
            uint16_t port = 0;
            if (i + 1 < argc && IsPort(argv[i + 1], port)) {
                options.hostPort = port;
                ++i;
            }
        } else if (name == "--join") {
            if (!value(text)) return false;
            if (!ParseJoin(text, options.joinAddress, options.joinPort))
                return error = "--join takes HOST or HOST:PORT with PORT from 1 to 65535", false;
        } else {
            error = "option " + name + " is listed but not parsed";
            return false;
        }
    }
    const bool joining = !options.joinAddress.empty();
    if (options.host && joining) return error = "--host and --join exclude each other", false;
    // A joining machine plays the host's game: its seed, first level and clock are the host's.
    if (joining && (options.seed || options.warp != 1 || options.clockStartSet || options.frames >= 0 ||
                    options.hold >= 0 || !options.record.empty() || !options.replay.empty()))
        return error =
                   "--join plays the hosting machine's game: it excludes --seed, --warp, --clock-start, --frames, "
                   "--hold, --record and --replay",
               false;
    if (options.host && !options.replay.empty()) return error = "--host and --replay exclude each other", false;
    if (options.headless && options.window) return error = "--window and --headless exclude each other", false;
    if (!options.headless &&
        (!options.script.empty() || options.joysticks != 0 || !options.soundLog.empty() || options.clockStartSet))
        return error = "--script, --joysticks, --clock-start and --sound-log need --headless", false;
    if (!options.replay.empty() &&
        (!options.record.empty() || !options.script.empty() || options.joysticks != 0 || options.clockStartSet ||
         options.seed || options.warp != 1 || options.frames >= 0 || options.hold >= 0))
        return error =
                   "--replay takes its seed, level, input and end from the recording: it excludes --record, "
                   "--script, --joysticks, --clock-start, --seed, --warp, --frames and --hold",
               false;
    return true;
}
