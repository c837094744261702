// SPDX-License-Identifier: GPL-3.0-or-later
// docgen man FILE        writes the manual page quibbleton(6)
// docgen metainfo FILE   writes the AppStream metadata
// Both come from the tables --help prints (program/usage.h), so they say what the game does.
#include <fstream>
#include <iostream>
#include <string>
#include <string_view>
#include <vector>

#include "usage.h"

namespace {

// Roff text: backslashes escaped, no line starting with a control character, and the
// hyphens of a word that starts with one ("--frames", "-2147483648") minus signs, so that
// it can be typed as shown.
std::string Roff(std::string_view text) {
    std::string out;
    // Callers put the result at the start of a line or table cell, so the scan begins as if a line
    // had just started, and the space in `before` lets a hyphen in first place count as the start
    // of a word.
    bool lineStart = true, minusWord = false;
    char before = ' ';
    for (const char c : text) {
        // In roff `\&` prints nothing but takes first place on the line, so ".bin" goes out as
        // `\&.bin` and is read as text, not as a request.
        if (lineStart && (c == '.' || c == '\'')) out += "\\&";
        // The flag is raised before the hyphen is written, so the first hyphen is escaped too, and
        // it holds until a space or newline: in "--no-sound" all three become `\-`, while the one
        // in "two-player" stays plain.
        if (c == '-' && (before == ' ' || before == '(' || before == '\n')) minusWord = true;
        if (c == ' ' || c == '\n') minusWord = false;
        if (c == '\\')
            out += "\\e";
        else if (c == '-' && minusWord)
            out += "\\-";
        else
            out += c;
        lineStart = c == '\n';
        before = c;
    }
    return out;
}

// An option's name or value: all its hyphens are minus signs, and it is never broken.
std::string RoffLiteral(std::string_view text) {
    // At the start of a word, `\%` tells roff not to hyphenate it.
    std::string out = "\\%";
    // "--frames" becomes `\%\-\-frames`. Each other character passes through Roff alone and so
    // counts as the start of a line: a full stop inside a name gains a `\&`, which prints nothing.
    for (const char c : text) out += c == '-' ? std::string("\\-") : Roff(std::string(1, c));
    return out;
}

// Lines laid out as they are, in a fixed-width font.
std::string RoffBlock(std::string_view text) {
    if (text.empty()) return "";
    // `.IP` without a tag keeps the indentation of the `.TP` before it, so the block stands under
    // the option it belongs to.
    return ".IP\n.EX\n" + Roff(text) + "\n.EE\n";
}

// The options that may not go with `option`, as a sentence of the manual.
std::string RoffExclusions(const usage::Option& option) {
    std::vector<std::string> names;
    for (const usage::Option& other : usage::kOptions)
        if (usage::ExcludeEachOther(option, other)) names.push_back("\\fB" + RoffLiteral(other.name) + "\\fR");
    if (names.empty()) return "";
    std::string sentence = "Not with ";
    // The test for the first name comes before the test for the last, because a single name is
    // both and takes no joiner. Two names give "A or B", three give "A, B or C".
    for (size_t i = 0; i < names.size(); ++i)
        sentence += (i == 0 ? "" : i + 1 == names.size() ? " or " : ", ") + names[i];
    return ".IP\n" + sentence + ".\n";
}

// Builds the page as one string. Each piece ends with a newline, because a roff request is only
// recognised at the start of a line; keep to that when adding sections.
std::string ManualPage() {
    // The opening `'\" t` asks man to run the tbl preprocessor, which the table under CONTROLS
    // needs. It works only as the very first line of the page.
    std::string page = "'\\\" t\n.TH QUIBBLETON 6 \"" QUIB_RELEASE_DATE "\" \"Quibbleton! 2 " QUIB_VERSION
                       "\" \"Games\"\n"
                       // Ragged right and no hyphenation (HY is what the man macros restore it to after an
                       // example): the options and numbers are read as typed.
                       ".ad l\n.nr HY 0\n.nh\n";
    page += ".SH NAME\nquibbleton \\- " + Roff(usage::kSummary) + "\n";
    page += ".SH SYNOPSIS\n.B quibbleton\n[\\fIoptions\\fR]\n";
    page += ".SH DESCRIPTION\n";
    for (const char* paragraph : usage::kDescription) page += ".PP\n" + Roff(paragraph) + "\n";
    // The line `l l l l.` declares four left-aligned columns, so each row below supplies four
    // cells separated by tabs. Roff leaves tabs and newlines alone, so a table text holding one
    // would split its row.
    page += ".SH CONTROLS\n.TS\nl l l l.\n\\fBAction\\fR\t\\fBPlayer 1\\fR\t\\fBPlayer 2\\fR\t\\fBJoystick\\fR\n";
    for (const usage::Control& c : usage::kControls)
        page += Roff(c.action) + "\t" + Roff(usage::ControlKeys(c, 0)) + "\t" + Roff(usage::ControlKeys(c, 1)) + "\t" +
                Roff(c.joystick) + "\n";
    page += ".TE\n.PP\nEach player's joystick is their own. The keys of the game itself:\n";
    // `.TP` takes the next line as the tag and what follows as its indented body, hence exactly
    // one newline between key and text.
    for (const usage::Key& key : usage::kGameKeys)
        page += ".TP\n.B " + Roff(key.key) + "\n" + Roff(usage::KeyText(key)) + "\n";
    page += ".SH OPTIONS\n";
    for (const usage::Option& option : usage::kOptions) {
        page += ".TP\n.B " + RoffLiteral(option.name);
        if (*option.value) page += std::string(" \\fI") + RoffLiteral(option.value) + "\\fR";
        // The block and the exclusions may each be empty and then add nothing; otherwise they open
        // with their own `.IP`, so they must follow the option's text.
        page += '\n' + Roff(usage::OptionText(option)) + "\n" + RoffBlock(option.block) + RoffExclusions(option);
    }
    page += ".PP\n" + Roff(usage::kOptionNotes) + "\n";
    page += ".SH EXIT STATUS\n";
    for (const usage::ExitStatus& status : usage::kExitStatuses)
        page += ".TP\n.B " + std::to_string(status.status) + "\n" + Roff(status.text) + "\n";
    // This text does not go through Roff: its font changes and minus signs are already roff
    // escapes, and escaping the backslashes again would print them.
    page +=
        ".SH FILES\n"
        ".TP\n.I /usr/lib/games/quibbleton/\n"
        "The game's folder (\\fIP\\fR/lib/games/quibbleton/ for an install under the prefix \\fIP\\fR): "
        "its real executable, and beside it the folders \\fIgraphics\\fR and \\fIsound\\fR, "
        "\\fIDonuts.bin\\fR (the donuts' hit boxes) and the font \\fILiberationSans\\-Bold.ttf\\fR. "
        "The game finds them beside its executable wherever it is started from; \\fB\\-\\-data\\fR "
        "takes the pictures, sounds and hit boxes from another folder.\n"
        ".TP\n.I /usr/games/quibbleton\n"
        "A link to the executable.\n";
    return page;
}

// Escapes what matters in element text, one input character at a time, so the ampersand of an
// entity just written is not escaped again: "a<b" gives "a&lt;b". Quotes pass unchanged, so the
// result is not meant for attribute values.
std::string Xml(std::string_view text) {
    std::string out;
    for (const char c : text) {
        if (c == '&')
            out += "&amp;";
        else if (c == '<')
            out += "&lt;";
        else if (c == '>')
            out += "&gt;";
        else
            out += c;
    }
    return out;
}

std::string Metainfo() {
    // The QUIB_ macros are joined to the literals at compile time and bypass Xml, so their values
    // must already be valid XML; an ampersand in an address would have to be defined as an entity.
    std::string xml =
        "<?xml version=\"1.0\" encoding=\"UTF-8\"?>\n"
        "<component type=\"desktop-application\">\n"
        "  <id>" QUIB_APP_ID
        "</id>\n"
        "  <metadata_license>CC0-1.0</metadata_license>\n"
        "  <project_license>GPL-3.0-or-later</project_license>\n"
        "  <name>Quibbleton! 2</name>\n"
        "  <url type=\"homepage\">" QUIB_HOMEPAGE "</url>\n";
    xml += "  <summary>" + Xml(usage::kSummary) + "</summary>\n  <description>\n";
    for (const char* paragraph : usage::kDescription) xml += "    <p>" + Xml(paragraph) + "</p>\n";
    xml += "    <p>The controls (each player's joystick is their own):</p>\n    <ul>\n";
    // The whole item is put together first and escaped once, so the names of keys are covered too.
    // Starting from a std::string makes each `+` a concatenation rather than pointer arithmetic.
    for (const usage::Control& c : usage::kControls)
        xml += "      <li>" +
               Xml(std::string(c.action) + ": " + usage::ControlKeys(c, 0) + " for player 1, " +
                   usage::ControlKeys(c, 1) + " for player 2; joystick: " + c.joystick) +
               "</li>\n";
    for (const usage::Key& key : usage::kGameKeys)
        xml += "      <li>" + Xml(std::string(key.key) + " " + usage::KeyText(key)) + "</li>\n";
    xml += "    </ul>\n  </description>\n";
    xml += "  <launchable type=\"desktop-id\">" QUIB_APP_ID
           ".desktop</launchable>\n"
           "  <categories>\n    <category>Game</category>\n    <category>ArcadeGame</category>\n  </categories>\n"
           "  <provides>\n    <binary>quibbleton</binary>\n  </provides>\n"
           "  <supports>\n    <control>keyboard</control>\n    <control>gamepad</control>\n  </supports>\n"
           "  <screenshots>\n    <screenshot type=\"default\">\n"
           "      <caption>Two ships shooting donuts and asteroids</caption>\n"
           "      <image>" QUIB_SCREENSHOT_URL
           "</image>\n"
           "    </screenshot>\n  </screenshots>\n"
           "  <content_rating type=\"oars-1.1\"/>\n"
           "  <releases>\n    <release version=\"" QUIB_VERSION "\" date=\"" QUIB_RELEASE_DATE
           "\"/>\n  </releases>\n"
           "</component>\n";
    return xml;
}

}  // namespace

int main(int argc, char** argv) {
    // With the wrong number of arguments the kind is empty and falls into the usage message, so
    // argv[1] and argv[2] are read only when both exist.
    const std::string kind = argc == 3 ? argv[1] : "";
    if (kind != "man" && kind != "metainfo") {
        std::cerr << "usage: docgen man FILE | docgen metainfo FILE\n";
        return 2;
    }
    std::ofstream out(argv[2], std::ios::binary);
    out << (kind == "man" ? ManualPage() : Metainfo());
    // Closing before the test flushes the buffer, so a write that fails only then, as on a full
    // disk, still leads to exit status 1.
    out.close();
    if (out) return 0;
    std::cerr << "docgen: cannot write " << argv[2] << "\n";
    return 1;
}
