#pragma once

// Local files the manager trusts: no links anywhere on the way, owner-only
// folders, whole-file replacement through a temporary file, bounded reads.

#include "manager/platform/LinuxFiles.h"

#include <cstddef>
#include <filesystem>
#include <string>
#include <string_view>

namespace kavro::manager
{
// The per-user data folder the saved sign-in lives below.
std::filesystem::path knownFolderPath();

// The running program's folder, without a trailing separator.
std::filesystem::path moduleDirectory();

// Raises "Verknüpfte Datenpfade sind nicht erlaubt." when the path or any
// existing ancestor is a symbolic link; missing components are skipped.
void checkSafePath(const std::filesystem::path& path);

// Makes the folder and any missing ancestors, each created one 0700.
void createDataDirectory(const std::filesystem::path& folder);

// Replaces a file by one rename of a fully written, synced temporary file
// beside it; on failure the target keeps its old content and no temporary file stays.
class AtomicFileWriter
{
public:
    explicit AtomicFileWriter(platform::FileCalls& calls = platform::systemFileCalls());
    void replace(const std::filesystem::path& target, std::string_view bytes) const;

private:
    platform::FileCalls& calls;
};

// The whole content of a regular file of 1 to maxBytes bytes.
std::string readFileBounded(const std::filesystem::path& path, std::size_t maxBytes);
} // namespace kavro::manager
