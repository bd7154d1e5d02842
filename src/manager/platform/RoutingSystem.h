#pragma once

// What the callback routing check asks of the system: where it runs, whether
// it runs elevated, and the desktop entries that carry the URL scheme's open command.

#include <filesystem>
#include <string>
#include <vector>

namespace kavro::manager::platform
{
enum class EntryFileState
{
    Absent,       // no file (or no folder) of that name
    Present,      // read completely, every line of a known form
    Unreadable,   // another file type, another's or others-writable, too large, bad UTF-8 or a line of another form
};

struct EntryLine
{
    std::string group;
    std::string key;
    std::string value;
    bool operator==(const EntryLine& other) const
    {
        return group == other.group && key == other.key && value == other.value;
    }
};

// A desktop entry or mimeapps list in file order; compared whole to notice any change.
struct EntryFileSnapshot
{
    EntryFileState state = EntryFileState::Absent;
    std::vector<std::string> groups;
    std::vector<EntryLine> entries;
    bool operator==(const EntryFileSnapshot& other) const
    {
        return state == other.state && groups == other.groups && entries == other.entries;
    }
    bool operator!=(const EntryFileSnapshot& other) const { return !(*this == other); }
};

constexpr std::size_t kMaxEntryFileBytes = 65536;
// Larger files are not searched: what they say counts as unknown.
constexpr std::size_t kMaxScannedFileBytes = 16 * 1024 * 1024;

class RoutingSystem
{
public:
    virtual ~RoutingSystem() = default;
    virtual std::filesystem::path modulePath();                 // raises "Callback module path unavailable"
    virtual std::filesystem::path machineProgramPath();         // where the installer puts the manager
    virtual bool elevated();                                    // effective uid 0, or unlike the real uid
    virtual std::filesystem::path machineApplicationsFolder();  // /usr/share/applications
    virtual std::filesystem::path userDataFolder();             // knownFolderPath
    virtual std::filesystem::path userConfigFolder();           // $XDG_CONFIG_HOME or ~/.config
    virtual std::vector<std::string> currentDesktops();         // XDG_CURRENT_DESKTOP, lower-case
    // Read through links, as xdg-open reads it, when the file itself is
    // regular and changeable only by the user or root.
    virtual EntryFileSnapshot readEntryFile(const std::filesystem::path& file);
    // True when gone; a file reached through a link is never removed.
    virtual bool removeEntryFile(const std::filesystem::path& file);
    // Desktop files below a folder, linked ones and linked sub-folders included.
    virtual std::vector<std::filesystem::path> desktopFilesBelow(const std::filesystem::path& folder);
    // Whether a file's raw bytes name the MIME type (ASCII case ignored), for
    // files the entry reader refuses; a file too large to search counts as naming it.
    virtual bool bytesNameType(const std::filesystem::path& file, const std::string& mimeType);
};

RoutingSystem& linuxRoutingSystem();
} // namespace kavro::manager::platform
