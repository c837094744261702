// SPDX-License-Identifier: GPL-3.0-or-later
// An output file written whole or not at all. It is written into a temporary file beside
// the named one and renamed into place by Commit once everything has been written, so a
// failed write (a full disk, a file-size limit) leaves the old file or none, never a half.
// /dev/null and /dev/full, which are outputs too (thrown away, a full disk), are written
// directly. Every failure's message names the file and the system's reason.
#pragma once

#include <cstddef>
#include <string>

class OutputFile {
public:
    OutputFile() = default;
    OutputFile(const OutputFile&) = delete;
    OutputFile& operator=(const OutputFile&) = delete;
    ~OutputFile();  // what was not committed is removed

    // `what` names the file in messages ("the sound log /tmp/s.log"); by default its path.
    bool Open(const std::string& path, std::string& error, const std::string& what = "");
    bool IsOpen() const { return fd_ >= 0; }
    bool Write(const void* bytes, size_t size, std::string& error);
    // What has been written, through to the disk (a file written for long, such as a
    // recording, loses at most what came since on a power cut).
    void Sync();
    // Closes the file and puts it in place; false with the reason when any write failed.
    bool Commit(std::string& error);
    // Closes and removes what was written: the old file stays.
    void Abandon();

private:
    bool Fail(std::string& error, int code);

    int fd_ = -1;
    bool failed_ = false;
    std::string failure_;
    std::string path_;       // where it goes once whole
    std::string temporary_;  // where it is written until then (none for a device)
    std::string what_;
};

// The whole of `content` into `path`, as above.
bool WriteWholeFile(const std::string& path, const std::string& content, std::string& error,
                    const std::string& what = "");
