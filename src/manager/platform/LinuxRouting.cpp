/*
 * Tells the routing check where the program runs, which desktops are current and what the desktop
 * entry files say. File contents go through loadRegularFile, which judges type and size on the
 * open descriptor, so the checks apply to the very file that is read. readEntryFile parses such a
 * load into a snapshot, and bytesNameType searches the raw bytes instead. Removal works relative
 * to an opened folder and leaves links alone.
 */
#include "manager/platform/RoutingSystem.h"

#include "manager/RoutingCheck.h"
#include "manager/SafeFiles.h"
#include "manager/Text.h"
#include "manager/platform/Descriptor.h"
#include "manager/platform/LinuxFiles.h"

#include <algorithm>
#include <cerrno>
#include <cstdlib>
#include <fcntl.h>
#include <sys/stat.h>
#include <unistd.h>

namespace kavro::manager::platform
{
namespace
{
std::string trimmed(std::string_view text)
{
    const auto first = text.find_first_not_of(" \t");
    if (first == std::string_view::npos)
        return {};
    const auto last = text.find_last_not_of(" \t");
    return std::string(text.substr(first, last - first + 1));
}

// The bytes are complete only when the outcome is Read; after Failed they may be a partly filled
// buffer. The info is taken from the open descriptor and also serves the later ownership check.
struct LoadedFile
{
    enum class Outcome { Missing, NotRegular, TooLarge, Failed, Read } outcome = Outcome::Missing;
    struct stat info {};
    std::string bytes;
};

// A regular file's whole content, links followed as xdg-open follows them.
LoadedFile loadRegularFile(const std::filesystem::path& file, std::size_t maxBytes)
{
    LoadedFile loaded;
    using Outcome = LoadedFile::Outcome;
    // O_NONBLOCK: a FIFO planted at the path must not stall the check.
    Descriptor fd { ::open(file.c_str(), O_RDONLY | O_NONBLOCK | O_CLOEXEC) };
    if (fd.fd < 0)
    {
        loaded.outcome = errno == ENOENT || errno == ENOTDIR ? Outcome::Missing : Outcome::Failed;
        return loaded;
    }
    // The open alone does not rule out a folder, since a directory can be opened read-only too.
    if (::fstat(fd.fd, &loaded.info) != 0 || !S_ISREG(loaded.info.st_mode))
    {
        loaded.outcome = Outcome::NotRegular;
        return loaded;
    }
    // Checked before the resize, so the size of a file cannot force an allocation above maxBytes.
    // A file of exactly maxBytes is still read.
    if (static_cast<std::uint64_t>(loaded.info.st_size) > maxBytes)
    {
        loaded.outcome = Outcome::TooLarge;
        return loaded;
    }
    loaded.bytes.resize(static_cast<std::size_t>(loaded.info.st_size));
    for (std::size_t done = 0; done < loaded.bytes.size();)
    {
        const auto count = ::read(fd.fd, loaded.bytes.data() + done, loaded.bytes.size() - done);
        if (count < 0 && errno == EINTR)
            continue;
        // A count of 0 means the file shrank after the fstat. That is a failure, because the rest
        // of the buffer would be zero bytes the file never held.
        if (count <= 0)
        {
            loaded.outcome = Outcome::Failed;
            return loaded;
        }
        done += static_cast<std::size_t>(count);
    }
    loaded.outcome = Outcome::Read;
    return loaded;
}

char lowerAscii(char c)
{
    return c >= 'A' && c <= 'Z' ? static_cast<char>(c - 'A' + 'a') : c;
}

// A character that could continue a MIME type, so a match ending or starting
// beside it is part of another type.
bool continuesType(char c)
{
    return (c >= 'a' && c <= 'z') || (c >= 'A' && c <= 'Z') || (c >= '0' && c <= '9') || c == '+' || c == '-'
        || c == '.' || c == '_' || c == '/';
}

// Splits the text into group headers and key lines, and gives up at the first line of another
// form. The state starts as Unreadable and turns to Present only after the last line, so an early
// return may carry the groups and entries collected so far but is still marked as unusable.
EntryFileSnapshot parseEntryText(const std::string& text)
{
    EntryFileSnapshot snapshot;
    snapshot.state = EntryFileState::Unreadable;
    try
    {
        // Called only for the exception it raises on bad text; the converted string is dropped.
        utf8ToWide(text);
    }
    catch (const std::exception&)
    {
        return snapshot;
    }
    std::string group;
    for (std::size_t start = 0; start < text.size();)
    {
        auto end = text.find('\n', start);
        if (end == std::string::npos)
            end = text.size();
        // A last line without a newline ends at the text's size; start then moves one past it and
        // the loop ends.
        std::string_view line(text.data() + start, end - start);
        start = end + 1;
        if (!line.empty() && line.back() == '\r')
            line.remove_suffix(1);
        const auto content = trimmed(line);
        if (content.empty() || content.front() == '#')
            continue;
        if (content.front() == '[')
        {
            // The first bracket after the opening one must be the last character: "[a]" names
            // group a, while "[]", "[a" and "[a]b]" are refused.
            if (content.back() != ']' || content.size() < 3
                || content.find_first_of("[]", 1) != content.size() - 1)
                return snapshot;
            group = content.substr(1, content.size() - 2);
            snapshot.groups.push_back(group);
            continue;
        }
        // Only the first equals sign divides the line, so "Exec=app --x=1" gives the key Exec and
        // the value "app --x=1". A key line before any group header is refused.
        const auto equals = line.find('=');
        if (group.empty() || equals == std::string_view::npos)
            return snapshot;
        auto key = trimmed(line.substr(0, equals));
        if (key.empty())
            return snapshot;
        auto value = std::string(line.substr(equals + 1));
        // Leading blanks go, trailing ones stay. For a value of blanks alone the search returns
        // npos, and erase then empties the whole string.
        value.erase(0, value.find_first_not_of(" \t"));
        snapshot.entries.push_back({ group, std::move(key), std::move(value) });
    }
    snapshot.state = EntryFileState::Present;
    return snapshot;
}
} // namespace

std::filesystem::path RoutingSystem::modulePath()
{
    std::error_code error;
    auto program = std::filesystem::read_symlink("/proc/self/exe", error);
    if (error || !program.is_absolute())
        throwRuntimeError("Callback module path unavailable");
    return program;
}

std::filesystem::path RoutingSystem::machineProgramPath()
{
    return kMachineProgramPath;
}

bool RoutingSystem::elevated()
{
    return ::geteuid() == 0 || ::geteuid() != ::getuid();
}

std::filesystem::path RoutingSystem::machineApplicationsFolder()
{
    return "/usr/share/applications";
}

std::filesystem::path RoutingSystem::userDataFolder()
{
    return knownFolderPath();
}

std::filesystem::path RoutingSystem::userConfigFolder()
{
    return platform::userConfigFolder();
}

std::vector<std::string> RoutingSystem::currentDesktops()
{
    std::vector<std::string> desktops;
    const char* value = std::getenv("XDG_CURRENT_DESKTOP");
    std::string text = value != nullptr ? value : "";
    // The order of the variable is kept and empty parts are dropped: "ubuntu::GNOME" gives ubuntu,
    // gnome.
    for (std::size_t start = 0; start < text.size();)
    {
        auto end = text.find(':', start);
        if (end == std::string::npos)
            end = text.size();
        auto name = text.substr(start, end - start);
        std::transform(name.begin(), name.end(), name.begin(), [](unsigned char c) {
            return static_cast<char>(c >= 'A' && c <= 'Z' ? c - 'A' + 'a' : c);
        });
        // A name that could climb out of the config folder is no desktop name.
        if (!name.empty() && name.find('/') == std::string::npos && name != "." && name != "..")
            desktops.push_back(name);
        start = end + 1;
    }
    return desktops;
}

EntryFileSnapshot RoutingSystem::readEntryFile(const std::filesystem::path& file)
{
    using Outcome = LoadedFile::Outcome;
    const auto loaded = loadRegularFile(file, kMaxEntryFileBytes);
    if (loaded.outcome == Outcome::Missing)
        return {};
    // What anyone else could rewrite says nothing about this user's routing.
    if (loaded.outcome != Outcome::Read || !changeableOnlyByUserOrRoot(loaded.info))
    {
        EntryFileSnapshot unreadable;
        unreadable.state = EntryFileState::Unreadable;
        return unreadable;
    }
    return parseEntryText(loaded.bytes);
}

bool RoutingSystem::removeEntryFile(const std::filesystem::path& file)
{
    try
    {
        checkSafePath(file.parent_path());
    }
    catch (const std::exception&)
    {
        return false;
    }
    Descriptor folder { ::open(file.parent_path().c_str(), O_RDONLY | O_DIRECTORY | O_NOFOLLOW | O_CLOEXEC) };
    // A folder that does not exist cannot hold the file, so the removal counts as done.
    if (folder.fd < 0)
        return errno == ENOENT;
    const auto name = file.filename();
    struct stat info {};
    if (::fstatat(folder.fd, name.c_str(), &info, AT_SYMLINK_NOFOLLOW) != 0)
        return errno == ENOENT;
    // A link stays, and with it whatever it leads to.
    if (!S_ISREG(info.st_mode))
        return false;
    // ENOENT means someone else removed the file after the check, which is the wanted result.
    // Should a link have taken its place, unlinkat removes the link and not its target.
    return ::unlinkat(folder.fd, name.c_str(), 0) == 0 || errno == ENOENT;
}

std::vector<std::filesystem::path> RoutingSystem::desktopFilesBelow(const std::filesystem::path& folder)
{
    // Linked sub-folders are walked as xdg-open walks them; the depth bounds a loop of links.
    constexpr int kMaxDepth = 4;
    std::vector<std::filesystem::path> files;
    std::error_code error;
    std::filesystem::recursive_directory_iterator walk(
        folder, std::filesystem::directory_options::follow_directory_symlink, error);
    // A folder that cannot be opened gives an empty list, and an error while advancing ends the
    // walk with the files found so far.
    for (const std::filesystem::recursive_directory_iterator end; !error && walk != end; walk.increment(error))
    {
        // Entries directly in the folder have depth 0. A file at a/b/c/d/x.desktop has depth 4 and
        // is still listed, but a directory at that depth is not entered.
        if (walk.depth() >= kMaxDepth)
            walk.disable_recursion_pending();
        if (walk->path().extension() == ".desktop" && !walk->is_directory(error))
            files.push_back(walk->path());
    }
    // Directory order is unspecified; sorting gives the same list for the same files on each call.
    std::sort(files.begin(), files.end());
    return files;
}

bool RoutingSystem::bytesNameType(const std::filesystem::path& file, const std::string& mimeType)
{
    using Outcome = LoadedFile::Outcome;
    const auto loaded = loadRegularFile(file, kMaxScannedFileBytes);
    if (loaded.outcome == Outcome::TooLarge)
        return true;
    if (loaded.outcome != Outcome::Read || mimeType.empty())
        return false;
    const auto& bytes = loaded.bytes;
    // The loop bound keeps every compared index inside the file, also when the file is shorter
    // than the type. Searching for text/html finds it in "=text/html;" but not in "text/html5" or
    // "atext/html", where a neighbouring character continues the type.
    for (std::size_t at = 0; at + mimeType.size() <= bytes.size(); ++at)
    {
        std::size_t matched = 0;
        while (matched < mimeType.size() && lowerAscii(bytes[at + matched]) == lowerAscii(mimeType[matched]))
            ++matched;
        const auto after = at + matched;
        if (matched == mimeType.size() && (at == 0 || !continuesType(bytes[at - 1]))
            && (after == bytes.size() || !continuesType(bytes[after])))
            return true;
    }
    return false;
}

RoutingSystem& linuxRoutingSystem()
{
    static RoutingSystem system;
    return system;
}
} // namespace kavro::manager::platform
