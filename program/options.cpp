// SPDX-License-Identifier: GPL-3.0-or-later
#include "options.h"
#include "usage.h"

#include <algorithm>
#include <cstring>
#include <filesystem>
#include <string_view>
#include <type_traits>
#include <variant>
#include <vector>

namespace {

// `text` broken into lines of at most `width` characters at its spaces, every line after
// the first indented by `indent`.
std::string Wrap(std::string_view text, size_t indent, size_t width) {
    std::string out;
    // The first line is taken to start at `indent` already, because the caller has written that
    // much of it; only the lines after it are indented here.
    size_t column = indent;
    while (!text.empty()) {
        // find gives npos when no space is left, and min turns that into the length of the last
        // word.
        const size_t length = std::min(text.find(' '), text.size());
        // The first test lets a word longer than the whole line stand on a line by itself instead
        // of leaving an empty line before it. The 1 is the joining space: at column 70 with width
        // 79, a word of 8 still fits (70 + 1 + 8 = 79) and one of 9 moves down.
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
        // Drops the word and the space after it. The last word has no such space, and
        // remove_prefix must not be asked for more than the text holds.
        text.remove_prefix(std::min(length + 1, text.size()));
    }
    return out;
}

constexpr size_t kHelpWidth = 79;  // so that no line wraps on an 80-column terminal
constexpr size_t kTextColumn = 22;

// Lines of `text` (separated by '\n'), each indented by `indent`.
std::string Indented(std::string_view text, size_t indent) {
    std::string out;
    while (!text.empty()) {
        // The last line needs no '\n' of its own and still gets one in the output. An empty text
        // gives an empty string, so an option without a block adds no line.
        const size_t end = std::min(text.find('\n'), text.size());
        out += std::string(indent, ' ') + std::string(text.substr(0, end)) + "\n";
        text.remove_prefix(std::min(end + 1, text.size()));
    }
    return out;
}

// A table's rows, each column as wide as its widest cell, indented by two.
std::string Columns(const std::vector<std::vector<std::string>>& rows) {
    // The first row, normally the header, sets the number of columns: there must be at least one
    // row, and no row may have more cells than the first.
    std::vector<size_t> widths(rows.front().size());
    for (const auto& row : rows)
        for (size_t c = 0; c < row.size(); ++c) widths[c] = std::max(widths[c], row[c].size());
    std::string out;
    for (const auto& row : rows) {
        std::string line = "  ";
        // Every cell but the last is padded to its column's width plus two blanks; with a widest
        // cell of 6, a cell of 4 gets 2 + 2 blanks. The last goes on unpadded, so padding never
        // ends a line.
        for (size_t c = 0; c + 1 < row.size(); ++c) line += row[c] + std::string(widths[c] - row[c].size() + 2, ' ');
        out += line + row.back() + "\n";
    }
    return out;
}

// The --help text, from the tables the manual is written from as well.
std::string MakeUsage() {
    std::string text =
        "Usage: quibbleton [options]\n"
        "With no options the game starts full-screen, exactly as shipped.\n\nOptions:\n";
    for (const usage::Option& option : usage::kOptions) {
        std::string line = std::string("  ") + option.name;
        if (*option.value) line += std::string(" ") + option.value;
        // Pads to the text column but keeps at least one blank after a long name: 10 characters
        // become 22, and 25 become 26.
        line.resize(std::max(line.size() + 1, kTextColumn), ' ');
        text += line + Wrap(usage::OptionText(option), kTextColumn, kHelpWidth) + "\n" +
                Indented(option.block, kTextColumn + 2);
    }
    text += "\n" + Wrap(usage::kOptionNotes, 0, kHelpWidth) + "\n\nControls:\n";
    std::vector<std::vector<std::string>> controls = {{"Action", "Player 1", "Player 2", "Joystick"}};
    for (const usage::Control& c : usage::kControls)
        controls.push_back({c.action, usage::ControlKeys(c, 0), usage::ControlKeys(c, 1), c.joystick});
    text += Columns(controls) + "Each player's joystick is their own. The keys of the game itself:\n";
    size_t keyColumn = 0;
    // The 4 is two blanks before the key and two after the longest one.
    for (const usage::Key& key : usage::kGameKeys) keyColumn = std::max(keyColumn, std::strlen(key.key) + 4);
    for (const usage::Key& key : usage::kGameKeys) {
        std::string line = std::string("  ") + key.key;
        line.resize(keyColumn, ' ');
        text += line + Wrap(usage::KeyText(key), keyColumn, kHelpWidth) + "\n";
    }
    text += "\nExit status:\n";
    // The indent of 5 is a one-digit status with two blanks on each side.
    for (const usage::ExitStatus& status : usage::kExitStatuses)
        text += "  " + std::to_string(status.status) + "  " + Wrap(status.text, 5, kHelpWidth) + "\n";
    return text;
}

// Whether the command line gave the option a value of its own.
bool Given(const usage::Option& option, const Options& options) {
    static const Options kDefaults;
    // An option with a marks member is known by that flag, so it counts as given even when its
    // value equals the default. One without it is recognised only by a field that differs from the
    // default.
    if (option.marks) return options.*option.marks;
    return std::visit(
        [&](auto field) {
            if constexpr (std::is_same_v<decltype(field), std::monostate>)
                return false;
            else
                return options.*field != kDefaults.*field;
        },
        option.field);
}

// The option's field, of the type the table gives it.
template <typename T>
T& FieldOf(const usage::Option& option, Options& options) {
    // std::get throws when the table gives the field another type, so each kind in TakeOption must
    // be paired in the table with a field of the type asked for there.
    return options.*std::get<T Options::*>(option.field);
}

// Whether `text` is a number within the option's range.
bool TakeNumber(const usage::Option& option, std::string_view text, int64_t& number) {
    return WholeNumber(text, number) && number >= option.low && number <= option.high;
}

// A number within the option's range, into its field (whose type holds the range).
void StoreNumber(const usage::Option& option, Options& options, int64_t number) {
    std::visit(
        [&](auto field) {
            if constexpr (!std::is_same_v<decltype(field), std::monostate>) {
                auto& target = options.*field;
                using T = std::remove_reference_t<decltype(target)>;
                // An optional is not an integral type, so it needs a branch of its own; assigning
                // to it also marks it as holding a value. Fields of other types are left as they
                // are.
                if constexpr (std::is_same_v<T, std::optional<uint32_t>>)
                    target = uint32_t(number);
                else if constexpr (std::is_integral_v<T> && !std::is_same_v<T, bool>)
                    target = T(number);
            }
        },
        option.field);
}

// `what` runs straight into the unit, so a caller that passes any text ends it with a blank.
std::string Refusal(const usage::Option& option, const std::string& what) {
    return std::string(option.name) + " takes " + what + option.unit + " " + usage::RangeText(option);
}

bool TakePath(const usage::Option& option, const std::string& text, std::string& path, std::string& error) {
    std::string problem;
    if (PathFromStartFolder(text, path, problem)) return true;
    error = std::string(option.name) + ": " + problem;
    return false;
}

// The folder comes back absolute and without a trailing slash: /a/b/ becomes /a/b, while the root
// stays as /.
bool TakeFolder(const usage::Option& option, const std::string& text, std::string& folder, std::string& error) {
    if (!TakePath(option, text, folder, error)) return false;
    std::error_code failure;
    // With an error code passed in, a folder that cannot be examined counts as missing instead of
    // throwing.
    if (!std::filesystem::is_directory(folder, failure))
        return error = std::string(option.name) + ": no folder " + text, false;
    while (folder.size() > 1 && folder.back() == '/') folder.pop_back();
    return true;
}

bool TakeFrameFile(const usage::Option& option, const std::string& text, std::vector<FrameFile>& files,
                   std::string& error) {
    // The first colon splits the value, so the file name may hold more of them: 120:a:b.png is
    // frame 120 and file a:b.png.
    const size_t colon = text.find(':');
    FrameFile file;
    if (colon == std::string::npos || colon + 1 == text.size() ||
        !TakeNumber(option, std::string_view(text).substr(0, colon), file.frame))
        return error = Refusal(option, "N:FILE, N "), false;
    if (!TakePath(option, text.substr(colon + 1), file.path, error)) return false;
    // Added only once both parts have been accepted. Each use of the option adds another entry,
    // and a repeated frame is kept as well.
    files.push_back(file);
    return true;
}

bool TakeAddress(const usage::Option& option, const std::string& text, Options& options, std::string& error) {
    const size_t colon = text.rfind(':');
    std::string& address = FieldOf<std::string>(option, options);
    // Without a colon the length is npos, so the whole text becomes the host and the port member
    // keeps the value it had. With example:4000 the host is example and the port 4000.
    address = text.substr(0, colon);
    int64_t port = 0;
    if (address.empty() || (colon != std::string::npos && !TakeNumber(option, text.substr(colon + 1), port)))
        return error = Refusal(option, "HOST or HOST:PORT, PORT "), false;
    if (colon != std::string::npos) options.*option.port = uint16_t(port);
    return true;
}

// The option and the word after it (nullptr for none) into the options.
bool TakeOption(const usage::Option& option, const char* value, Options& options, std::string& error) {
    // Set before the value is looked at, so an option whose optional value was left out still
    // counts as given.
    if (option.marks) options.*option.marks = true;
    // ParseOptions refuses a missing required value, so null comes here only for an option that
    // takes no value or may go without one.
    const std::string text = value ? value : "";
    int64_t number = 0;
    switch (option.kind) {
        case usage::Kind::Help:
            return true;
        case usage::Kind::Flag:
            FieldOf<bool>(option, options) = true;
            return true;
        case usage::Kind::Number:
            if (!value) return true;  // an optional value left out
            if (!TakeNumber(option, text, number)) return error = Refusal(option, ""), false;
            StoreNumber(option, options, number);
            return true;
        case usage::Kind::File:
            return TakePath(option, text, FieldOf<std::string>(option, options), error);
        case usage::Kind::Folder:
            return TakeFolder(option, text, FieldOf<std::string>(option, options), error);
        case usage::Kind::FrameFile:
            return TakeFrameFile(option, text, FieldOf<std::vector<FrameFile>>(option, options), error);
        case usage::Kind::Address:
            return TakeAddress(option, text, options, error);
    }
    return false;
}

// Whether a word after an option whose value may be left out is the next option instead.
bool IsOptionLike(std::string_view word) { return usage::FindOption(word) || word.starts_with("--"); }

// What the options say together: each given one that needs the headless host has it, and no
// two given ones exclude each other.
bool CheckCombinations(const Options& options, std::string& error) {
    for (const usage::Option& option : usage::kOptions) {
        if (!Given(option, options)) continue;
        if (option.headless && !options.headless) return error = std::string(option.name) + " needs --headless", false;
        // Starting after the current option tests each pair once, so ExcludeEachOther has to give
        // the same answer whichever option comes first. The pointer step relies on kOptions being
        // an array walked by reference.
        for (const usage::Option* other = &option + 1; other != std::end(usage::kOptions); ++other)
            if (Given(*other, options) && usage::ExcludeEachOther(option, *other))
                return error = std::string(option.name) + " and " + other->name + " exclude each other", false;
    }
    return true;
}

}  // namespace

const std::string& UsageText() {
    // Built on the first call and then kept, so the returned reference stays valid for later
    // callers.
    static const std::string text = MakeUsage();
    return text;
}

bool PathFromStartFolder(const std::string& path, std::string& absolute, std::string& problem) {
    if (path.empty()) return problem = "an empty file name", false;
    std::error_code failed;
    // Relative paths are resolved against the current folder at this moment, so this must run
    // before anything changes it.
    const std::filesystem::path full = std::filesystem::absolute(path, failed);
    if (failed)
        return problem = path + " cannot be found from the folder the game was started in (" + failed.message() + ")",
               false;
    // Works on the text alone: /a/b/../c becomes /a/c without a look at the disk, so an output
    // file need not exist yet.
    absolute = full.lexically_normal().string();
    return true;
}

bool ParseOptions(int argc, char** argv, Options& options, bool& help, std::string& error) {
    help = false;
    for (int i = 1; i < argc; ++i) {
        const usage::Option* option = usage::FindOption(argv[i]);
        if (!option) return error = std::string("unknown option ") + argv[i], false;
        const char* value = nullptr;
        // A required value takes the next word whatever it looks like. An optional one leaves a
        // word that looks like an option for the next round. Stepping i here keeps the value from
        // being read as an option itself.
        if (*option->value && i + 1 < argc && !(option->optionalValue && IsOptionLike(argv[i + 1]))) value = argv[++i];
        if (*option->value && !option->optionalValue && !value)
            return error = std::string(option->name) + " needs a value", false;
        // Asking for help does not end the loop: the words after it are still checked and can
        // still be refused.
        if (option->kind == usage::Kind::Help) help = true;
        if (!TakeOption(*option, value, options, error)) return false;
    }
    // Checked after the whole line has been read, so the order in which the options were given
    // does not matter.
    return CheckCombinations(options, error);
}
