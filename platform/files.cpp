// SPDX-License-Identifier: GPL-3.0-or-later
// The files the game reads: the folder it moves into, whether a file is there, and the one
// bounded reader every picture, sound and the hit-box file go through.
#include "platform.h"

#include <sys/stat.h>
#include <unistd.h>
#include <algorithm>
#include <cerrno>
#include <cstdio>
#include <cstring>
#include <memory>

void ChDir(const std::string& path) {
    if (::chdir(path.c_str()) != 0) RaiseError(76, "Path not found: " + path);
}

bool FileExists(const std::string& path) {
    struct stat info {};
    return ::stat(path.c_str(), &info) == 0 && S_ISREG(info.st_mode);
}

FileRead ReadBoundedFile(const std::string& path, size_t limit, bool startOnly, std::vector<uint8_t>& bytes,
                         std::string& problem) {
    bytes.clear();
    // Checked before the file is opened, since opening a pipe would wait for a writer.
    if (!FileExists(path)) return problem = path + ": not a regular file", FileRead::NotAFile;
    std::unique_ptr<std::FILE, int (*)(std::FILE*)> file(std::fopen(path.c_str(), "rb"), std::fclose);
    struct stat info {};
    if (!file || ::fstat(fileno(file.get()), &info) != 0)
        return problem = path + ": cannot be read: " + std::strerror(errno), FileRead::Failed;
    if (!S_ISREG(info.st_mode)) return problem = path + ": not a regular file", FileRead::NotAFile;
    if (uint64_t(info.st_size) > limit && !startOnly)
        return problem = path + ": larger than " + std::to_string(limit) + " bytes", FileRead::TooLarge;
    // Read on while a file that grew since fills the buffer, up to one byte past the bound.
    bytes.resize(size_t(std::min<uint64_t>(uint64_t(info.st_size), limit)) + 1);
    size_t got = std::fread(bytes.data(), 1, bytes.size(), file.get());
    while (got == bytes.size() && bytes.size() <= limit) {
        bytes.resize(std::min(2 * bytes.size(), limit + 1));
        got += std::fread(bytes.data() + got, 1, bytes.size() - got, file.get());
    }
    if (std::ferror(file.get())) return problem = path + ": cannot be read", FileRead::Failed;
    bytes.resize(got);
    if (bytes.size() > limit) {
        if (!startOnly) return problem = path + ": larger than " + std::to_string(limit) + " bytes", FileRead::TooLarge;
        bytes.resize(limit);
    }
    return FileRead::Read;
}
