#pragma once

// What installation detection and the installer need of the system: the
// installer's uninstall entry, the probed files, and starting programs.

#include <cstdint>
#include <filesystem>
#include <optional>
#include <string>
#include <sys/types.h>

namespace kavro::manager::platform
{
enum class RegistryRead
{
    Found,
    NotFound,   // no hive file, key or value
    Failed,     // unreadable hive, or a value of another type
};

struct RegistryValue
{
    RegistryRead status = RegistryRead::NotFound;
    std::string text;
    std::uint32_t number = 0;
};

// The installer's registry: one JSON document per hive, an object of key
// paths (compared ignoring ASCII case) holding objects of string or 32-bit values.
class RegistryStore
{
public:
    explicit RegistryStore(std::filesystem::path hiveFile);
    RegistryValue readString(const std::string& keyPath, const std::string& valueName) const;
    RegistryValue readNumber(const std::string& keyPath, const std::string& valueName) const;

private:
    RegistryValue read(const std::string& keyPath, const std::string& valueName, bool wantText) const;
    std::filesystem::path hiveFile;
};

constexpr char kMachineHiveFile[] = "/etc/xdg/Kavro Audio/Registry/HKEY_LOCAL_MACHINE.json";
constexpr char kVst3ModulePath[] =
    "/usr/lib/vst3/Kavro Audio Windows Test/Kavro Synthesizer.vst3/Contents/x86_64-linux/Kavro Synthesizer.so";

class InstallationSystem
{
public:
    virtual ~InstallationSystem() = default;
    virtual const RegistryStore& machineRegistry();
    virtual std::filesystem::path vst3ModulePath();
    // A regular file, links followed; any error counts as absent.
    virtual bool isRegularFile(const std::filesystem::path& path);
    // memfd_create: the descriptor, or -1 with errno set.
    virtual int createMemoryFile(const char* name, unsigned flags);
    // Runs the sealed in-memory executable with no arguments and waits for it
    // without a limit: its exit code, or 128 + n after signal n.
    virtual int runSealedExecutable(int memoryFile, const std::string& programName);
};

InstallationSystem& linuxInstallationSystem();

// Starts xdg-open with the URL as its one argument, never through a shell and
// with no descriptor but 0 to 2;
// raises "Der Standardbrowser konnte nicht geöffnet werden.".
pid_t startBrowser(const std::string& url);

// The child's exit status once it has ended, without waiting; nothing while it runs.
std::optional<int> finishedChildStatus(pid_t child);
} // namespace kavro::manager::platform
