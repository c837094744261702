// SPDX-License-Identifier: GPL-3.0-or-later
#include "executable.h"

#include <filesystem>
#include <system_error>

// Follows the /proc/self/exe link and keeps its parent folder, or gives "." when the link cannot
// be read.
std::string ExecutableFolder() {
    std::error_code error;
    const std::filesystem::path self = std::filesystem::read_symlink("/proc/self/exe", error);
    if (error || !self.has_parent_path()) return ".";
    return self.parent_path().string();
}
