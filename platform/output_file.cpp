// SPDX-License-Identifier: GPL-3.0-or-later
#include "output_file.h"

#include <fcntl.h>
#include <sys/stat.h>
#include <unistd.h>
#include <cerrno>
#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <filesystem>

namespace {

// The permissions a file the process creates gets: mkstemp's own are the owner's alone.
mode_t CreatedMode() {
    static const mode_t mode = [] {
        const mode_t mask = ::umask(0);
        ::umask(mask);
        return mode_t(0666 & ~mask);
    }();
    return mode;
}

}  // namespace

OutputFile::~OutputFile() { Abandon(); }

bool OutputFile::Fail(std::string& error, int code) {
    if (!failed_) failure_ = "cannot write " + what_ + ": " + std::strerror(code);
    failed_ = true;
    error = failure_;
    return false;
}

bool OutputFile::Open(const std::string& path, std::string& error, const std::string& what) {
    Abandon();
    failed_ = false;
    what_ = what.empty() ? path : what;
    // A link is followed: the file it names is the one replaced.
    std::error_code ignored;
    const std::filesystem::path target = std::filesystem::weakly_canonical(path, ignored);
    path_ = target.empty() ? path : target.string();
    struct stat old {};
    const bool exists = ::stat(path_.c_str(), &old) == 0;
    // The devices an output may be (CheckOutput refuses every other) are written in place.
    if (exists && S_ISCHR(old.st_mode)) {
        fd_ = ::open(path_.c_str(), O_WRONLY | O_CLOEXEC);
        return fd_ >= 0 || Fail(error, errno);
    }
    // A file that may not be written is not replaced either; one that may keeps its
    // permissions.
    if (exists && ::access(path_.c_str(), W_OK) != 0) return Fail(error, errno);
    const std::filesystem::path name(path_);
    std::string pattern = (name.parent_path() / ('.' + name.filename().string() + ".XXXXXX")).string();
    fd_ = ::mkostemp(pattern.data(), O_CLOEXEC);
    if (fd_ < 0) return Fail(error, errno);
    temporary_ = pattern;
    if (::fchmod(fd_, exists ? old.st_mode & 07777 : CreatedMode()) != 0) {
        const int code = errno;
        Abandon();
        return Fail(error, code);
    }
    return true;
}

bool OutputFile::Write(const void* bytes, size_t size, std::string& error) {
    if (failed_) return error = failure_, false;
    if (fd_ < 0) return Fail(error, EBADF);
    const auto* at = static_cast<const char*>(bytes);
    while (size > 0) {
        const ssize_t written = ::write(fd_, at, size);
        if (written < 0 && errno == EINTR) continue;
        // A write that takes nothing (a file-size limit reached exactly) fails with the limit's
        // error on the next try.
        if (written < 0) return Fail(error, errno);
        at += written;
        size -= size_t(written);
    }
    return true;
}

void OutputFile::Sync() {
    if (fd_ >= 0) ::fdatasync(fd_);
}

bool OutputFile::Commit(std::string& error) {
    if (fd_ < 0 && !failed_) return Fail(error, EBADF);
    if (failed_) {
        Abandon();
        return error = failure_, false;
    }
    const int fd = fd_;
    fd_ = -1;
    if (::close(fd) != 0) {
        const int code = errno;
        if (!temporary_.empty()) ::unlink(temporary_.c_str());
        temporary_.clear();
        return Fail(error, code);
    }
    if (!temporary_.empty() && std::rename(temporary_.c_str(), path_.c_str()) != 0) {
        const int code = errno;
        ::unlink(temporary_.c_str());
        temporary_.clear();
        return Fail(error, code);
    }
    temporary_.clear();
    return true;
}

void OutputFile::Abandon() {
    if (fd_ >= 0) ::close(fd_);
    fd_ = -1;
    if (!temporary_.empty()) ::unlink(temporary_.c_str());
    temporary_.clear();
}

bool WriteWholeFile(const std::string& path, const std::string& content, std::string& error, const std::string& what) {
    OutputFile file;
    return file.Open(path, error, what) && file.Write(content.data(), content.size(), error) && file.Commit(error);
}
