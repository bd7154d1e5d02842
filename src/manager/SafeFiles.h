#pragma once

// Local files the manager trusts: no link on the way that anyone but root
// could plant or change, owner-only folders, whole-file replacement through a
// temporary file, bounded reads.

#include "manager/platform/LinuxFiles.h"

#include <sys/stat.h>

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
// existing ancestor is a symbolic link that anyone but root could plant,
// replace or retarget; missing components are skipped. Root's links pass (as
// /home -> var/home on image-based systems): the link's folder is owned by
// root and writable by nobody else, so is the folder of the path it leads to,
// and that path passes this check itself.
void checkSafePath(const std::filesystem::path& path);


// The path with its links resolved, after checkSafePath; raises as that does.
std::filesystem::path resolveRootControlledLinks(const std::filesystem::path& path);

// A file whose content only its owner and root can change, the owner being
// the current user or root: no write bit for others, and a group write bit
// only on the owner's own private group.
bool changeableOnlyByUserOrRoot(const struct stat& file);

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
