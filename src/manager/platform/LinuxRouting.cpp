#include "manager/platform/RoutingSystem.h"

#include "manager/SafeFiles.h"
#include "manager/Text.h"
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

EntryFileSnapshot parseEntryText(const std::string& text)
{
    EntryFileSnapshot snapshot;
    snapshot.state = EntryFileState::Unreadable;
    try
    {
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
        std::string_view line(text.data() + start, end - start);
        start = end + 1;
        if (!line.empty() && line.back() == '\r')
            line.remove_suffix(1);
        const auto content = trimmed(line);
        if (content.empty() || content.front() == '#')
            continue;
        if (content.front() == '[')
        {
            if (content.back() != ']' || content.size() < 3
                || content.find_first_of("[]", 1) != content.size() - 1)
                return snapshot;
            group = content.substr(1, content.size() - 2);
            snapshot.groups.push_back(group);
            continue;
        }
        const auto equals = line.find('=');
        if (group.empty() || equals == std::string_view::npos)
            return snapshot;
        auto key = trimmed(line.substr(0, equals));
        if (key.empty())
            return snapshot;
        auto value = std::string(line.substr(equals + 1));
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
    EntryFileSnapshot unreadable;
    unreadable.state = EntryFileState::Unreadable;
    try
    {
        checkSafePath(file);
    }
    catch (const std::exception&)
    {
        return unreadable;
    }
    const int fd = ::open(file.c_str(), O_RDONLY | O_NOFOLLOW | O_NONBLOCK | O_CLOEXEC);
    if (fd < 0)
        return errno == ENOENT || errno == ENOTDIR ? EntryFileSnapshot {} : unreadable;
    struct stat info {};
    std::string text;
    bool complete = ::fstat(fd, &info) == 0 && S_ISREG(info.st_mode)
        && static_cast<std::uint64_t>(info.st_size) <= kMaxEntryFileBytes;
    if (complete)
    {
        text.resize(static_cast<std::size_t>(info.st_size));
        for (std::size_t done = 0; done < text.size();)
        {
            const auto count = ::read(fd, text.data() + done, text.size() - done);
            if (count < 0 && errno == EINTR)
                continue;
            if (count <= 0)
            {
                complete = false;
                break;
            }
            done += static_cast<std::size_t>(count);
        }
    }
    ::close(fd);
    return complete ? parseEntryText(text) : unreadable;
}

bool RoutingSystem::removeEntryFile(const std::filesystem::path& file)
{
    return ::unlink(file.c_str()) == 0 || errno == ENOENT;
}

std::vector<std::filesystem::path> RoutingSystem::desktopFilesBelow(const std::filesystem::path& folder)
{
    std::vector<std::filesystem::path> files;
    std::error_code error;
    std::filesystem::recursive_directory_iterator walk(folder, std::filesystem::directory_options::none, error);
    for (const std::filesystem::recursive_directory_iterator end; !error && walk != end; walk.increment(error))
        if (walk->path().extension() == ".desktop" && !walk->is_symlink(error))
            files.push_back(walk->path());
    std::sort(files.begin(), files.end());
    return files;
}

RoutingSystem& linuxRoutingSystem()
{
    static RoutingSystem system;
    return system;
}
} // namespace kavro::manager::platform
