/*
 * Reads values from a JSON hive file, runs an executable held in a memory file, and starts the
 * browser. Each registry read loads and parses the hive again, looks up the key and then the value
 * name, and reports trouble through the result's status. The process functions raise an error when
 * the start fails. The sealed run blocks until its child has ended, while the browser's pid goes
 * back to the caller, who polls it with finishedChildStatus.
 */
#include "manager/platform/InstallationSystem.h"

#include "manager/SafeFiles.h"
#include "manager/ServiceClient.h"
#include "manager/Text.h"

#include <cerrno>
#include <fcntl.h>
#include <spawn.h>
#include <sys/mman.h>
#include <sys/wait.h>
#include <unistd.h>

extern char** environ;

namespace kavro::manager::platform
{
namespace
{
constexpr std::size_t kMaxHiveBytes = 1048576;

bool equalIgnoringAsciiCase(const std::string& a, const std::string& b)
{
    if (a.size() != b.size())
        return false;
    for (std::size_t i = 0; i < a.size(); ++i)
    {
        auto lower = [](char c) { return c >= 'A' && c <= 'Z' ? static_cast<char>(c - 'A' + 'a') : c; };
        if (lower(a[i]) != lower(b[i]))
            return false;
    }
    return true;
}

// The returned pointer leads into the given object, so it is valid only while that object lives.
// If two names differ only in case, the first in iteration order wins.
const Json* findIgnoringCase(const Json& object, const std::string& name)
{
    if (!object.is_object())
        return nullptr;
    for (const auto& [key, value] : object.items())
        if (equalIgnoringAsciiCase(key, name))
            return &value;
    return nullptr;
}

// Folds a wait status into one number: exit code 3 stays 3, and an end by SIGKILL (9) becomes 137.
// A child that itself exits with 137 looks the same.
int statusCodeOf(int status)
{
    if (WIFEXITED(status))
        return WEXITSTATUS(status);
    if (WIFSIGNALED(status))
        return 128 + WTERMSIG(status);
    return 255;
}
} // namespace

RegistryStore::RegistryStore(std::filesystem::path file) : hiveFile(std::move(file)) {}

RegistryValue RegistryStore::readString(const std::string& keyPath, const std::string& valueName) const
{
    return read(keyPath, valueName, true);
}

RegistryValue RegistryStore::readNumber(const std::string& keyPath, const std::string& valueName) const
{
    return read(keyPath, valueName, false);
}

RegistryValue RegistryStore::read(const std::string& keyPath, const std::string& valueName, bool wantText) const
{
    RegistryValue result;
    Json hive;
    try
    {
        std::error_code error;
        if (!std::filesystem::exists(hiveFile, error))
        {
            // A missing hive is a missing key; one that cannot be looked at
            // (a folder without access, say) is a failed read.
            if (error)
                result.status = RegistryRead::Failed;
            return result;
        }
        hive = parseStrict(readFileBounded(hiveFile, kMaxHiveBytes), kMaxHiveBytes);
    }
    catch (const std::exception&)
    {
        result.status = RegistryRead::Failed;
        return result;
    }
    if (!hive.is_object())
    {
        result.status = RegistryRead::Failed;
        return result;
    }
    const Json* key = findIgnoringCase(hive, keyPath);
    const Json* value = key != nullptr ? findIgnoringCase(*key, valueName) : nullptr;
    // The status still has its initial NotFound here. That covers a missing key, a key whose
    // content is not an object, and a missing value name.
    if (value == nullptr)
        return result;
    // Failed holds until the type proves right, so a value of the wrong type is not mistaken for a
    // missing one.
    result.status = RegistryRead::Failed;
    if (wantText && value->is_string())
    {
        result.text = value->get<std::string>();
        result.status = RegistryRead::Found;
    }
    else if (!wantText)
    {
        const auto number = unsignedIntegerValue(*value);
        // The range is checked before the cast, which would otherwise wrap: 4294967295 is Found,
        // 4294967296 ends as Failed instead of turning into 0.
        if (number && *number <= 0xFFFFFFFFull)
        {
            result.number = static_cast<std::uint32_t>(*number);
            result.status = RegistryRead::Found;
        }
    }
    return result;
}

const RegistryStore& InstallationSystem::machineRegistry()
{
    static const RegistryStore machine(kMachineHiveFile);
    return machine;
}

std::filesystem::path InstallationSystem::vst3ModulePath()
{
    return kVst3ModulePath;
}

bool InstallationSystem::isRegularFile(const std::filesystem::path& path)
{
    std::error_code error;
    return std::filesystem::is_regular_file(path, error);
}

int InstallationSystem::createMemoryFile(const char* name, unsigned flags)
{
    return ::memfd_create(name, flags);
}

int InstallationSystem::runSealedExecutable(int memoryFile, const std::string& programName)
{
    // A close-on-exec pipe: the child writes to it only when the exec failed.
    int report[2];
    if (::pipe2(report, O_CLOEXEC) != 0)
        throwRuntimeError("Installer wurde nicht gestartet oder die Benutzerfreigabe wurde abgebrochen.");
    char* const arguments[] = { const_cast<char*>(programName.c_str()), nullptr };
    // Asked before the fork: sysconf is not async-signal-safe.
    const long openMax = ::sysconf(_SC_OPEN_MAX);
    // Upper bound for the closing loop in the child. A limit of 1024 gives 1023; an unknown limit
    // or one above 1048576 gives 65535, which keeps the loop short.
    const int highestDescriptor = openMax > 0 && openMax <= (1L << 20) ? static_cast<int>(openMax) - 1 : 65535;

    const pid_t child = ::fork();
    if (child == 0)
    {
        // Only async-signal-safe calls here. The installer inherits no
        // descriptor of ours (JUCE's event-loop socket has no close-on-exec)
        // but the memory file: a script's interpreter reads it through
        // /dev/fd, so that one must survive the exec.
        ::close(report[0]);
        // close_range only marks the descriptors here, so the report pipe stays usable until the
        // exec. The fallback loop closes them at once and therefore has to spare the memory file
        // and the pipe's write end. After either way the close-on-exec flag is cleared on the
        // memory file alone.
        if (::close_range(3, ~0U, CLOSE_RANGE_CLOEXEC) != 0)   // refused before kernel 5.11
            for (int fd = 3; fd <= highestDescriptor; ++fd)
                if (fd != memoryFile && fd != report[1])
                    ::close(fd);
        ::fcntl(memoryFile, F_SETFD, 0);
        ::fexecve(memoryFile, arguments, environ);
        // Reached only when the exec failed. errno is saved before the write can change it, and
        // _exit keeps the child from running the parent's exit handlers or flushing its copied
        // stdio buffers.
        const int error = errno;
        [[maybe_unused]] const auto ignored = ::write(report[1], &error, sizeof(error));
        ::_exit(127);
    }
    ::close(report[1]);
    if (child < 0)
    {
        ::close(report[0]);
        throwRuntimeError("Installer wurde nicht gestartet oder die Benutzerfreigabe wurde abgebrochen.");
    }
    int execError = 0;
    ssize_t reported = 0;
    // A successful exec closes the child's write end, so the read returns 0; a failed one delivers
    // the errno value. The parent must have closed its own write end before this, or the read
    // would never see the end of the pipe.
    do
        reported = ::read(report[0], &execError, sizeof(execError));
    while (reported < 0 && errno == EINTR);
    ::close(report[0]);

    // The child is reaped before a failed exec is reported, so that the error path leaves no
    // zombie either.
    int status = 0;
    pid_t waited = 0;
    do
        waited = ::waitpid(child, &status, 0);
    while (waited < 0 && errno == EINTR);
    if (reported == static_cast<ssize_t>(sizeof(execError)))
        throwRuntimeError("Installer wurde nicht gestartet oder die Benutzerfreigabe wurde abgebrochen.");
    if (waited != child)
        throwRuntimeError("Installerergebnis konnte nicht gelesen werden.");
    return statusCodeOf(status);
}

InstallationSystem& linuxInstallationSystem()
{
    static InstallationSystem system;
    return system;
}

pid_t startBrowser(const std::string& url)
{
    char* const arguments[] = { const_cast<char*>("xdg-open"), const_cast<char*>(url.c_str()), nullptr };
    // xdg-open and the browser it may start inherit nothing but the standard three.
    posix_spawn_file_actions_t actions;
    if (::posix_spawn_file_actions_init(&actions) != 0)
        throwRuntimeError("Der Standardbrowser konnte nicht geöffnet werden.");
    pid_t child = 0;
    // posix_spawnp searches PATH for xdg-open. The outcome is kept in a flag so that the file
    // actions are destroyed before the error is raised.
    const bool started = ::posix_spawn_file_actions_addclosefrom_np(&actions, 3) == 0
        && ::posix_spawnp(&child, "xdg-open", &actions, nullptr, arguments, environ) == 0;
    ::posix_spawn_file_actions_destroy(&actions);
    if (!started)
        throwRuntimeError("Der Standardbrowser konnte nicht geöffnet werden.");
    return child;
}

// A call that returns the status also reaps the child, so the caller must keep that first result:
// asking again for the same pid makes waitpid fail and yields 255.
std::optional<int> finishedChildStatus(pid_t child)
{
    int status = 0;
    const pid_t result = ::waitpid(child, &status, WNOHANG);
    if (result == 0)
        return std::nullopt;
    return result == child ? statusCodeOf(status) : 255;
}
} // namespace kavro::manager::platform
