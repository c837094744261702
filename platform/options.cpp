/*
 * Turns the command line into an Options value. ParseOptions walks the arguments once from left to
 * right, storing values as it meets them, and checks which options may go together only after the
 * last one. Numbers go through ParseNumber, and output and script paths are made absolute at once,
 * while the current folder is still the one the game was started in. The first problem ends the
 * parse with false and a message in error, leaving options partly filled.
 */
#include "options.h"

#include <charconv>
#include <filesystem>
#include <type_traits>

namespace {

// The limits and defaults quoted here are plain text; the limits are repeated as numbers and
// messages in ParseOptions, so a change to one has to be made in both.
const char kUsage[] =
    "Usage: quibbleton [options]\n"
    "With no options the game starts full-screen, exactly as shipped.\n"
    "\n"
    "  --help             show this text and exit\n"
    "  --window           play in a 640 x 480 window (scaled by a whole factor) instead of full-screen\n"
    "  --nosound          play without a sound device (silently), where the game would say it has none\n"
    "  --headless         run without display, sound or input devices, on a virtual clock (for tests)\n"
    "  --seed N           seed the random source with N (0 to 4294967295) instead of the system timer\n"
    "  --warp N           every new game starts on level N (1 to 32767) instead of level 1\n"
    "  --frames N         end as Tab would after the frame loop has flipped N frames\n"
    "  --hold N           stop the frames after the N-th flip; the window keeps that frame until Tab\n"
    "  --data DIR         read the pictures, sounds and Donuts.bin from DIR instead of the game's folder\n"
    "  --script FILE      (headless) scripted input, one event a line:\n"
    "                       <ms> key <name> down|up     <ms> joy <0|1> <x> <y> <b0> <b1>\n"
    "                       <ms> close                  <ms> lose surface|exclusive\n"
    "                       <ms> fail <code>            <ms> shot FILE (a PNG of the screen then)\n"
    "                       # starts a comment\n"
    "  --joysticks N      (headless) attach N joysticks, 0 to 2 (default 0)\n"
    "  --clock-start MS   (headless) the tick count starts at MS (-2147483648 to 2147483647, default 0);\n"
    "                     script times still count from the start of the run\n"
    "  --dump FILE        at the end, write the game's state as JSON to FILE\n"
    "  --dump-at N:FILE   write the same state right after the frame loop's N-th flip (may repeat)\n"
    "  --shot N:FILE      write a 640 x 480 PNG of the screen right after the N-th flip (may repeat)\n"
    "  --sound-log FILE   (headless) write one line per sound played: <ms> <buffer> <pan>\n"
    "  --host [PORT]      host a two-machine game on PORT (default 7410; 0: any free port), as player 1\n"
    "  --join HOST[:PORT] join the game hosted at HOST (default port 7410), as player 2\n"
    "Every FILE is taken from the folder the game was started in; no output may replace one of\n"
    "the game's own files. A run whose outputs could not all be written ends with status 1.\n";

// Paths on the command line are taken from the folder the game was started in (the start-up
// later moves into the game's folder).
std::string FromStartFolder(const std::string& path) {
    // Works on the text of the path: "out/../a.png" becomes a.png in the current folder. The file
    // need not exist yet, and symbolic links are not resolved.
    return std::filesystem::absolute(path).lexically_normal().string();
}

// Reads the whole text as one decimal number within low and high, both inclusive. On failure value
// keeps what it held, which lets callers pass a field that already has its default.
template <typename T>
bool ParseNumber(const std::string& text, T& value, T low, T high) {
    T parsed{};
    const auto [end, error] = std::from_chars(text.data(), text.data() + text.size(), parsed);
    // The end check refuses trailing characters: "12x" parses as 12 but stops one short.
    // from_chars itself refuses empty text, leading spaces, a plus sign and numbers too large for
    // T.
    if (error != std::errc() || end != text.data() + text.size() || parsed < low || parsed > high) return false;
    value = parsed;
    return true;
}

// Port 0 passes here because --host accepts it; ParseJoin rules it out itself.
bool IsPort(const std::string& text, uint16_t& port) { return ParseNumber<uint16_t>(text, port, 0, UINT16_MAX); }

// Splits at the last colon: "box:7500" gives address "box" and port 7500. With no colon, substr
// takes the whole text and port keeps the caller's value. The address is written even when the
// result is false.
bool ParseJoin(const std::string& text, std::string& address, uint16_t& port) {
    const size_t colon = text.rfind(':');
    address = text.substr(0, colon);
    if (colon != std::string::npos && (!IsPort(text.substr(colon + 1), port) || port == 0)) return false;
    return !address.empty();
}

// Splits at the first colon, so the path may hold colons of its own: "10:a.png" is frame 10 and
// a.png. The path is set before the frame number is checked, so out is only usable after true.
bool ParseFrameFile(const std::string& text, FrameFile& out) {
    const size_t colon = text.find(':');
    if (colon == std::string::npos || colon + 1 == text.size()) return false;
    out.path = FromStartFolder(text.substr(colon + 1));
    return ParseNumber<int64_t>(text.substr(0, colon), out.frame, 1, INT64_MAX);
}

}  // namespace

const char* UsageText() { return kUsage; }

bool ParseOptions(int argc, char** argv, Options& options, bool& help, std::string& error) {
    help = false;
    for (int i = 1; i < argc; ++i) {
        const std::string name = argv[i];
        // Takes the next argument whatever it looks like, even one that starts with dashes.
        // Advancing i here keeps the main loop from reading the value as an option.
        auto value = [&](std::string& out) {
            if (i + 1 >= argc) {
                error = name + " needs a value";
                return false;
            }
            out = argv[++i];
            return true;
        };
        std::string text;
        // The option's value as a number from `low` to `high`; `range` says which for the
        // message ("--frames takes ...").
        auto number = [&](auto& out, int64_t low, uint64_t high, const char* range) {
            using T = std::remove_reference_t<decltype(out)>;
            // A missing value has already set its own message, so the range message must not
            // replace it.
            if (!value(text)) return false;
            // T is the type of the destination, so both limits must fit that type or the casts
            // would change them.
            if (ParseNumber<T>(text, out, T(low), T(high))) return true;
            error = name + " takes " + range;
            return false;
        };
        if (name == "--help" || name == "-h") {
            // Parsing goes on after this, so a bad option later in the line still makes the call
            // fail.
            help = true;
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
            if (!value(text)) return false;
            std::error_code failure;
            // The error_code overload reports an unreadable path as false instead of throwing. The
            // comma expression stores the message and then returns false.
            if (!std::filesystem::is_directory(text, failure)) return error = "--data: no folder " + text, false;
            // Normalising keeps a trailing slash, so "data/" still ends in one; the loop below
            // strips it but leaves a lone "/" for the root.
            options.dataDir = std::filesystem::absolute(text).lexically_normal().string();
            while (options.dataDir.size() > 1 && options.dataDir.back() == '/') options.dataDir.pop_back();
        } else if (name == "--script") {
            if (!value(text)) return false;
            options.script = FromStartFolder(text);
        } else if (name == "--joysticks") {
            if (!number(options.joysticks, 0, 2, "0, 1 or 2")) return false;
        } else if (name == "--clock-start") {
            if (!number(options.clockStart, INT32_MIN, INT32_MAX, "milliseconds from -2147483648 to 2147483647"))
                return false;
            // The flag records that the option was given, which the value cannot show when it is
            // 0, the default.
            options.clockStartSet = true;
        } else if (name == "--dump") {
            if (!value(text)) return false;
            options.dump = FromStartFolder(text);
        } else if (name == "--sound-log") {
            if (!value(text)) return false;
            options.soundLog = FromStartFolder(text);
        } else if (name == "--shot" || name == "--dump-at") {
            FrameFile file;
            if (!value(text)) return false;
            if (!ParseFrameFile(text, file)) return error = name + " takes N:FILE with N at least 1", false;
            (name == "--shot" ? options.shots : options.dumpsAt).push_back(file);
        } else if (name == "--host") {
            options.host = true;
            // The port is optional: a number next is the port, anything else the next option.
            uint16_t port = 0;
            // A number outside the port range is not consumed: after "--host 70000" the next pass
            // meets 70000 and reports an unknown option.
            if (i + 1 < argc && IsPort(argv[i + 1], port)) {
                options.hostPort = port;
                ++i;
            }
        } else if (name == "--join") {
            if (!value(text)) return false;
            if (!ParseJoin(text, options.joinAddress, options.joinPort))
                return error = "--join takes HOST or HOST:PORT with PORT from 1 to 65535", false;
        } else {
            error = "unknown option " + name;
            return false;
        }
    }
    // ParseJoin refuses an empty address, so a non-empty one means --join was given. Checking
    // combinations after the loop makes the order of options irrelevant: "--script a.txt
    // --headless" is accepted.
    const bool joining = !options.joinAddress.empty();
    if (options.host && joining) return error = "--host and --join exclude each other", false;
    // A joining machine plays the host's game: its seed, first level and clock are the host's.
    if (joining && (options.seed || options.warp != 1 || options.clockStartSet))
        return error = "--seed, --warp and --clock-start are the hosting machine's, not --join's", false;
    if (options.headless && options.window) return error = "--window and --headless exclude each other", false;
    // Values are compared with their defaults, so "--joysticks 0" passes without --headless, while
    // "--clock-start 0" is refused because its flag is tested.
    if (!options.headless &&
        (!options.script.empty() || options.joysticks != 0 || !options.soundLog.empty() || options.clockStartSet))
        return error = "--script, --joysticks, --clock-start and --sound-log need --headless", false;
    return true;
}
