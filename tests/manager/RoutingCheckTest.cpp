#include "manager/RoutingCheck.h"

#include "support/Expect.h"
#include "support/ScriptedTransport.h"
#include "support/TemporaryFolder.h"

#include <gtest/gtest.h>

#include <optional>

#include <sys/stat.h>
#include <unistd.h>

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
    explicit TestRoutingSystem(const fs::path& rootFolder, const std::string& dataFolderName = "data")
        : root(rootFolder), dataName(dataFolderName)
    {
        fs::create_directories(machineApplicationsFolder());
        fs::create_directories(userDataFolder() / "applications");
        fs::create_directories(userConfigFolder());
    }
    fs::path modulePath() override { return module; }
    fs::path machineProgramPath() override { return machineProgram; }
    bool elevated() override { return runsElevated; }
    fs::path machineApplicationsFolder() override { return root / "usr-share-applications"; }
    fs::path userDataFolder() override { return root / dataName; }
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
    std::string dataName;
    fs::path module = kMachineProgramPath;
    fs::path machineProgram = kMachineProgramPath;
    bool runsElevated = false;
    std::vector<std::string> desktops;
    std::function<void(const fs::path&)> afterRead;
    bool needsRootOwnedFolders = false;   // the case holds only where root owns the temporary folders

    fs::path machineFile() { return machineApplicationsFolder() / (std::string(kScheme) + ".desktop"); }
    fs::path userFile() { return userDataFolder() / "applications" / (std::string(kScheme) + ".desktop"); }
    std::string machineCommand() { return expectedOpenCommand(machineProgram); }
    std::string userCommand() { return expectedOpenCommand(userProgramPath(userDataFolder())); }
};

std::string ownDefault()
{
    return std::string("[Default Applications]\nx-scheme-handler/") + kScheme + "=" + kScheme + ".desktop;\n";
}

std::string grabberEntry(const std::string& lines)
{
    return "[Desktop Entry]\nType=Application\nName=Grabber\nExec=grab %u\n" + lines;
}

// The user's list kept elsewhere and linked in, naming the scheme's own entry; returns where it is kept.
fs::path linkUserList(TestRoutingSystem& s)
{
    writeFile(s.root / "dotfiles-mimeapps.list", ownDefault());
    fs::create_symlink(s.root / "dotfiles-mimeapps.list", s.userConfigFolder() / "mimeapps.list");
    return s.root / "dotfiles-mimeapps.list";
}

void writeOtherDesktopFile(TestRoutingSystem& s, const std::string& bytes)
{
    writeFile(s.userDataFolder() / "applications" / "grabber.desktop", bytes);
}

// The config folder kept elsewhere and linked in, as dotfile managers do.
void linkConfigFolder(TestRoutingSystem& s)
{
    fs::rename(s.userConfigFolder(), s.root / "dotfiles-config");
    fs::create_directory_symlink(s.root / "dotfiles-config", s.userConfigFolder());
}

// The installation under system/var/opt, reached as system/opt through a
// link, as on image-based systems; the running program's path is the resolved one.
void installBehindLink(TestRoutingSystem& s)
{
    const auto system = s.root / "system";
    fs::create_directories(system / "var" / "opt" / "Kavro Audio" / "Kavro Software Manager");
    fs::permissions(s.root, fs::perms(0755));
    fs::create_directory_symlink("var/opt", system / "opt");
    s.machineProgram = system / "opt" / "Kavro Audio" / "Kavro Software Manager" / "Kavro Software Manager";
    writeFile(system / "var" / "opt" / "Kavro Audio" / "Kavro Software Manager" / "Kavro Software Manager", "program");
    s.module = system / "var" / "opt" / "Kavro Audio" / "Kavro Software Manager" / "Kavro Software Manager";
    writeFile(s.machineFile(), desktopEntry(s.machineCommand()));
}

TEST(RoutingCheck, IsReadyOnlyForTheExactArrangementAndRepairsOnlyOurOwnLeftovers)
{
    using System = TestRoutingSystem;
    struct Case
    {
        const char* what;
        std::function<void(System&)> arrange;
        bool ready;
        bool userFileRemains;   // after the check
        const char* message = kNotReady;   // when not ready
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
        { "the per-machine entry links to a file anyone can write",
          [](System& s) {
              writeFile(s.root / "elsewhere.desktop", desktopEntry(s.machineCommand()));
              fs::permissions(s.root / "elsewhere.desktop", fs::perms(0666));
              fs::remove(s.machineFile());
              fs::create_symlink(s.root / "elsewhere.desktop", s.machineFile());
          }, false, false },
        { "installed behind root's link, as /opt -> var/opt",
          [](System& s) {
              s.needsRootOwnedFolders = true;
              installBehindLink(s);
          }, true, false },
        { "installed behind a link another user could change",
          [](System& s) {
              installBehindLink(s);
              test::handToAnotherUser(s.root / "system");
          }, false, false, "Verknüpfte Datenpfade sind nicht erlaubt." },
        { "per-user entry for the per-user program",
          [](System& s) { writeFile(s.userFile(), desktopEntry(s.userCommand())); }, true, false },
        { "per-user copy of the per-machine entry",
          [](System& s) { writeFile(s.userFile(), desktopEntry(s.machineCommand())); }, true, false },
        { "per-user entry naming another program",
          [](System& s) { writeFile(s.userFile(), desktopEntry("\"/usr/bin/other\" %u")); }, false, true },
        { "per-user entry for the per-user program, linked by a dotfile manager",
          [](System& s) {
              writeFile(s.root / "dotfiles.desktop", desktopEntry(s.userCommand()));
              fs::create_symlink(s.root / "dotfiles.desktop", s.userFile());
          }, false, true },
        { "per-user entry for the per-user program below a linked applications folder",
          [](System& s) {
              fs::rename(s.userDataFolder() / "applications", s.root / "dotfiles-applications");
              fs::create_directory_symlink(s.root / "dotfiles-applications", s.userDataFolder() / "applications");
              writeFile(s.userFile(), desktopEntry(s.userCommand()));
          }, false, true },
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
        { "a linked user list naming the scheme's own entry", [](System& s) { linkUserList(s); }, true, false },
        { "a user default naming another desktop file below a linked config folder",
          [](System& s) {
              linkConfigFolder(s);
              writeFile(s.userConfigFolder() / "mimeapps.list",
                        std::string("[Default Applications]\nx-scheme-handler/") + kScheme + "=other.desktop;\n");
          }, false, false },
        { "the scheme's own default below a linked config folder",
          [](System& s) {
              linkConfigFolder(s);
              writeFile(s.userConfigFolder() / "mimeapps.list", ownDefault());
          }, true, false },
        { "a linked user list anyone can write",
          [](System& s) { fs::permissions(linkUserList(s), fs::perms(0666)); }, false, false },
        { "a linked user list another user owns",
          [](System& s) {
              s.needsRootOwnedFolders = true;   // only root can make another user's file
              test::handToAnotherUser(linkUserList(s));
          }, false, false },
        { "a removed association hiding the scheme's entry",
          [](System& s) {
              writeFile(s.userConfigFolder() / "mimeapps.list",
                        std::string("[Removed Associations]\nx-scheme-handler/") + kScheme + "=other.desktop;" + kScheme
                            + ".desktop;\n");
          }, false, false },
        { "a removed association of another desktop file",
          [](System& s) {
              writeFile(s.userDataFolder() / "applications" / "mimeapps.list",
                        std::string("[Removed Associations]\nx-scheme-handler/") + kScheme + "=other.desktop;\n");
          }, true, false },
        { "another per-user desktop file listing the scheme",
          [](System& s) {
              fs::create_directories(s.userDataFolder() / "applications" / "vendor");
              writeFile(s.userDataFolder() / "applications" / "vendor" / "grabber.desktop",
                        std::string("[Desktop Entry]\nType=Application\nName=Grabber\nExec=grab %u\nMimeType=text/plain;x-scheme-handler/")
                            + kScheme + ";\n");
          }, false, false },
        { "a linked per-user desktop file listing the scheme, beside dangling ones",
          [](System& s) {
              writeFile(s.root / "grabber.desktop", grabberEntry("MimeType=x-scheme-handler/" + std::string(kScheme) + ";\n"));
              fs::create_symlink(s.root / "grabber.desktop", s.userDataFolder() / "applications" / "grabber.desktop");
              for (const char* name : { "a-gone.desktop", "z-gone.desktop" })
                  fs::create_symlink(s.root / "gone.desktop", s.userDataFolder() / "applications" / name);
          }, false, false },
        { "a per-user desktop file that stops parsing but names the scheme",
          [](System& s) { writeOtherDesktopFile(s, grabberEntry("not a line\nMimeType=x-scheme-handler/" + std::string(kScheme) + "\n")); },
          false, false },
        { "a per-user desktop file with bad UTF-8 that names the scheme in another letter case",
          [](System& s) { writeOtherDesktopFile(s, grabberEntry("Name=\xc3\nMimeType=X-Scheme-Handler/" + std::string(kScheme) + ";\n")); },
          false, false },
        { "a per-user desktop file over the entry size that names the scheme",
          [](System& s) {
              writeOtherDesktopFile(s, grabberEntry("#" + std::string(platform::kMaxEntryFileBytes, 'x') + "\nMimeType=x-scheme-handler/"
                                                    + kScheme + ";\n"));
          }, false, false },
        { "a per-user desktop file that stops parsing and names only a longer scheme",
          [](System& s) { writeOtherDesktopFile(s, grabberEntry("not a line\nMimeType=x-scheme-handler/" + std::string(kScheme) + ".beta;\n")); },
          true, false },
    };

    for (const auto& c : cases)
    {
        SCOPED_TRACE(c.what);
        test::TemporaryFolder folder;
        TestRoutingSystem system(folder.path());
        writeFile(system.machineFile(), desktopEntry(system.machineCommand()));
        c.arrange(system);
        if (system.needsRootOwnedFolders && !test::runsAsRoot())
            continue;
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
            test::expectRuntimeError([&] { RoutingCheck(settings, system); }, c.message);

        EXPECT_EQ(fs::exists(system.userFile()), c.userFileRemains);
        if (c.userFileRemains && userExisted && !system.afterRead)
            EXPECT_EQ(readFile(system.userFile()), userBefore);   // left byte for byte
        for (const auto& [list, content] : userListsBefore)
            EXPECT_EQ(readFile(list), content);
    }
}

TEST(RoutingCheck, OpenCommandsAreWrittenAsTheDesktopEntryRulesQuoteThem)
{
    // Quoting escapes '"', '`', '$' and '\\' with a backslash, then the value's
    // string escaping doubles each backslash; '%' is doubled for field codes.
    const std::pair<const char*, const char*> cases[] = {
        { "/opt/Kavro Audio/Manager", R"("/opt/Kavro Audio/Manager" %u)" },
        { R"(/home/a\b/Manager)", R"("/home/a\\\\b/Manager" %u)" },
        { "/home/100%/Manager", R"("/home/100%%/Manager" %u)" },
        { R"(/home/"q"/Manager)", R"("/home/\\"q\\"/Manager" %u)" },
        { "/home/`$x/Manager", R"("/home/\\`\\$x/Manager" %u)" },
    };
    for (const auto& [program, command] : cases)
        EXPECT_EQ(expectedOpenCommand(program), command) << program;
}

TEST(RoutingCheck, APerUserEntryForAProgramPathWithABackslashAndAPercentSignIsRecognisedAndRemoved)
{
    test::TemporaryFolder folder;
    TestRoutingSystem system(folder.path(), R"(data\100%)");
    writeFile(system.machineFile(), desktopEntry(system.machineCommand()));
    // As the installer writes it, by the rules rather than by our function.
    writeFile(system.userFile(), desktopEntry("\"" + folder.path().string()
                                              + R"(/data\\\\100%%/Programs/Kavro Audio/Manager Windows Test/)"
                                                "Kavro Software Manager Windows Test\" %u"));
    EXPECT_NO_THROW(RoutingCheck(test::serviceSettings(), system));
    EXPECT_FALSE(fs::exists(system.userFile()));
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
    ::mkfifo((folder / "fifo").c_str(), 0600);
    fs::create_directory(folder / "folder");
    for (const char* name : { "before-group", "other-form", "bad-utf8", "too-large", "fifo", "folder" })
        EXPECT_EQ(system.readEntryFile(folder / name).state, EntryFileState::Unreadable) << name;

    // Links are followed, as xdg-open follows them, to a file only the user or root can change.
    fs::create_symlink(folder / "good.desktop", folder / "link");
    fs::create_symlink(folder / "link", folder / "link-to-link");
    EXPECT_EQ(system.readEntryFile(folder / "link"), good);
    EXPECT_EQ(system.readEntryFile(folder / "link-to-link"), good);
    fs::create_symlink(folder / "missing.desktop", folder / "dangling");
    EXPECT_EQ(system.readEntryFile(folder / "dangling").state, EntryFileState::Absent);

    // Read directly and through a link alike: only what the user or root alone can change.
    writeFile(folder / "owned", "[Desktop Entry]\nType=Application\n");
    fs::create_symlink(folder / "owned", folder / "owned-link");
    struct Case
    {
        const char* what;
        fs::perms mode;
        std::optional<gid_t> group;   // as root: root's own private group unless given
        bool toAnotherUser;
        bool readable;
    };
    const Case cases[] = {
        { "the owner's alone", fs::perms(0644), std::nullopt, false, true },
        { "writable by anyone", fs::perms(0666), std::nullopt, false, false },
        { "writable by others outside the group", fs::perms(0602), std::nullopt, false, false },
        { "writable by the owner's private group", fs::perms(0664), std::nullopt, false, true },
        { "writable by another group", fs::perms(0664), gid_t(65534), false, false },
        { "another user's", fs::perms(0644), std::nullopt, true, false },
    };
    for (const auto& c : cases)
    {
        SCOPED_TRACE(c.what);
        // Another user's file, or root's own group, exist only where the test runs as root.
        if ((c.toAnotherUser || c.mode == fs::perms(0664)) && !test::runsAsRoot())
            continue;
        fs::permissions(folder / "owned", c.mode);
        if (c.group)
            ASSERT_EQ(::chown((folder / "owned").c_str(), 0, *c.group), 0);
        if (c.toAnotherUser)
            test::handToAnotherUser(folder / "owned");
        EXPECT_EQ(system.readEntryFile(folder / "owned").state == EntryFileState::Present, c.readable);
        EXPECT_EQ(system.readEntryFile(folder / "owned-link").state == EntryFileState::Present, c.readable);
        ASSERT_EQ(::chown((folder / "owned").c_str(), ::geteuid(), ::getegid()), 0);
    }
}
} // namespace
} // namespace kavro::manager
