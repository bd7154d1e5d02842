/*
 * Reads the synthesizer's uninstall entry into an InstallState, ranks the installed version and
 * build against the payload release, and checks and starts the payload installer. The
 * versionStateOf function takes the three values that detectInstallation fills in, so a build left
 * at 0 there has a meaning here. Installer checks compare a byte count and a SHA-256 digest with
 * those in ManagerSettings, and without an expected size they fail. Launching does not rely on an
 * earlier verifyPayloadInstaller call: it hashes the bytes again while copying them and runs that
 * copy.
 */
#include "manager/Installation.h"

#include "manager/SafeFiles.h"
#include "manager/Text.h"
#include "manager/platform/Descriptor.h"

#include <sodium.h>

#include <cerrno>
#include <vector>
#include <fcntl.h>
#include <sys/mman.h>
#include <sys/stat.h>
#include <unistd.h>

// Kernel 6.3 and later; Debian 12's headers lack it.
#ifndef MFD_EXEC
#define MFD_EXEC 0x0010U
#endif

namespace kavro::manager
{
namespace
{
using platform::Descriptor;
constexpr std::size_t kChunkBytes = 65536;
// Counted on the result of utf8ToWide, not in UTF-8 bytes.
constexpr std::size_t kMaxDisplayVersionUnits = 255;

[[noreturn]] void throwBlocked()
{
    throwRuntimeError("Installerprüfung fehlgeschlagen. Installation wurde blockiert.");
}

[[noreturn]] void throwNotStarted()
{
    throwRuntimeError("Installer wurde nicht gestartet oder die Benutzerfreigabe wurde abgebrochen.");
}


// Finalises the state, so each state can be used for one digest only. The result is 64 lower-case
// characters, the form matchesExpectedInstallerDigest compares.
std::string hexDigest(crypto_hash_sha256_state& state)
{
    unsigned char digest[crypto_hash_sha256_BYTES];
    crypto_hash_sha256_final(&state, digest);
    char hex[2 * crypto_hash_sha256_BYTES + 1];
    sodium_bin2hex(hex, sizeof(hex), digest, sizeof(digest));
    return hex;
}

// Reads the whole file once in fixed chunks, handing each to the consumer.
template <typename Consume>
std::uint64_t readInChunks(int fd, Consume&& consume)
{
    std::vector<unsigned char> buffer(kChunkBytes);
    // Counts the bytes really delivered, which can differ from an earlier fstat size if the file
    // changes meanwhile.
    std::uint64_t total = 0;
    for (;;)
    {
        const auto count = ::read(fd, buffer.data(), buffer.size());
        if (count < 0 && errno == EINTR)
            continue;
        if (count < 0)
            throwRuntimeError("Installer ist unvollständig.");
        if (count == 0)
            return total;
        consume(buffer.data(), static_cast<std::size_t>(count));
        total += static_cast<std::uint64_t>(count);
    }
}

// A write may take fewer bytes than asked, so the rest is offered again: 40000 of 65536 written
// leaves 25536 to go. A result of 0 counts as failure, as retrying it could loop forever.
bool writeAll(int fd, const unsigned char* bytes, std::size_t count)
{
    while (count > 0)
    {
        const auto written = ::write(fd, bytes, count);
        if (written < 0 && errno == EINTR)
            continue;
        if (written <= 0)
            return false;
        bytes += written;
        count -= static_cast<std::size_t>(written);
    }
    return true;
}
} // namespace

InstallState detectInstallation(const ManagerSettings& settings, platform::InstallationSystem& system)
{
    using platform::RegistryRead;
    InstallState state;
    if (settings.uninstallKeyName.empty())
        return state;   // no entry to look for: not checked
    const auto& registry = system.machineRegistry();
    const std::string key = kUninstallKeyPrefix + settings.uninstallKeyName;

    const auto version = registry.readString(key, "DisplayVersion");
    if (version.status == RegistryRead::NotFound)
    {
        // A missing entry is a completed check with the answer "not installed"; a failed read
        // instead returns with installationChecked still false.
        state.installationChecked = true;
        return state;
    }
    // Registry text can carry its terminating NUL, which would make parseVersionTriple reject it.
    // Without a NUL, find gives npos and the whole text is kept.
    const auto text = version.text.substr(0, version.text.find('\0'));
    if (version.status != RegistryRead::Found || text.empty() || utf8ToWide(text).size() > kMaxDisplayVersionUnits)
        return state;
    state.installationChecked = true;
    state.registered = true;
    state.installedVersion = text;

    // A missing build number stays 0. A failed read withdraws installationChecked, although
    // registered and installedVersion stay filled in.
    const auto build = registry.readNumber(key, "KavroWindowsTestBuild");
    if (build.status == RegistryRead::Found)
        state.installedBuild = build.number;
    else if (build.status == RegistryRead::Failed)
        state.installationChecked = false;

    // Only an absolute folder is probed, since a relative one would be resolved against the
    // working directory.
    const auto location = registry.readString(key, "InstallLocation");
    if (location.status == RegistryRead::Found && !location.text.empty()
        && std::filesystem::path(location.text).is_absolute())
        state.standalonePresent = system.isRegularFile(std::filesystem::path(location.text) / "Kavro Synthesizer");
    state.vst3Present = system.isRegularFile(system.vst3ModulePath());
    return state;
}

std::optional<VersionTriple> parseVersionTriple(const std::string& text)
{
    // The longest valid text, "65535.65535.65535", has 17 characters.
    if (text.empty() || text.size() > 20)
        return std::nullopt;
    VersionTriple triple {};
    std::size_t component = 0;
    std::size_t digits = 0;
    std::uint32_t value = 0;
    // Runs one step past the end and treats the end as a dot, so the last component is stored by
    // the same branch as the others: "1.0.94" gives { 1, 0, 94 }.
    for (std::size_t i = 0; i <= text.size(); ++i)
    {
        const bool atEnd = i == text.size();
        const char c = atEnd ? '.' : text[i];
        if (c == '.')
        {
            if (digits == 0 || component >= 3 || (atEnd != (component == 2)))
                return std::nullopt;
            triple[component++] = static_cast<std::uint16_t>(value);
            digits = 0;
            value = 0;
            continue;
        }
        if (c < '0' || c > '9' || (digits == 1 && value == 0))
            return std::nullopt;   // not a digit, or a leading zero
        value = value * 10 + static_cast<std::uint32_t>(c - '0');
        ++digits;
        // Checked after each digit, so value is at most 65535 before the next multiplication and
        // cannot overflow, and the cast to 16 bits loses nothing.
        if (value > 65535)
            return std::nullopt;
    }
    return triple;
}

VersionState versionStateOf(bool registered, const std::string& installedVersion, std::uint32_t installedBuild)
{
    if (!registered)
        return VersionState::NotInstalled;
    const auto triple = parseVersionTriple(installedVersion);
    if (!triple)
        return VersionState::NeedsReview;
    // Arrays compare component by component from the left, so 1.1.0 ranks above 1.0.94.
    if (*triple > kPayloadVersion)
        return VersionState::NewerInstalled;
    if (*triple < kPayloadVersion)
    {
        // Only these two older releases have an update path.
        if (installedVersion == "1.0.91" || (installedVersion == "1.0.93" && installedBuild < kPayloadBuild))
            return VersionState::UpdateAvailable;
        return VersionState::NeedsReview;
    }
    // Must come before the comparison below, where an unknown build of 0 would pass for an older
    // one.
    if (installedBuild == 0)
        return VersionState::NeedsReview;
    if (installedBuild < kPayloadBuild)
        return VersionState::UpdateAvailable;
    return installedBuild == kPayloadBuild ? VersionState::UpToDate : VersionState::NewerInstalled;
}

std::filesystem::path payloadInstallerPath(const std::filesystem::path& programFolder)
{
    return programFolder / "Payload" / kPayloadInstallerName;
}

std::string hashInstallerFile(const std::filesystem::path& path)
{
    checkSafePath(path);
    // O_NOFOLLOW refuses a symbolic link as the last path component, and O_NONBLOCK keeps the open
    // from waiting on a FIFO. The file type is then checked on the descriptor, so it concerns the
    // same file that is hashed.
    Descriptor file { ::open(path.c_str(), O_RDONLY | O_NOFOLLOW | O_NONBLOCK | O_CLOEXEC) };
    if (file.fd < 0)
        throwRuntimeError("Installer ist nicht lesbar.");
    struct stat info {};
    if (::fstat(file.fd, &info) != 0 || !S_ISREG(info.st_mode))
        throwRuntimeError("Ungültiger Installer.");
    crypto_hash_sha256_state state;
    crypto_hash_sha256_init(&state);
    readInChunks(file.fd, [&state](const unsigned char* bytes, std::size_t count) {
        crypto_hash_sha256_update(&state, bytes, count);
    });
    return hexDigest(state);
}

bool matchesExpectedInstallerDigest(const ManagerSettings& settings, std::uint64_t size, const std::string& digest)
{
    // Both lengths are checked so that an unset, empty digest in the settings cannot match an
    // empty argument.
    return settings.expectedInstallerSize && size == *settings.expectedInstallerSize && digest.size() == 64
        && settings.expectedInstallerDigest.size() == 64 && digest == settings.expectedInstallerDigest;
}

bool verifyPayloadInstaller(const ManagerSettings& settings, const std::filesystem::path& path)
{
    // Throws if the file is missing instead of returning false. Comparing sizes first avoids
    // hashing a file that cannot match.
    const auto size = std::filesystem::file_size(path);
    if (!settings.expectedInstallerSize || size != *settings.expectedInstallerSize)
        return false;
    return matchesExpectedInstallerDigest(settings, size, hashInstallerFile(path));
}

// A file of the wrong kind, size or digest ends in throwBlocked; a failure to make, fill, seal or
// reopen the copy ends in throwNotStarted.
int launchInstaller(const ManagerSettings& settings, const std::filesystem::path& path,
                    platform::InstallationSystem& system)
{
    checkSafePath(path);
    // An open descriptor does not keep a Linux file still, so the checked
    // bytes are copied into a sealed memory file and that copy is what runs.
    Descriptor file { ::open(path.c_str(), O_RDONLY | O_NOFOLLOW | O_NONBLOCK | O_CLOEXEC) };
    struct stat info {};
    if (file.fd < 0 || ::fstat(file.fd, &info) != 0 || !S_ISREG(info.st_mode) || !settings.expectedInstallerSize
        || static_cast<std::uint64_t>(info.st_size) != *settings.expectedInstallerSize)
        throwBlocked();

    // Asked executable, so that vm.memfd_noexec 1 does not make it a copy that
    // cannot run; a kernel before 6.3 refuses the flag it does not know.
    constexpr unsigned kCopyFlags = MFD_ALLOW_SEALING | MFD_CLOEXEC;
    Descriptor copy { system.createMemoryFile("kavro-installer", kCopyFlags | MFD_EXEC) };
    if (copy.fd < 0 && errno == EINVAL)
        copy.fd = system.createMemoryFile("kavro-installer", kCopyFlags);
    if (copy.fd < 0)
        throwNotStarted();   // also vm.memfd_noexec 2, which refuses an executable memory file
    crypto_hash_sha256_state state;
    crypto_hash_sha256_init(&state);
    bool copied = true;
    const auto total = readInChunks(file.fd, [&](const unsigned char* bytes, std::size_t count) {
        crypto_hash_sha256_update(&state, bytes, count);
        // After a failed write, copied stays false and nothing more is written; the result is
        // tested once reading ends.
        copied = copied && writeAll(copy.fd, bytes, count);
    });
    // Sealing comes before the digest is judged, so the contents cannot change between the verdict
    // and the run. F_SEAL_SEAL also fixes the set of seals.
    if (!copied || ::fcntl(copy.fd, F_ADD_SEALS, F_SEAL_WRITE | F_SEAL_SHRINK | F_SEAL_GROW | F_SEAL_SEAL) != 0)
        throwNotStarted();
    // Uses the bytes read, not the earlier fstat size, so a file that grew or shrank during
    // copying is blocked.
    if (!matchesExpectedInstallerDigest(settings, total, hexDigest(state)))
        throwBlocked();

    // A descriptor with write access cannot be executed: run a read-only one.
    Descriptor readOnly { ::open(("/proc/self/fd/" + std::to_string(copy.fd)).c_str(), O_RDONLY | O_CLOEXEC) };
    if (readOnly.fd < 0)
        throwNotStarted();
    ::close(copy.fd);
    // The writable descriptor had to stay open until its /proc path was reopened, and must be
    // closed before the run because Linux refuses to execute a file open for writing. Setting -1
    // marks it as closed, as its number may be reused.
    copy.fd = -1;
    return system.runSealedExecutable(readOnly.fd, kPayloadInstallerName);
}

pid_t openInBrowser(const std::string& url)
{
    utf8ToWide(url);
    return platform::startBrowser(url);
}

void openInstalledAppsSettings() {}
} // namespace kavro::manager
