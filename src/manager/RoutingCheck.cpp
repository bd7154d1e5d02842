#include "manager/RoutingCheck.h"

#include "manager/SafeFiles.h"
#include "manager/Text.h"

#include <algorithm>
#include <array>

namespace kavro::manager
{
namespace
{
using platform::EntryFileSnapshot;
using platform::EntryFileState;

constexpr char kEntryGroup[] = "Desktop Entry";

[[noreturn]] void throwNotReady()
{
    throwRuntimeError("Callback scope is not ready for the current non-elevated user");
}

std::string schemeMimeType(const std::string& scheme)
{
    return "x-scheme-handler/" + scheme;
}

std::string desktopFileName(const std::string& scheme)
{
    return scheme + ".desktop";
}

std::vector<std::string> splitList(const std::string& value)
{
    std::vector<std::string> items;
    for (std::size_t start = 0; start < value.size();)
    {
        auto end = value.find(';', start);
        if (end == std::string::npos)
            end = value.size();
        if (end > start)
            items.push_back(value.substr(start, end - start));
        start = end + 1;
    }
    return items;
}

// Another handler the user's own files put before the system entry: a default
// or added association naming another desktop file first, a removed
// association that hides the system entry, or another per-user desktop file
// that lists the scheme (or, unparsed, names it anywhere in its bytes).
bool userRoutesElsewhere(const std::string& scheme, platform::RoutingSystem& system)
{
    const auto mimeType = schemeMimeType(scheme);
    const auto ownName = desktopFileName(scheme);
    std::vector<std::filesystem::path> lists;
    const auto config = system.userConfigFolder();
    for (const auto& desktop : system.currentDesktops())
        lists.push_back(config / (desktop + "-mimeapps.list"));
    lists.push_back(config / "mimeapps.list");
    const auto applications = system.userDataFolder() / "applications";
    lists.push_back(applications / "mimeapps.list");

    for (const auto& list : lists)
    {
        const auto snapshot = system.readEntryFile(list);
        if (snapshot.state == EntryFileState::Unreadable)
            return true;   // what it says cannot be known
        for (const auto& entry : snapshot.entries)
        {
            if (entry.key != mimeType)
                continue;
            const auto handlers = splitList(entry.value);
            if (entry.group == "Removed Associations"
                && std::find(handlers.begin(), handlers.end(), ownName) != handlers.end())
                return true;
            if ((entry.group == "Default Applications" || entry.group == "Added Associations") && !handlers.empty()
                && handlers.front() != ownName)
                return true;
        }
    }
    for (const auto& file : system.desktopFilesBelow(applications))
    {
        if (file == applications / ownName)
            continue;
        const auto snapshot = system.readEntryFile(file);
        if (snapshot.state == EntryFileState::Unreadable && system.bytesNameType(file, mimeType))
            return true;
        for (const auto& entry : snapshot.entries)
            if (entry.group == kEntryGroup && entry.key == "MimeType")
                for (const auto& type : splitList(entry.value))
                    if (type == mimeType)
                        return true;
    }
    return false;
}
} // namespace

std::filesystem::path userProgramPath(const std::filesystem::path& userDataFolder)
{
    return userDataFolder / "Programs" / "Kavro Audio" / "Manager Windows Test" / "Kavro Software Manager Windows Test";
}

std::string expectedOpenCommand(const std::filesystem::path& program)
{
    // Inside the quotes '"', '`', '$' and '\' take a backslash; the file's own
    // string escaping then doubles every backslash, so a literal backslash is
    // four. A literal '%' is "%%", as field codes are expanded inside quotes too.
    std::string quoted;
    for (const char c : program.string())
    {
        if (c == '\\')
            quoted += "\\\\\\\\";
        else if (c == '"' || c == '`' || c == '$')
            quoted += "\\\\" + std::string(1, c);
        else if (c == '%')
            quoted += "%%";
        else
            quoted.push_back(c);
    }
    return "\"" + quoted + "\" %u";
}

bool matchesExpectedRegistration(const EntryFileSnapshot& snapshot, const std::string& callbackScheme,
                                 const std::string& openCommand)
{
    if (snapshot.state != EntryFileState::Present || snapshot.groups != std::vector<std::string> { kEntryGroup }
        || snapshot.entries.size() != 4)
        return false;
    const std::array<std::pair<std::string, std::string>, 4> rules { {
        { "Type", "Application" },
        { "Name", kDisplayName },
        { "MimeType", schemeMimeType(callbackScheme) + ";" },
        { "Exec", openCommand },
    } };
    std::array<bool, 4> claimed {};
    for (const auto& entry : snapshot.entries)
    {
        bool fits = false;
        for (std::size_t i = 0; i < rules.size() && !fits; ++i)
        {
            if (!claimed[i] && entry.key == rules[i].first && entry.value == rules[i].second)
                claimed[i] = fits = true;
        }
        if (!fits)
            return false;
    }
    return true;
}

void RoutingCheck(const ManagerSettings& settings, platform::RoutingSystem& system)
{
    const auto machineProgram = system.machineProgramPath();
    const auto module = system.modulePath();
    // The running program's path has every link resolved; so has the expected
    // one here, through root's links only. Linux paths are case-sensitive:
    // only the exact path is the installation.
    const auto machineResolved = resolveRootControlledLinks(machineProgram);
    bool runsFromMachineLocation = false;
    try
    {
        runsFromMachineLocation = resolveRootControlledLinks(module) == machineResolved;
    }
    catch (const std::exception&)
    {
    }
    const auto userData = system.userDataFolder();
    const auto userProgram = userProgramPath(userData);
    const bool elevated = system.elevated();

    const auto& scheme = settings.callbackScheme;
    if (scheme.empty())
        throwNotReady();
    const auto machineFile = system.machineApplicationsFolder() / desktopFileName(scheme);
    const auto userFile = userData / "applications" / desktopFileName(scheme);
    const auto machineCommand = expectedOpenCommand(machineProgram);
    const auto userCommand = expectedOpenCommand(userProgram);

    const auto machineSnapshot = system.readEntryFile(machineFile);
    const auto userSnapshot = system.readEntryFile(userFile);
    if (elevated || !runsFromMachineLocation || !matchesExpectedRegistration(machineSnapshot, scheme, machineCommand)
        || userRoutesElsewhere(scheme, system))
        throwNotReady();

    if (userSnapshot.state != EntryFileState::Absent)
    {
        if (!matchesExpectedRegistration(userSnapshot, scheme, userCommand)
            && !matchesExpectedRegistration(userSnapshot, scheme, machineCommand))
            throwNotReady();
        // Delete only what the decision was made on.
        if (system.readEntryFile(machineFile) != machineSnapshot || system.readEntryFile(userFile) != userSnapshot
            || !system.removeEntryFile(userFile))
            throwNotReady();
    }

    // Decided afresh after any deletion; with the per-user file gone the
    // scheme's name resolves to the system entry, so nothing needs notifying.
    if (system.readEntryFile(userFile).state != EntryFileState::Absent
        || !matchesExpectedRegistration(system.readEntryFile(machineFile), scheme, machineCommand)
        || userRoutesElsewhere(scheme, system))
        throwNotReady();
}
} // namespace kavro::manager
