// SPDX-License-Identifier: GPL-3.0-or-later
#include "fuzz.h"

#include <unistd.h>
#include <cstdio>
#include <cstdlib>
#include <filesystem>

namespace fuzz {

namespace {

const std::string& Folder() {
    static const std::string folder = [] {
        std::string pattern = (std::filesystem::temp_directory_path() / "quibbleton-fuzz-XXXXXX").string();
        if (!::mkdtemp(pattern.data())) std::abort();
        return pattern;
    }();
    static const bool removed = [] { return std::atexit([] { std::filesystem::remove_all(Folder()); }) == 0; }();
    (void)removed;
    return folder;
}

}  // namespace

std::string AsFile(const std::string& name, const uint8_t* data, size_t size) {
    const std::string path = Folder() + "/" + name;
    std::FILE* file = std::fopen(path.c_str(), "wb");
    // No write for no bytes: fwrite must not be handed the null pointer of an empty input.
    if (!file || (size > 0 && std::fwrite(data, 1, size, file) != size) || std::fclose(file) != 0) std::abort();
    return path;
}

}  // namespace fuzz
