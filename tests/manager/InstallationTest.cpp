/*
 * Checks installation detection, the rating of versions, the check and launch of the payload
 * installer, and the opening of a browser, using real files in temporary folders.
 * TestInstallationSystem sits between the code under test and the platform: it passes calls on to
 * the real implementation, but lets a test count file probes, refuse memory files or act just
 * before a start. Launched programs are small shell scripts that report back through their exit
 * code or a file they write. Those tests therefore need a Linux system with /bin/sh and /proc.
 */
#include "manager/Installation.h"

#include "manager/SafeFiles.h"
#include "manager/ServiceClient.h"

#include "support/Expect.h"
#include "support/TemporaryFolder.h"

#include <gtest/gtest.h>

#include <cerrno>
#include <chrono>
#include <sstream>
#include <sys/socket.h>
#include <thread>

#include <sys/wait.h>
#include <unistd.h>

namespace kavro::manager
{
namespace
{
namespace fs = std::filesystem;
using test::expectRuntimeError;
using test::readFile;
using test::writeFile;

constexpr char kKeyName[] = "{KavroSynthesizer}";

// Real registry reading and process starting over the test's files; every file probe is counted.
class TestInstallationSystem : public platform::InstallationSystem
{
public:
    // Both members start from the same root. A test may point folder elsewhere afterwards, which
    // moves the probed VST3 path but leaves the registry reading its hive from root.
    explicit TestInstallationSystem(const fs::path& root) : registry(root / "HKEY_LOCAL_MACHINE.json"), folder(root) {}
    const platform::RegistryStore& machineRegistry() override { return registry; }
    fs::path vst3ModulePath() override { return folder / "vst3" / "Kavro Synthesizer.so"; }
    bool isRegularFile(const fs::path& path) override
    {
        // The count goes up whatever the answer, so zero means that nobody asked.
        ++probes;
        return InstallationSystem::isRegularFile(path);
    }
    int createMemoryFile(const char* name, unsigned flags) override
    {
        // Recorded before the refusal is considered, so refused requests show up in the list too.
        memoryFileFlags.push_back(flags);
        if (refuseMemoryFile && refuseMemoryFile(flags))
            return -1;   // errno set by the refusal
        return InstallationSystem::createMemoryFile(name, flags);
    }
    int runSealedExecutable(int memoryFile, const std::string& programName) override
    {
        // The memory file is already open when this hook runs, so a change to the installer's path
        // here comes after its creation and before the program starts.
        if (beforeRun)
            beforeRun();
        return InstallationSystem::runSealedExecutable(memoryFile, programName);
    }

    platform::RegistryStore registry;
    fs::path folder;
    int probes = 0;
    std::function<void()> beforeRun;
    // Must set errno when it returns true, because the caller sees the same -1 a failed system
    // call would give.
    std::function<bool(unsigned flags)> refuseMemoryFile;   // true: refused, errno set
    std::vector<unsigned> memoryFileFlags;
};

constexpr unsigned kExecutableMemoryFile = 0x0010;   // MFD_EXEC

// A script's last line: ls, run in the script's own process, lists what that process holds.
std::string listDescriptorsInto(const fs::path& listing)
{
    // exec replaces the shell, so ls keeps the descriptors the script was started with. The path
    // stands in single quotes and so must not contain one itself.
    return "exec ls -l /proc/self/fd > '" + listing.string() + "'\n";
}

// The targets of the listed descriptors above 2, without the one ls reads the listing through.
std::vector<std::string> inheritedTargets(const fs::path& listing)
{
    std::vector<std::string> targets;
    std::istringstream lines(readFile(listing));
    for (std::string line; std::getline(lines, line);)
    {
        // A line ending in "3 -> /memfd:x" describes a descriptor. Lines without an arrow, such as
        // the total that ls prints first, are skipped.
        const auto arrow = line.find(" -> ");
        if (arrow == std::string::npos)
            continue;
        // Searching backwards from just before the arrow finds the blank in front of the number.
        // In "00:00 3 -> /memfd:x" numberStart lands on the 3, and arrow + 4 skips the four
        // characters of " -> ".
        const auto numberStart = line.rfind(' ', arrow - 1) + 1;
        const auto target = line.substr(arrow + 4);
        // ls has the directory itself open while it reads it, and that shows up as a target like
        // /proc/123/fd. It belongs to ls and was not inherited.
        const bool listingItself = target.rfind("/proc/", 0) == 0 && target.size() > 3
            && target.compare(target.size() - 3, 3, "/fd") == 0;
        if (std::stoi(line.substr(numberStart, arrow - numberStart)) > 2 && !listingItself)
            targets.push_back(target);
    }
    return targets;
}

// A descriptor without close-on-exec, as JUCE's event loop holds one.
struct InheritableSocket
{
    // If socketpair fails, the expectation reports it and the destructor's close calls on -1 do
    // nothing but fail.
    int fds[2] = { -1, -1 };
    // Created without SOCK_CLOEXEC, so both ends would reach a started program unless the
    // launching code keeps them out.
    InheritableSocket() { EXPECT_EQ(::socketpair(AF_UNIX, SOCK_STREAM, 0, fds), 0); }
    ~InheritableSocket()
    {
        ::close(fds[0]);
        ::close(fds[1]);
    }
};

ManagerSettings installationSettings()
{
    // Size and digest of the expected installer are left at their defaults, which the verification
    // test relies on as "nothing expected".
    ManagerSettings settings;
    settings.uninstallKeyName = kKeyName;
    return settings;
}

// Each case writes its own hive, or none, and compares the whole detected state. It also checks
// whether any file was probed: without an accepted uninstall entry the count must stay at zero.
TEST(InstallationDetection, ReadsTheUninstallEntryAndProbesOnlyWhenRegistered)
{
    test::TemporaryFolder folder;
    fs::create_directories(folder / "vst3");
    fs::create_directories(folder / "install");
    writeFile(folder / "vst3" / "Kavro Synthesizer.so", "so");
    writeFile(folder / "install" / "Kavro Synthesizer", "program");
    // A program really exists at this relative place, so the relative location case would find it
    // if such a path were resolved against the current directory.
    fs::create_directories(folder / "relative-base" / "install");
    writeFile(folder / "relative-base" / "install" / "Kavro Synthesizer", "program");

    const std::string key = std::string(kUninstallKeyPrefix) + kKeyName;
    struct Case
    {
        const char* what;
        // An empty object is a different case from no value: it writes a hive whose uninstall key
        // exists but holds no values.
        std::optional<Json> values;   // nothing: no hive file
        InstallState expected;
        bool probed;
    };
    // Starts from a complete entry and overwrites only the given values, so each case differs from
    // the valid one in a single point.
    const auto installed = [&](Json changes) {
        Json values = { { "DisplayVersion", "1.0.94" }, { "KavroWindowsTestBuild", 12 },
                        { "InstallLocation", (folder / "install").string() } };
        values.update(changes);
        return values;
    };
    // The length limit for the display version lies between 255 and 256 characters. A missing
    // build value gives build 0 and still counts as checked, while one of the wrong type also
    // gives 0 but clears installationChecked. Both remain registered and are probed.
    const Case cases[] = {
        { "no hive file", std::nullopt, { true, false, false, false, "", 0 }, false },
        { "no entry", Json::object(), { true, false, false, false, "", 0 }, false },
        { "everything", installed(Json::object()), { true, true, true, true, "1.0.94", 12 }, true },
        { "display version of 255 characters", installed({ { "DisplayVersion", std::string(255, '1') } }),
          { true, true, true, true, std::string(255, '1'), 12 }, true },
        { "display version of 256 characters", installed({ { "DisplayVersion", std::string(256, '1') } }), {}, false },
        { "empty display version", installed({ { "DisplayVersion", "" } }), {}, false },
        { "display version not a string", installed({ { "DisplayVersion", 1 } }), {}, false },
        { "no build value", [&] { auto v = installed(Json::object()); v.erase("KavroWindowsTestBuild"); return v; }(),
          { true, true, true, true, "1.0.94", 0 }, true },
        { "build value of another type", installed({ { "KavroWindowsTestBuild", "12" } }),
          { false, true, true, true, "1.0.94", 0 }, true },
        { "relative install location", installed({ { "InstallLocation", "relative-base/install" } }),
          { true, true, true, false, "1.0.94", 12 }, true },
    };
    for (const auto& c : cases)
    {
        SCOPED_TRACE(c.what);
        // A fresh folder for each case, so none can read a hive left by another.
        test::TemporaryFolder hiveFolder;
        TestInstallationSystem system(hiveFolder.path());
        system.folder = folder.path();
        if (c.values)
            writeFile(hiveFolder / "HKEY_LOCAL_MACHINE.json", Json { { key, *c.values } }.dump());
        // The current directory belongs to the whole process, so it is put back straight after the
        // call.
        const auto cwd = fs::current_path();
        fs::current_path(folder.path());   // the relative location exists from here
        const auto state = detectInstallation(installationSettings(), system);
        fs::current_path(cwd);
        EXPECT_EQ(state.installationChecked, c.expected.installationChecked);
        EXPECT_EQ(state.registered, c.expected.registered);
        EXPECT_EQ(state.vst3Present, c.expected.vst3Present);
        EXPECT_EQ(state.standalonePresent, c.expected.standalonePresent);
        EXPECT_EQ(state.installedVersion, c.expected.installedVersion);
        EXPECT_EQ(state.installedBuild, c.expected.installedBuild);
        EXPECT_EQ(system.probes > 0, c.probed);
    }
}

TEST(InstallationDetection, TheRegistryMatchesKeyPathsWithoutLetterCaseAndReportsAnUnreadableHive)
{
    // The store is created before its file exists and is used again after the file is rewritten,
    // so reads have to reflect the current contents. Key path and value name both differ in letter
    // case from what is asked for.
    test::TemporaryFolder folder;
    platform::RegistryStore store(folder / "hive.json");
    writeFile(folder / "hive.json", R"({"software\\MICROSOFT\\windows\\CurrentVersion\\uninstall\\{kavrosynthesizer}":{"displayversion":"1.0.93"}})");
    const auto value = store.readString(std::string(kUninstallKeyPrefix) + kKeyName, "DisplayVersion");
    EXPECT_EQ(value.status, platform::RegistryRead::Found);
    EXPECT_EQ(value.text, "1.0.93");

    writeFile(folder / "hive.json", "{ broken");
    EXPECT_EQ(store.readString("a", "b").status, platform::RegistryRead::Failed);
    TestInstallationSystem system(folder.path());
    // Valid JSON, but an array instead of an object, which must count as unreadable and not as an
    // empty registry.
    writeFile(folder / "HKEY_LOCAL_MACHINE.json", "[1.5]");
    EXPECT_FALSE(detectInstallation(installationSettings(), system).installationChecked);
}

// Whether the installation counts as checked, seen by an account the folder
// modes apply to: as root, a child that has become the unprivileged user 65534.
bool checkedAsUnprivilegedUser(const fs::path& hiveFolder)
{
    // Shared by both branches, so the same detection runs either in this process or in the child.
    const auto check = [&] {
        TestInstallationSystem system(hiveFolder);
        return detectInstallation(installationSettings(), system).installationChecked;
    };
    // Root bypasses folder modes, so only an ordinary account can run the check directly.
    if (!test::runsAsRoot())
        return check();
    // The child answers through its exit code: 1 for checked, 0 for not checked, 2 if it could not
    // give up its rights. The group must change first, since after setuid the process may no
    // longer change it. _exit skips the exit handlers and buffered output copied from the test
    // process.
    const pid_t child = ::fork();
    if (child == 0)
        ::_exit(::setgid(65534) == 0 && ::setuid(65534) == 0 ? (check() ? 1 : 0) : 2);
    int status = 0;
    ::waitpid(child, &status, 0);
    // Without this, a child that failed to change accounts would look like "not checked" and let
    // the negative cases pass for the wrong reason.
    EXPECT_TRUE(WIFEXITED(status) && WEXITSTATUS(status) != 2);
    return WIFEXITED(status) && WEXITSTATUS(status) == 1;
}

TEST(InstallationDetection, AHiveThatCannotBeLookedAtIsNotReadAsNoInstallation)
{
    test::TemporaryFolder folder;
    // The unprivileged user has to pass through this folder to reach the readable hive, or the
    // positive case would fail as well.
    fs::permissions(folder.path(), fs::perms(0755));
    for (const char* name : { "open", "closed" })
    {
        fs::create_directories(folder / name / "Registry");
        writeFile(folder / name / "Registry" / "HKEY_LOCAL_MACHINE.json", "{}");
        fs::permissions(folder / name / "Registry" / "HKEY_LOCAL_MACHINE.json", fs::perms(0644));
    }
    fs::permissions(folder / "closed", fs::perms::none);   // the hive's folder cannot be searched
    EXPECT_TRUE(checkedAsUnprivilegedUser(folder / "open" / "Registry"));     // no entry: checked, not installed
    EXPECT_FALSE(checkedAsUnprivilegedUser(folder / "closed" / "Registry"));  // EACCES: not verified
    // Gives the owner access again, so that the contents can be removed even when the test is not
    // run as root.
    fs::permissions(folder / "closed", fs::perms::owner_all);

    // The link points to itself, so resolving any path through it never ends at a real folder.
    fs::create_directory_symlink(folder / "loop", folder / "loop");
    EXPECT_FALSE(checkedAsUnprivilegedUser(folder / "loop"));   // ELOOP: not verified
}

TEST(VersionState, RatesTheInstalledReleaseAgainstThePayload)
{
    struct Case
    {
        std::string version;
        std::uint32_t build;
        VersionState expected;
    };
    using V = VersionState;
    // The payload is 1.0.94 build 12. With the same version the build decides: 11 is older, 12
    // equal, 13 newer, and 0 needs review. A higher version is newer whatever its build. Among
    // lower ones, 1.0.91 is updatable with build 0 or 99, 1.0.93 with 0 or 11 but not 12, and
    // 1.0.92 needs review. Text that is not exactly three plain numbers up to 65535, without sign,
    // leading zero or trailing characters, needs review too.
    const Case cases[] = {
        { "1.0.94", 0, V::NeedsReview }, { "1.0.94", 11, V::UpdateAvailable }, { "1.0.94", 1, V::UpdateAvailable },
        { "1.0.94", 12, V::UpToDate }, { "1.0.94", 13, V::NewerInstalled },
        { "1.0.95", 0, V::NewerInstalled }, { "1.1.0", 12, V::NewerInstalled }, { "2.0.0", 0, V::NewerInstalled },
        { "1.0.91", 0, V::UpdateAvailable }, { "1.0.91", 99, V::UpdateAvailable },
        { "1.0.93", 0, V::UpdateAvailable }, { "1.0.93", 11, V::UpdateAvailable }, { "1.0.93", 12, V::NeedsReview },
        { "1.0.92", 0, V::NeedsReview }, { "1.0.9", 0, V::NeedsReview }, { "0.9.99", 0, V::NeedsReview },
        { "01.0.94", 12, V::NeedsReview }, { "1.0", 12, V::NeedsReview }, { "1.0.94.1", 12, V::NeedsReview },
        { "1.0.94 ", 12, V::NeedsReview }, { "1.0.65536", 12, V::NeedsReview }, { "1..94", 12, V::NeedsReview },
        { "+1.0.94", 12, V::NeedsReview }, { "", 12, V::NeedsReview }, { "1.0.94a", 12, V::NeedsReview },
    };
    for (const auto& c : cases)
        EXPECT_EQ(versionStateOf(true, c.version, c.build), c.expected) << '"' << c.version << "\" build " << c.build;
    // Not being registered outweighs a version and build that would otherwise be up to date.
    EXPECT_EQ(versionStateOf(false, "1.0.94", 12), V::NotInstalled);
    EXPECT_EQ(parseVersionTriple("65535.0.10"), (VersionTriple { 65535, 0, 10 }));
}

class PayloadInstaller : public ::testing::Test
{
protected:
    test::TemporaryFolder folder;
    // Built from folder, so it must stay declared after it.
    fs::path installer = payloadInstallerPath(folder.path());

    // Creates only the surrounding folder; each test puts its own file or link at the installer
    // path.
    void SetUp() override { fs::create_directories(installer.parent_path()); }

    // Takes size and digest from the file as it is at the moment of the call. Tests that tamper
    // with the installer must call this first.
    ManagerSettings expecting(const fs::path& file)
    {
        auto settings = installationSettings();
        settings.expectedInstallerSize = fs::file_size(file);
        settings.expectedInstallerDigest = hashInstallerFile(file);
        return settings;
    }

    void writeScript(const std::string& body)
    {
        writeFile(installer, "#!/bin/sh\n" + body);
        fs::permissions(installer, fs::perms(0700));
    }
};

TEST_F(PayloadInstaller, VerifiesExactlyTheExpectedBytes)
{
    writeFile(installer, "abc");
    // Compared with a written-out digest, because expecting() uses the same hash function and
    // could not reveal an error in it.
    EXPECT_EQ(hashInstallerFile(installer), "ba7816bf8f01cfea414140de5dae2223b00361a396177a9cb410ff61f20015ad");
    const auto settings = expecting(installer);
    EXPECT_TRUE(verifyPayloadInstaller(settings, installer));

    // The first two differ in length. "abd" has the right size, so only the digest can tell it
    // apart.
    for (const char* changed : { "abcd", "ab", "abd" })
    {
        writeFile(installer, changed);
        EXPECT_FALSE(verifyPayloadInstaller(settings, installer)) << changed;
    }
    writeFile(installer, "abc");
    EXPECT_FALSE(verifyPayloadInstaller(installationSettings(), installer));   // nothing expected: not verified

    // With the file gone, verifyPayloadInstaller lets the filesystem error through with the path
    // in it, whereas launchInstaller reports its own blocked message.
    fs::remove_all(installer.parent_path());
    try
    {
        verifyPayloadInstaller(settings, installer);
        ADD_FAILURE() << "no error for a missing Payload folder";
    }
    catch (const fs::filesystem_error& error)
    {
        EXPECT_EQ(error.path1(), installer);
    }
    expectRuntimeError([&] { launchInstaller(settings, installer); },
                       "Installerprüfung fehlgeschlagen. Installation wurde blockiert.");
}

TEST_F(PayloadInstaller, RefusesALink)
{
    writeFile(folder / "real.exe", "abc");
    // Taken from the link's target, so size and digest would match and the link alone is the
    // reason for the refusal.
    const auto settings = expecting(folder / "real.exe");
    fs::create_symlink(folder / "real.exe", installer);
    test::handToAnotherUser(installer.parent_path());
    expectRuntimeError([&] { verifyPayloadInstaller(settings, installer); }, "Verknüpfte Datenpfade sind nicht erlaubt.");
    expectRuntimeError([&] { launchInstaller(settings, installer); }, "Verknüpfte Datenpfade sind nicht erlaubt.");
}

TEST_F(PayloadInstaller, RunsTheCheckedFileWithoutArgumentsAndReturnsItsExitCode)
{
    const auto record = folder / "arguments";
    struct Case
    {
        std::string body;
        int code;
    };
    // Normal exit codes come back unchanged. A script killed by a signal gives 128 plus the signal
    // number, here 137, as shells report it.
    const Case cases[] = {
        { "echo $# > '" + record.string() + "'\nexit 0\n", 0 },
        { "echo $# > '" + record.string() + "'\nexit 7\n", 7 },
        { "kill -9 $$\n", 128 + 9 },
    };
    for (const auto& c : cases)
    {
        writeScript(c.body);
        EXPECT_EQ(launchInstaller(expecting(installer), installer), c.code) << c.body;
    }
    // The second script overwrote the first one's record and the third writes none, so this is the
    // argument count of the run that returned 7.
    EXPECT_EQ(readFile(record), "0\n");

    writeScript("exit 3\n");
    auto settings = expecting(installer);
    writeScript("exit 4\n");   // same size, other bytes
    expectRuntimeError([&] { launchInstaller(settings, installer); },
                       "Installerprüfung fehlgeschlagen. Installation wurde blockiert.");

    // These bytes match their own digest and pass the check, but the kernel cannot execute them.
    // The error must then be the one for a failed start, not for a failed check.
    writeFile(installer, "not a program at all");
    settings = expecting(installer);
    expectRuntimeError([&] { launchInstaller(settings, installer); },
                       "Installer wurde nicht gestartet oder die Benutzerfreigabe wurde abgebrochen.");
}

TEST_F(PayloadInstaller, AFileRewrittenAfterTheCheckNeverRunsInItsNewForm)
{
    writeScript("exit 5\n");
    const auto settings = expecting(installer);
    TestInstallationSystem system(folder.path());
    // Replaces the file at the installer path once the launch has reached its last step. Exit code
    // 5 shows that the checked bytes were run.
    system.beforeRun = [&] { writeScript("exit 6\n"); };
    EXPECT_EQ(launchInstaller(settings, installer, system), 5);
    // Proves that the hook really rewrote the file; otherwise the 5 above would say nothing.
    EXPECT_EQ(readFile(installer), "#!/bin/sh\nexit 6\n");
}

TEST_F(PayloadInstaller, TheInstallerInheritsOnlyItsOwnMemoryFile)
{
    // Has to be open before the launch, so that there is a descriptor which could be inherited.
    const InheritableSocket leak;
    const auto listing = folder / "descriptors";
    writeScript(listDescriptorsInto(listing));
    TestInstallationSystem system(folder.path());
    ASSERT_EQ(launchInstaller(expecting(installer), installer, system), 0);
    // Only the memory file the interpreter reads the script from.
    const auto targets = inheritedTargets(listing);
    ASSERT_EQ(targets.size(), 1u) << readFile(listing);
    // Only the start is compared, because the kernel appends a note to the name of a memory file
    // when it lists it.
    EXPECT_EQ(targets.front().rfind("/memfd:kavro-installer", 0), 0u) << targets.front();
}

TEST_F(PayloadInstaller, TheCopyIsMadeExecutableWhereTheKernelKnowsHow)
{
    writeScript("exit 0\n");
    const auto settings = expecting(installer);
    struct Case
    {
        const char* what;
        int refusalErrno;   // for a request with the executable flag; 0: none
        std::size_t requests;
        bool runs;
    };
    // EINVAL leads to a second request without the executable flag, which succeeds. EACCES is
    // final: one request, no retry, and the launch reports that the installer was not started.
    const Case cases[] = {
        { "kernel 6.3 or later", 0, 1, true },
        { "older kernel: the flag is unknown", EINVAL, 2, true },
        { "vm.memfd_noexec 2: executable memory files refused", EACCES, 1, false },
    };
    for (const auto& c : cases)
    {
        SCOPED_TRACE(c.what);
        TestInstallationSystem system(folder.path());
        // Refuses only requests that carry the executable flag, so a retry without it reaches the
        // real system call.
        system.refuseMemoryFile = [&c](unsigned flags) {
            errno = c.refusalErrno;
            return c.refusalErrno != 0 && (flags & kExecutableMemoryFile) != 0;
        };
        if (c.runs)
            EXPECT_EQ(launchInstaller(settings, installer, system), 0);
        else
            expectRuntimeError([&] { launchInstaller(settings, installer, system); },
                               "Installer wurde nicht gestartet oder die Benutzerfreigabe wurde abgebrochen.");
        ASSERT_EQ(system.memoryFileFlags.size(), c.requests);
        EXPECT_NE(system.memoryFileFlags.front() & kExecutableMemoryFile, 0u);
        // With one request the last is also the first and carries the flag; with two, the second
        // must have dropped it.
        EXPECT_EQ(system.memoryFileFlags.back() & kExecutableMemoryFile, c.requests == 1 ? kExecutableMemoryFile : 0u);
    }
}

// Polls until the child has ended and returns its status. After ten seconds it gives up with -1,
// which matches none of the exit codes expected here, so a hanging child fails the test instead of
// blocking it.
int waitForChild(pid_t child)
{
    const auto deadline = std::chrono::steady_clock::now() + std::chrono::seconds(10);
    while (std::chrono::steady_clock::now() < deadline)
    {
        if (const auto status = platform::finishedChildStatus(child))
            return *status;
        std::this_thread::sleep_for(std::chrono::milliseconds(5));
    }
    return -1;
}

TEST(Browser, PassesTheUrlAsOneUnchangedArgumentWithoutAShell)
{
    test::TemporaryFolder folder;
    const auto record = folder / "arguments";
    writeFile(folder / "xdg-open", "#!/bin/sh\nprintf '%s\\n' \"$#\" \"$@\" > '" + record.string() + "'\nexit 3\n");
    fs::permissions(folder / "xdg-open", fs::perms(0700));
    // The test's folder comes first so that its xdg-open is found, while the system folders still
    // provide ls for the second script.
    test::ScopedEnvironment path("PATH", folder.path().string() + ":/usr/bin:/bin");

    // A shell would split this at the blank and the ampersand and run the substitutions, leaving a
    // file named pwned behind.
    const std::string url = "https://idp.test/a b?q=\"x\";y='z'&c=$(touch " + (folder / "pwned").string() + ")`id`";
    EXPECT_EQ(waitForChild(openInBrowser(url)), 3);
    EXPECT_EQ(readFile(record), "1\n" + url + "\n");
    EXPECT_FALSE(fs::exists(folder / "pwned"));

    // Nothing of ours reaches it.
    const InheritableSocket leak;
    const auto listing = folder / "descriptors";
    writeFile(folder / "xdg-open", "#!/bin/sh\n" + listDescriptorsInto(listing));
    // Waiting for the child also makes sure that the listing is complete before it is read.
    EXPECT_EQ(waitForChild(openInBrowser("https://idp.test/")), 0);
    EXPECT_TRUE(inheritedTargets(listing).empty()) << readFile(listing);

    // No xdg-open can be found now, and openInBrowser has to report that itself by throwing rather
    // than by returning a child that fails later.
    test::ScopedEnvironment empty("PATH", (folder / "nothing-here").string());
    expectRuntimeError([&] { openInBrowser("https://idp.test/"); }, "Der Standardbrowser konnte nicht geöffnet werden.");
}
} // namespace
} // namespace kavro::manager
