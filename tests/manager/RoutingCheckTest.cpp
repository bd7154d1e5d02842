#include "manager/RoutingCheck.h"

#include "support/Expect.h"
#include "support/ScriptedTransport.h"
#include "support/TemporaryFolder.h"

#include <gtest/gtest.h>

#include <sys/stat.h>

namespace kavro::manager
{
namespace
{
namespace fs = std::filesystem;
using platform::EntryFileState;
using test::readFile;
using test::writeFile;

constexpr char kScheme[] = "com.kavro.manager";
constexpr char kNotReady[] = "Callback scope is not ready for the current non-elevated user";

std::string desktopEntry(const std::string& exec, const std::string& name = kDisplayName,
                         const std::string& extra = {})
{
    return "[Desktop Entry]\n# written by the installer\n\nType=Application\nName=" + name
        + "\nMimeType=x-scheme-handler/" + kScheme + ";\nExec=" + exec + "\n" + extra;
}

// The real file reading over temporary folders; where the program runs,
// elevation and the desktop names are the test's, and a hook sees every read.
class TestRoutingSystem : public platform::RoutingSystem
{
public:
    explicit TestRoutingSystem(const fs::path& rootFolder) : root(rootFolder)
    {
        fs::create_directories(machineApplicationsFolder());
        fs::create_directories(userDataFolder() / "applications");
        fs::create_directories(userConfigFolder());
    }
    fs::path modulePath() override { return module; }
    bool elevated() override { return runsElevated; }
    fs::path machineApplicationsFolder() override { return root / "usr-share-applications"; }
    fs::path userDataFolder() override { return root / "data"; }
    fs::path userConfigFolder() override { return root / "config"; }
    std::vector<std::string> currentDesktops() override { return desktops; }
    platform::EntryFileSnapshot readEntryFile(const fs::path& file) override
    {
        auto snapshot = RoutingSystem::readEntryFile(file);
        if (afterRead)
            afterRead(file);
        return snapshot;
    }

    fs::path root;
    fs::path module = kMachineProgramPath;
    bool runsElevated = false;
    std::vector<std::string> desktops;
    std::function<void(const fs::path&)> afterRead;

    fs::path machineFile() { return machineApplicationsFolder() / (std::string(kScheme) + ".desktop"); }
    fs::path userFile() { return userDataFolder() / "applications" / (std::string(kScheme) + ".desktop"); }
    std::string machineCommand() { return expectedOpenCommand(kMachineProgramPath); }
    std::string userCommand() { return expectedOpenCommand(userProgramPath(userDataFolder())); }
};

TEST(RoutingCheck, IsReadyOnlyForTheExactArrangementAndRepairsOnlyOurOwnLeftovers)
{
    using System = TestRoutingSystem;
    struct Case
    {
        const char* what;
        std::function<void(System&)> arrange;
        bool ready;
        bool userFileRemains;   // after the check
    };
    const Case cases[] = {
        { "per-machine program, per-machine entry, nothing per user", [](System&) {}, true, false },
        { "elevated", [](System& s) { s.runsElevated = true; }, false, false },
        { "elevated with a stale per-user entry",
          [](System& s) { s.runsElevated = true; writeFile(s.userFile(), desktopEntry(s.userCommand())); }, false, true },
        { "run from the per-user location", [](System& s) { s.module = userProgramPath(s.userDataFolder()); }, false, false },
        { "run from another copy", [](System& s) { s.module = "/tmp/Kavro Software Manager"; }, false, false },
        { "module path in another letter case",
          [](System& s) { s.module = "/opt/Kavro Audio/Kavro Software Manager/kavro software manager"; }, false, false },
        { "no per-machine entry", [](System& s) { fs::remove(s.machineFile()); }, false, false },
        { "display name in another letter case",
          [](System& s) { writeFile(s.machineFile(), desktopEntry(s.machineCommand(), "Kavro software manager")); }, false, false },
        { "one more key",
          [](System& s) { writeFile(s.machineFile(), desktopEntry(s.machineCommand(), kDisplayName, "Icon=kavro\n")); }, false, false },
        { "a second group",
          [](System& s) { writeFile(s.machineFile(), desktopEntry(s.machineCommand(), kDisplayName, "[Desktop Action x]\nName=x\n")); }, false, false },
        { "a key twice",
          [](System& s) { writeFile(s.machineFile(), desktopEntry(s.machineCommand(), kDisplayName, "Type=Application\n")); }, false, false },
        { "another command",
          [](System& s) { writeFile(s.machineFile(), desktopEntry("\"/usr/bin/other\" %u")); }, false, false },
        { "the command without its argument",
          [](System& s) { writeFile(s.machineFile(), desktopEntry("\"" + std::string(kMachineProgramPath) + "\"")); }, false, false },
        { "the per-machine entry is a link",
          [](System& s) {
              writeFile(s.root / "elsewhere.desktop", desktopEntry(s.machineCommand()));
              fs::remove(s.machineFile());
              fs::create_symlink(s.root / "elsewhere.desktop", s.machineFile());
          }, false, false },
        { "per-user entry for the per-user program",
          [](System& s) { writeFile(s.userFile(), desktopEntry(s.userCommand())); }, true, false },
        { "per-user copy of the per-machine entry",
          [](System& s) { writeFile(s.userFile(), desktopEntry(s.machineCommand())); }, true, false },
        { "per-user entry naming another program",
          [](System& s) { writeFile(s.userFile(), desktopEntry("\"/usr/bin/other\" %u")); }, false, true },
        { "per-user entry that cannot be read",
          [](System& s) { writeFile(s.userFile(), desktopEntry(s.userCommand()) + "not an entry\n"); }, false, true },
        { "per-user entry changed between the first read and the deletion",
          [](System& s) {
              writeFile(s.userFile(), desktopEntry(s.userCommand()));
              s.afterRead = [&s, done = false](const fs::path& file) mutable {
                  if (file == s.userFile() && !done)
                      done = true, writeFile(s.userFile(), desktopEntry(s.machineCommand()));
              };
          }, false, true },
        { "per-user entry created after the first read",
          [](System& s) {
              s.afterRead = [&s, done = false](const fs::path& file) mutable {
                  if (file == s.userFile() && !done)
                      done = true, writeFile(s.userFile(), desktopEntry(s.userCommand()));
              };
          }, false, true },
        { "a user default naming another desktop file",
          [](System& s) {
              writeFile(s.userConfigFolder() / "mimeapps.list",
                        std::string("[Default Applications]\nx-scheme-handler/") + kScheme + "=other.desktop;\n");
          }, false, false },
        { "a desktop's own default naming another desktop file",
          [](System& s) {
              s.desktops = { "gnome" };
              writeFile(s.userConfigFolder() / "gnome-mimeapps.list",
                        std::string("[Default Applications]\nx-scheme-handler/") + kScheme + "=other.desktop\n");
          }, false, false },
        { "an added association in the data folder's list",
          [](System& s) {
              writeFile(s.userDataFolder() / "applications" / "mimeapps.list",
                        std::string("[Added Associations]\nx-scheme-handler/") + kScheme + "=other.desktop;"
                            + kScheme + ".desktop;\n");
          }, false, false },
        { "a user default naming the scheme's own entry",
          [](System& s) {
              writeFile(s.userConfigFolder() / "mimeapps.list",
                        std::string("[Default Applications]\nx-scheme-handler/") + kScheme + "=" + kScheme
                            + ".desktop;\ntext/html=firefox.desktop\n");
          }, true, false },
        { "another per-user desktop file listing the scheme",
          [](System& s) {
              fs::create_directories(s.userDataFolder() / "applications" / "vendor");
              writeFile(s.userDataFolder() / "applications" / "vendor" / "grabber.desktop",
                        std::string("[Desktop Entry]\nType=Application\nName=Grabber\nExec=grab %u\nMimeType=text/plain;x-scheme-handler/")
                            + kScheme + ";\n");
          }, false, false },
    };

    for (const auto& c : cases)
    {
        SCOPED_TRACE(c.what);
        test::TemporaryFolder folder;
        TestRoutingSystem system(folder.path());
        writeFile(system.machineFile(), desktopEntry(system.machineCommand()));
        c.arrange(system);
        std::map<fs::path, std::string> userListsBefore;
        for (const auto& list : { system.userConfigFolder() / "mimeapps.list",
                                  system.userConfigFolder() / "gnome-mimeapps.list" })
            if (fs::exists(list))
                userListsBefore[list] = readFile(list);
        const auto userBefore = fs::exists(system.userFile()) ? readFile(system.userFile()) : std::string {};
        const bool userExisted = fs::exists(system.userFile());

        ManagerSettings settings = test::serviceSettings();
        if (c.ready)
            EXPECT_NO_THROW(RoutingCheck(settings, system));
        else
            test::expectRuntimeError([&] { RoutingCheck(settings, system); }, kNotReady);

        EXPECT_EQ(fs::exists(system.userFile()), c.userFileRemains);
        if (c.userFileRemains && userExisted && !system.afterRead)
            EXPECT_EQ(readFile(system.userFile()), userBefore);   // left byte for byte
        for (const auto& [list, content] : userListsBefore)
            EXPECT_EQ(readFile(list), content);
    }
}

TEST(RoutingCheck, EntryFilesAreReadStrictly)
{
    test::TemporaryFolder folder;
    auto& system = platform::linuxRoutingSystem();
    writeFile(folder / "good.desktop", "# comment\r\n\r\n[Desktop Entry]\r\nType = Application\r\nName=A=B\r\n");
    const auto good = system.readEntryFile(folder / "good.desktop");
    ASSERT_EQ(good.state, EntryFileState::Present);
    EXPECT_EQ(good.groups, std::vector<std::string> { "Desktop Entry" });
    ASSERT_EQ(good.entries.size(), 2u);
    EXPECT_EQ(good.entries[0].key, "Type");
    EXPECT_EQ(good.entries[0].value, "Application");
    EXPECT_EQ(good.entries[1].value, "A=B");

    EXPECT_EQ(system.readEntryFile(folder / "missing.desktop").state, EntryFileState::Absent);
    EXPECT_EQ(system.readEntryFile(folder / "no-folder" / "x.desktop").state, EntryFileState::Absent);

    writeFile(folder / "before-group", "Type=Application\n");
    writeFile(folder / "other-form", "[Desktop Entry]\nType\n");
    writeFile(folder / "bad-utf8", "[Desktop Entry]\nName=\xc3\n");
    writeFile(folder / "too-large", "[Desktop Entry]\n#" + std::string(platform::kMaxEntryFileBytes, 'x') + "\n");
    fs::create_symlink(folder / "good.desktop", folder / "link");
    ::mkfifo((folder / "fifo").c_str(), 0600);
    fs::create_directory(folder / "folder");
    for (const char* name : { "before-group", "other-form", "bad-utf8", "too-large", "link", "fifo", "folder" })
        EXPECT_EQ(system.readEntryFile(folder / name).state, EntryFileState::Unreadable) << name;
}
} // namespace
} // namespace kavro::manager
