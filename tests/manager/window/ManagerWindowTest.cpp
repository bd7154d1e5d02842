/*
 * Tests the manager from single drawing rules up to whole processes. Some tests build components
 * or real windows in this process and drive them with clicks, keys and pumped messages. Others
 * start the built program and judge its exit codes, files and hand-off to a running instance. The
 * text tests paint previews onto a canvas that measures what is drawn against its box. Environment
 * variables choose folders and language for this process and its children, so they are set for one
 * scope at a time. Order matters: German previews change the language for good, and the last test
 * relies on that.
 */
#include "window/WindowSupport.h"

#include "manager/platform/SingleInstance.h"
#include "manager/view/ButtonFace.h"
#include "manager/view/CommandLine.h"
#include "manager/view/Texts.h"
#include "manager/window/Entry.h"

#include "support/ScriptedTransport.h"
#include "support/TemporaryFolder.h"

#include <gtest/gtest.h>

#include <fcntl.h>
#include <set>
#include <signal.h>
#include <spawn.h>
#include <sys/file.h>
#include <sys/resource.h>
#include <sys/socket.h>
#include <sys/stat.h>
#include <sys/un.h>
#include <sys/wait.h>
#include <unistd.h>

// Passed to posix_spawn, so a child sees the folders and language that ScopedEnvironment has set
// at that moment.
extern char** environ;

namespace kavro::manager
{
namespace
{
namespace fs = std::filesystem;
using test::pumpFor;
using test::pumpUntil;

ManagerSettings noService;

// A session that never reaches a network: previews and unsigned windows only.
struct OfflineSession
{
    // Member order matters. The folder must exist before the variables name paths in it, and the
    // variables must be set before the transport, store and session are built. Destruction runs
    // backwards, so the folder goes last.
    test::TemporaryFolder home;
    test::ScopedEnvironment data { "XDG_DATA_HOME", (home / "data").string() };
    test::ScopedEnvironment config { "XDG_CONFIG_HOME", (home / "config").string() };
    platform::CurlHttpsTransport transport;
    platform::SodiumSessionSealer sealer;
    SessionStore store { sealer };
    AuthSession session { noService, transport, store };
};

// Opens a real window and starts the app in it. The window owns the component, so the raw pointer
// is valid only as long as the window lives.
struct OpenWindow
{
    OpenWindow(OfflineSession& offline, PreviewMode mode, int width, int height)
    {
        auto content = std::make_unique<ui::ManagerComponent>(noService, offline.session, mode, 0u);
        component = content.get();
        window = std::make_unique<ui::ManagerWindow>(std::move(content), false);
        window->setSize(width, height);
        window->setVisible(true);
        window->toFront(true);
        // Showing a window is asynchronous on X11; the messages must run before the component can
        // take the keyboard focus.
        pumpFor(200);
        component->grabKeyboardFocus();
        component->app().start();
        pumpFor(200);
    }
    std::unique_ptr<ui::ManagerWindow> window;
    ui::ManagerComponent* component = nullptr;
};

// Without started it waits and returns the exit code, or 128 plus the signal number: SIGTERM (15)
// gives 143. With started it returns 0 at once, and the caller has to end the child and wait for
// it. A failed spawn gives -1.
int runProgram(const std::vector<std::string>& arguments, pid_t* started = nullptr)
{
    // The first entry is the program itself and the list must end with a null pointer. The entries
    // point into arguments, which outlives the call.
    std::vector<char*> argv { const_cast<char*>(KAVRO_MANAGER_PROGRAM) };
    for (const auto& argument : arguments)
        argv.push_back(const_cast<char*>(argument.c_str()));
    argv.push_back(nullptr);
    pid_t child = 0;
    if (::posix_spawn(&child, KAVRO_MANAGER_PROGRAM, nullptr, nullptr, argv.data(), environ) != 0)
        return -1;
    if (started != nullptr)
    {
        *started = child;
        return 0;
    }
    int status = 0;
    ::waitpid(child, &status, 0);
    return WIFEXITED(status) ? WEXITSTATUS(status) : 128 + WTERMSIG(status);
}

// The program with every file it writes held to a size (a full disk, to the writer).
int runProgramWithFileSizeLimit(const std::vector<std::string>& arguments, rlim_t bytes)
{
    // Built before the fork, so the child has nothing to allocate between fork and exec.
    std::vector<char*> argv { const_cast<char*>(KAVRO_MANAGER_PROGRAM) };
    for (const auto& argument : arguments)
        argv.push_back(const_cast<char*>(argument.c_str()));
    argv.push_back(nullptr);
    const pid_t child = ::fork();
    if (child == 0)
    {
        // Soft and hard limit are set alike. The limit and the ignored signal both survive execv,
        // so they apply to the program itself.
        const rlimit limit { bytes, bytes };
        ::setrlimit(RLIMIT_FSIZE, &limit);
        ::signal(SIGXFSZ, SIG_IGN);   // a write past the limit fails instead of ending the program
        ::execv(KAVRO_MANAGER_PROGRAM, argv.data());
        ::_exit(127);
    }
    int status = 0;
    ::waitpid(child, &status, 0);
    return WIFEXITED(status) ? WEXITSTATUS(status) : 128 + WTERMSIG(status);
}

juce::Colour pixel(const juce::Image& image, int x, int y)
{
    return image.getPixelAt(x, y);
}

// Height and style choose the look: a primary face has radius 8 at height 31 and 5 at 24, while a
// secondary one has 5 even at 31. A label wider than its face is cut to what is left, 73 of 100
// with an icon and 94 without. A label that fits keeps its width rounded up, 10.2 to 11.
TEST(ManagerDrawing, FacesFollowTheirHeightAndLongLabelsAreCut)
{
    EXPECT_EQ(face::radius(ButtonStyle::Primary, 31), 8);
    EXPECT_EQ(face::fontSize(ButtonStyle::Primary, 31), 14);
    EXPECT_EQ(face::radius(ButtonStyle::Primary, 24), 5);
    EXPECT_EQ(face::fontSize(ButtonStyle::Primary, 24), 13);
    EXPECT_EQ(face::radius(ButtonStyle::Secondary, 31), 5);

    const auto label = juce::String("Installation abgebrochen oder fehlgeschlagen");
    const float measured = ui::managerFont(false, 13, false).getStringWidthFloat(label);
    // The label must be wider than the face, or the two cut widths below would not be put to the
    // test.
    ASSERT_GT(measured, 100.0f);
    EXPECT_EQ(face::labelWidth(measured, 100, icon::install), 100 - 21 - 6);
    EXPECT_EQ(face::labelWidth(measured, 100, icon::none), 100 - 6);
    EXPECT_EQ(face::labelWidth(10.2f, 100, icon::install), 11);
}

// 800 x 560 at 144 DPI is 1.5 times as many pixels, so the frame is 1200 x 840. The build counter
// tells a reused background from a new one.
TEST(ManagerDrawing, TheBackgroundIsRebuiltOnlyForANewFrameSize)
{
    OfflineSession offline;
    ui::ManagerComponent component(noService, offline.session, PreviewMode::Preview, 144);
    component.setSize(800, 560);
    component.app().start();
    auto& renderer = component.renderer();
    renderer.frame(1200, 840);
    EXPECT_EQ(renderer.backgroundBuilds(), 1);
    auto state = component.app().state();
    state.message = "Saved.";
    component.view().setState(state);   // a new state: a new back buffer, the same background
    renderer.frame(1200, 840);
    EXPECT_EQ(renderer.backgroundBuilds(), 1);
    renderer.discard();
    // One pixel wider is already a new size, and the count goes up by exactly one.
    renderer.frame(1201, 840);
    EXPECT_EQ(renderer.backgroundBuilds(), 2);
}

// Two ways out of the same question, each in its own window and size: a click on Cancel, then the
// Escape key. The inner blocks close the first window before the second opens.
TEST(ManagerWindow, TheOverlayClosesByMouseAndByEscapeWithoutConfirming)
{
    OfflineSession offline;
    {
        OpenWindow open(offline, PreviewMode::Confirmation, 1000, 650);
        auto& component = *open.component;
        ASSERT_EQ(component.app().state().overlayTitle, "Repair Tovrin?");
        test::screenshot(component, "confirmation-1000x650");
        auto* cancel = component.button(control::overlayCancel);
        ASSERT_NE(cancel, nullptr);
        ASSERT_TRUE(cancel->isShowing());
        // While the overlay is open the install button may be missing or hidden; either passes.
        // After the cancel it has to be visible again.
        EXPECT_EQ(component.button(control::install) == nullptr || !component.button(control::install)->isVisible(), true);
        test::click(*cancel, cancel->getLocalBounds().getCentre());
        EXPECT_TRUE(component.app().state().overlayTitle.empty());
        EXPECT_TRUE(component.button(control::install)->isVisible());
    }
    {
        OpenWindow open(offline, PreviewMode::Confirmation, 800, 560);
        auto& component = *open.component;
        test::screenshot(component, "confirmation-800x560");
        test::pressKey(component, juce::KeyPress::escapeKey);
        EXPECT_TRUE(component.app().state().overlayTitle.empty());
        // Not busy means that Escape did not start the repair the overlay asked about.
        EXPECT_FALSE(component.app().state().busy);
    }
}

// Reads the icon back from the window system, so it checks what was really set on the window. The
// sampled points are a transparent corner, the card and a bar.
TEST(ManagerWindow, TheWindowCarriesTheProgramIcon)
{
    OfflineSession offline;
    OpenWindow open(offline, PreviewMode::Preview, 1000, 650);
    auto* peer = open.window->getPeer();
    ASSERT_NE(peer, nullptr);
    const auto icon = test::windowSystemIcon(*peer);
    ASSERT_TRUE(icon.isValid()) << "no _NET_WM_ICON on the window";
    EXPECT_EQ(icon.getWidth(), 256);
    EXPECT_EQ(icon.getHeight(), 256);
    EXPECT_EQ(icon.getPixelAt(2, 2).getAlpha(), 0);                        // round corners
    EXPECT_EQ(icon.getPixelAt(20, 128).getARGB(), 0xFF27231Eu);             // the dark card
    const auto bar = icon.getPixelAt(103, 128);                             // the waveform's tallest bar
    EXPECT_EQ(bar.getAlpha(), 255);
    EXPECT_GT(bar.getRed(), 200);
    // Compares the channels instead of one exact colour: red must exceed blue by more than 60, so
    // a slightly different shade still passes.
    EXPECT_GT(bar.getRed(), bar.getBlue() + 60);
    const auto file = juce::File(KAVRO_TEST_BUILD_DIR).getChildFile("manager-screenshots").getChildFile("window-icon.png");
    file.getParentDirectory().createDirectory();
    // A JUCE file stream appends to an existing file, so an older picture has to be removed first.
    file.deleteFile();
    juce::FileOutputStream out(file);
    juce::PNGImageFormat().writeImageToStream(icon, out);
    std::printf("screenshot: %s\n", file.getFullPathName().toRawUTF8());
}

// The Remove notice on the product card as it shows, in both languages and at
// the first and the smallest window size.
TEST(ManagerWindow, TheRemoveNoticeShowsOnTheProductCard)
{
    // Produces four screenshots, two languages by two sizes, and makes no assertion about them.
    OfflineSession offline;
    const std::pair<const char*, const char*> notices[] = {
        { "en", "To remove “Kavro Synthesizer V1”, use its uninstaller or your package manager. Your presets stay on "
                "this computer." },
        { "de", "Entferne „Kavro Synthesizer V1“ mit seinem Deinstallationsprogramm oder deiner Paketverwaltung. "
                "Deine Presets bleiben erhalten." },
    };
    for (const auto& [language, notice] : notices)
        for (const auto& [width, height] : { std::pair { 1000, 650 }, std::pair { 800, 560 } })
        {
            // Declared before the window, so the language is set while the window is built and put
            // back only after it has closed.
            test::ScopedEnvironment chosen("LANGUAGE", language);
            OpenWindow open(offline, PreviewMode::Preview, width, height);
            auto state = open.component->app().state();
            state.message = notice;
            // Given straight to the view, so the notice shows without any action that would lead
            // to it.
            open.component->view().setState(state);
            pumpFor(100);
            test::screenshot(*open.component, std::string("remove-notice-") + language + "-" + std::to_string(width)
                                                  + "x" + std::to_string(height));
        }
}

// The window is only 420 pixels high so that the product page overflows and there is something to
// scroll.
TEST(ManagerWindow, PagesScrollByKeyAndTheWheelByNotches)
{
    OfflineSession offline;
    OpenWindow open(offline, PreviewMode::Preview, 1000, 420);
    auto& component = *open.component;
    auto& view = component.view();
    ASSERT_EQ(view.headerHeight(), 185);
    ASSERT_GT(view.overflow(), 0);
    test::screenshot(component, "products-1000x420");
    test::pressKey(component, juce::KeyPress::pageDownKey);
    // One page reaches the end here. The position is a whole pixel, so a fractional overflow is
    // rounded up: 120.3 would give 121.
    EXPECT_EQ(view.scrollPosition(), static_cast<int>(std::ceil(view.overflow())));
    test::pressKey(component, juce::KeyPress::pageUpKey);
    EXPECT_EQ(view.scrollPosition(), 0);

    auto* peer = component.getPeer();
    juce::MouseWheelDetails wheel {};
    // The deltas are fractions: -50 / 256 is about -0.195, and the view must turn that into 28
    // pixels.
    wheel.deltaY = -50.0f / 256.0f;   // one X11 notch down
    peer->handleMouseWheel(juce::MouseInputSource::InputSourceType::mouse, { 500, 300 },
                           juce::Time::getCurrentTime().toMilliseconds(), wheel);
    pumpFor(50);
    EXPECT_EQ(view.scrollPosition(), 28);

    open.window->setSize(800, 560);
    pumpFor(200);
    test::screenshot(component, "products-800x560");
    EXPECT_EQ(view.viewWidth(), static_cast<float>(component.getWidth()));
}

// Gives each test its own runtime, data and config folders. Started programs inherit them, so they
// meet neither a manager the user is running nor the user's data.
class ManagerProgram : public ::testing::Test
{
protected:
    test::TemporaryFolder root;
    test::ScopedEnvironment runtime { "XDG_RUNTIME_DIR", (root / "run").string() };
    test::ScopedEnvironment data { "XDG_DATA_HOME", (root / "data").string() };
    test::ScopedEnvironment config { "XDG_CONFIG_HOME", (root / "config").string() };

    void SetUp() override
    {
        fs::create_directory(root / "run");
        // The XDG rules ask for a runtime folder that its owner alone can reach. The variable was
        // set earlier, when the members were built, but nothing has read it yet.
        fs::permissions(root / "run", fs::perms(0700));
    }
    // The fixture does not create this folder: either the program does, or a test that wants it in
    // a certain state.
    fs::path lockFolder() const { return root / "run" / "kavro-software-manager"; }
};

// Runs the real program and checks its picture: 800 x 560 at 150 % makes 1200 x 840, with two
// pixels compared exactly.
TEST_F(ManagerProgram, TheGermanSnapshotIsAFixedFrameWithItsFaces)
{
    const auto file = root / "preview.png";
    ASSERT_EQ(runProgram({ "--preview-de-150", file.string() }), 0);
    const auto image = juce::ImageFileFormat::loadFrom(juce::File(file.string()));
    ASSERT_EQ(image.getWidth(), 1200);
    ASSERT_EQ(image.getHeight(), 840);
    EXPECT_EQ(pixel(image, 51, 328).getARGB(), 0xFF0C0C0Du);
    EXPECT_EQ(pixel(image, 71, 652).getARGB(), 0xFFEAB967u);
    const auto kept = juce::File(KAVRO_TEST_BUILD_DIR).getChildFile("manager-screenshots").getChildFile("preview-de-150.png");
    kept.getParentDirectory().createDirectory();
    juce::File(file.string()).copyFileTo(kept);
    std::printf("screenshot: %s\n", kept.getFullPathName().toRawUTF8());

    // A missing target folder is an error with exit code 1, and the program must not create it.
    EXPECT_EQ(runProgram({ "--preview-de-150", (root / "missing" / "x.png").string() }), 1);
    EXPECT_FALSE(fs::exists(root / "missing"));

    // A snapshot that cannot be written whole leaves the old file as it was, and no temporary file.
    const auto before = test::readFile(file);
    // 4096 bytes are too few for this picture, so the write breaks off part way and the program
    // has to report it.
    EXPECT_EQ(runProgramWithFileSizeLimit({ "--preview-de-150", file.string() }, 4096), 1);
    EXPECT_TRUE(test::readFile(file) == before);   // not printed: binary
    // rfind with position 0 is a test for a prefix: ".kavro-1" would give 0 and fail,
    // "preview.png" gives npos.
    for (const auto& entry : fs::directory_iterator(root.path()))
        EXPECT_EQ(entry.path().filename().string().rfind(".kavro-", 0), std::string::npos) << entry.path();
}

// The first start stays in the background while later starts meet it. A plain start and one with a
// callback URL both hand over and exit with 0.
TEST_F(ManagerProgram, OneInstancePerUserTakesTheHandOff)
{
    pid_t first = 0;
    ASSERT_EQ(runProgram({}, &first), 0);
    const auto socket = lockFolder() / platform::kSocketFileName;
    bool listening = false;
    // Waits for the socket file, up to 200 times 50 ms, or ten seconds. Starting the next program
    // sooner could find an instance that does not listen yet.
    for (int i = 0; i < 200 && !listening; ++i, std::this_thread::sleep_for(std::chrono::milliseconds(50)))
        listening = fs::exists(socket);
    ASSERT_TRUE(listening);
    struct stat info {};
    ASSERT_EQ(::stat(lockFolder().c_str(), &info), 0);
    EXPECT_EQ(info.st_mode & 0777, 0700u);

    EXPECT_EQ(runProgram({}), 0);
    EXPECT_EQ(runProgram({ "com.kavro.manager://auth/callback?code=c&state=s" }), 0);
    // Exit code 2 is expected with an instance running, and again below after it has ended.
    EXPECT_EQ(runProgram({ "--repair-callback" }), 2);
    // With WNOHANG, 0 means that the child exists and has not ended; its own process id would mean
    // that it has.
    EXPECT_EQ(::waitpid(first, nullptr, WNOHANG), 0);   // still running

    ::kill(first, SIGTERM);
    ::waitpid(first, nullptr, 0);
    // No instance: the routing check decides, and this is no installed manager.
    EXPECT_EQ(runProgram({ "--repair-callback" }), 2);
}

// Here the test holds the lock but never listens, like an instance that hangs. After that come a
// folder with too open a mode and a relative runtime path.
TEST_F(ManagerProgram, ALockWithoutAListenerOrAnUnsafeFolderFails)
{
    fs::create_directory(lockFolder());
    fs::permissions(lockFolder(), fs::perms(0700));
    const int lock = ::open((lockFolder() / platform::kLockFileName).c_str(), O_RDWR | O_CREAT, 0600);
    ASSERT_GE(lock, 0);
    // flock belongs to this open file, so the program's own open of the same file is kept out
    // until the descriptor is closed.
    ASSERT_EQ(::flock(lock, LOCK_EX), 0);
    const auto started = std::chrono::steady_clock::now();
    EXPECT_EQ(runProgram({}), 1);
    // The program must keep trying for about three seconds before it gives up; 2900 ms leaves a
    // little room for timing.
    EXPECT_GE(std::chrono::steady_clock::now() - started, std::chrono::milliseconds(2900));
    EXPECT_EQ(runProgram({ "--repair-callback" }), 2);
    ::close(lock);

    // The lock is free by now, so the mode alone makes the start fail: others may read and enter
    // the folder.
    fs::permissions(lockFolder(), fs::perms(0755));
    EXPECT_EQ(runProgram({}), 1);
    EXPECT_EQ(runProgram({ "--repair-callback" }), 2);
    // The runtime folder has to be an absolute path; a relative one is refused as well.
    test::ScopedEnvironment relative("XDG_RUNTIME_DIR", "run");
    EXPECT_EQ(runProgram({}), 1);
    EXPECT_EQ(runProgram({ "--repair-callback" }), 2);
}

// Two connections arrive, one without a frame and one with a callback URL. Both must raise the
// window, so the count ends at 2.
TEST_F(ManagerProgram, EveryConnectionRaisesTheWindowAndAFrameReachesTheController)
{
    OfflineSession offline;
    ui::ManagerComponent component(noService, offline.session, PreviewMode::None, 0);
    int raised = 0;
    component.onRaise = [&raised] { ++raised; };
    ASSERT_TRUE(component.listenForHandOff(root / "run" / "handoff.socket"));
    // The sends run on a second thread, which leaves this one free to pump the messages that the
    // raises need.
    std::thread sender([this] {
        platform::sendHandOff(root / "run" / "handoff.socket", std::nullopt);
        platform::sendHandOff(root / "run" / "handoff.socket",
                              encodeHandOffFrame(u"com.kavro.manager://auth/callback?code=c&state=s"));
    });
    EXPECT_TRUE(pumpUntil([&] { return raised == 2; }));
    sender.join();
    pumpFor(100);
    // Without a pending sign-in the URL is ignored: nothing shows.
    EXPECT_TRUE(component.app().state().message.empty());
}

// Connections that never write hold a descriptor each until their time is up.
TEST_F(ManagerProgram, AtMostEightHandOffConnectionsAreServedAtOnce)
{
    OfflineSession offline;
    ui::ManagerComponent component(noService, offline.session, PreviewMode::None, 0);
    int raised = 0;
    component.onRaise = [&raised] { ++raised; };
    const auto socket = root / "run" / "handoff.socket";
    ASSERT_TRUE(component.listenForHandOff(socket));
    // Opens a connection that sends nothing. The caller closes the descriptor.
    const auto connect = [&socket] {
        sockaddr_un address {};
        address.sun_family = AF_UNIX;
        // The address starts out zeroed and at most its size less one is copied, so the path stays
        // terminated.
        std::strncpy(address.sun_path, socket.c_str(), sizeof(address.sun_path) - 1);
        const int fd = ::socket(AF_UNIX, SOCK_STREAM | SOCK_CLOEXEC, 0);
        EXPECT_EQ(::connect(fd, reinterpret_cast<sockaddr*>(&address), sizeof(address)), 0);
        return fd;
    };
    // Without waiting, recv gives 0 once the other side has closed; an open but silent connection
    // gives -1. That tells a refused connection from one being served.
    const auto closedByServer = [](int fd) {
        char byte = 0;
        return ::recv(fd, &byte, 1, MSG_DONTWAIT) == 0;
    };

    std::vector<int> silent;
    for (int i = 0; i < 8; ++i)
        silent.push_back(connect());
    // Connecting alone raises the window, so a count of 8 shows that all eight were accepted
    // before the ninth tries.
    ASSERT_TRUE(pumpUntil([&] { return raised == 8; }, 1000));
    const int ninth = connect();
    EXPECT_TRUE(pumpUntil([&] { return closedByServer(ninth); }, 1000));
    // The ninth was closed without raising the window, and the eight before it keep their places.
    EXPECT_EQ(raised, 8);
    for (const int fd : silent)
        EXPECT_FALSE(closedByServer(fd));

    // One hangs up: its place is free again.
    ::close(silent.back());
    silent.pop_back();
    pumpFor(100);
    // Takes the place just freed: the window is raised a ninth time and the connection stays open.
    const int next = connect();
    EXPECT_TRUE(pumpUntil([&] { return raised == 9; }, 1000));
    EXPECT_FALSE(closedByServer(next));
    for (const int fd : silent)
        ::close(fd);
    ::close(ninth);
    ::close(next);
}

// Follows a sign-in from the click to the product list: the browser call is caught in a file, the
// service's answers come from a queue, and the callback arrives through a second, real process.
TEST_F(ManagerProgram, ASecondStartDeliversItsCallbackAndTheSignInFinishes)
{
    // This process is the first instance; a stand-in xdg-open records the sign-in URL.
    fs::create_directory(root / "bin");
    // The script writes its first argument, the URL, to a file without a line end, so the file
    // holds exactly what would have been opened.
    test::writeFile(root / "bin" / "xdg-open", "#!/bin/sh\nprintf '%s' \"$1\" > '" + (root / "opened").string() + "'\n");
    fs::permissions(root / "bin" / "xdg-open", fs::perms(0700));
    // The folder with the script comes first, so it is found before any installed xdg-open. The
    // system folders stay in the path for the tools.
    test::ScopedEnvironment path("PATH", (root / "bin").string() + ":/usr/bin:/bin");
    auto settings = test::serviceSettings();
    // Has to equal the product_id in the reply below, as the test expects the product to be found.
    settings.productIdentifier = "com.kavroaudio.synth.one";
    test::ScriptedTransport transport;
    platform::SodiumSessionSealer sealer;
    SessionStore store(sealer);
    AuthSession session(settings, transport, store);
    platform::InstanceLock lock;
    // Taken here so that the process started later is not first and has to hand its URL over.
    ASSERT_EQ(lock.acquire(), platform::InstanceLock::Outcome::First);

    auto content = std::make_unique<ui::ManagerComponent>(settings, session, PreviewMode::None, 0u,
                                                          [](const ManagerSettings&) {});
    auto* component = content.get();
    ui::ManagerWindow window(std::move(content), false);
    window.setVisible(true);
    ASSERT_TRUE(component->listenForHandOff(lock.socketPath()));
    component->grabKeyboardFocus();
    component->app().start();
    ASSERT_TRUE(pumpUntil([&] { return component->app().state().screen == ScreenKind::Welcome; }));
    test::screenshot(*component, "welcome-1000x650");

    auto* signIn = component->button(control::signIn);
    ASSERT_NE(signIn, nullptr);
    test::click(*signIn, signIn->getLocalBounds().getCentre());
    // The shell creates the file before printf fills it, so existing is not enough; it must also
    // have content.
    ASSERT_TRUE(pumpUntil([&] { return fs::exists(root / "opened") && fs::file_size(root / "opened") > 0; }));
    EXPECT_TRUE(component->app().state().signingIn);
    const auto opened = test::readFile(root / "opened");
    ASSERT_EQ(opened.rfind("https://idp.test/authorize?", 0), 0u);
    // "&state=" has 7 characters, so this takes the rest of the URL from there. The state has to
    // be its last parameter, or later ones would be taken along.
    const auto state = opened.substr(opened.find("&state=") + 7);

    // Both replies are queued before the callback comes in, because an empty queue counts as a
    // network failure. They are used in order: first the tokens, then the products.
    transport.replies.push_back({ 200, R"({"token_type":"Bearer","expires_in":3600,"access_token":"access-token-0123456789","refresh_token":"refresh-token-0123456789"})" });
    transport.replies.push_back({ 200, R"({"products":[{"license_id":"0123abcd-4567-89ef-0123-456789abcdef","product_id":"com.kavroaudio.synth.one","status":"active","major_version":1}]})" });
    // The browser's second start: a real process that finds this one and hands the URL over.
    EXPECT_EQ(runProgram({ "com.kavro.manager://auth/callback?code=the-code&state=" + state }), 0);
    // runProgram blocks this thread until the child has exited, so messages are pumped only from
    // here on. That is when the sign-in can finish.
    ASSERT_TRUE(pumpUntil([&] { return component->app().state().signedIn && !component->app().state().busy; }, 10000));
    EXPECT_TRUE(component->app().state().hasProduct);
    // The first request is the exchange of the code; the "&" on both sides makes sure that the
    // whole parameter matches.
    EXPECT_NE(transport.sent.front().body.find("&code=the-code&"), std::string::npos);
    pumpFor(200);
    test::screenshot(*component, "signed-in-1000x650");
}

// Each row gives the arguments, the kind expected and whether the argument is taken as a URL. A
// switch counts only when it is exact.
TEST(ManagerCommandLine, SwitchesAreWholeArguments)
{
    struct Case
    {
        std::vector<std::string> arguments;
        CommandLine::Kind kind;
        bool url;
    };
    // A single argument that is no known switch passes as a URL, even "--PREVIEW" in capitals or
    // the snapshot switch without its file. Two or more plain arguments give none, and neither do
    // bytes that are not valid UTF-8.
    const Case cases[] = {
        { {}, CommandLine::Kind::Normal, false },
        { { "--preview-de-150" }, CommandLine::Kind::Normal, true },
        { { "--preview-de-150", "x.png" }, CommandLine::Kind::Snapshot, false },
        { { "--preview-narrow" }, CommandLine::Kind::Preview, false },
        { { "--PREVIEW" }, CommandLine::Kind::Normal, true },
        { { "--repair-callback" }, CommandLine::Kind::Repair, false },
        { { "a", "b" }, CommandLine::Kind::Normal, false },
        { { "a", "b", "c" }, CommandLine::Kind::Normal, false },
        { { "\xff\xfe" }, CommandLine::Kind::Normal, false },
    };
    for (const auto& c : cases)
    {
        const auto line = parseCommandLine(c.arguments);
        EXPECT_EQ(line.kind, c.kind) << c.arguments.size();
        EXPECT_EQ(line.url.has_value(), c.url) << (c.arguments.empty() ? "" : c.arguments[0]);
    }
}

// Checks every text the painters draw, laid out as the window lays it out, in the font in use.
class FittingCanvas : public Canvas
{
public:
    void fillRect(float, float, float, float, std::uint32_t) override {}
    void roundedRect(float, float, float, float, float, std::uint32_t, std::uint32_t) override {}
    void text(const std::string& text, float x, float y, float width, float height, const TextStyle& style) override
    {
        check(text, { x, y, width, height }, ui::fitText(text, { x, y, width, height }, style), style.size);
    }
    // Measures with the real font, so positions that depend on a text's width come out as in the
    // window.
    float textWidth(const std::string& text, const TextStyle& style) override { return ui::textWidth(text, style); }
    void icon(int, float, float, float, std::uint32_t) override {}
    bool logo(float, float, float, float) override { return true; }
    void pushClip(float, float, float, float) override {}
    void popClip() override {}

    // Used for painted texts and for button labels alike. A text must not be cut and must stay
    // inside its box, but being drawn smaller than wanted is merely noted.
    void check(const std::string& text, juce::Rectangle<float> box, const ui::FittedText& fitted, float wanted)
    {
        ++texts;
        EXPECT_FALSE(fitted.cut) << '"' << text << '"';
        // What is drawn: the glyphs' advances across, their outlines in both directions.
        const auto advances = fitted.glyphs.getBoundingBox(0, -1, false);
        juce::Path outlines;
        fitted.glyphs.createPath(outlines);
        // The advances count only across: their vertical extent is replaced by the box's own.
        // Height is judged by the outlines, and 0.01 allows for float rounding.
        for (const auto& bounds : { advances.withY(box.getY()).withHeight(box.getHeight()), outlines.getBounds() })
            EXPECT_TRUE(box.expanded(0.01f).contains(bounds))
                << '"' << text << "\" at " << bounds.toString() << " outside " << box.toString();
        if (fitted.size < wanted)
            shrunk.insert("\"" + text + "\" " + juce::String(wanted).toStdString() + " -> "
                           + juce::String(fitted.size).toStdString() + " px");
    }

    int texts = 0;
    std::set<std::string> shrunk;   // texts drawn smaller than asked, for the record
};

// Every preview of the mode at 100 % (a window of the preview's size) and at
// 150 % (the snapshot's 800 x 560 DIPs at 144 DPI), its texts and button labels checked.
std::set<std::string> checkTextsOfPreview(OfflineSession& offline, PreviewMode mode)
{
    std::set<std::string> shrunk;
    const bool narrow = mode == PreviewMode::Narrow || mode == PreviewMode::Snapshot;
    for (const unsigned dpi : { 0u, 144u })
    {
        // Adds mode, scale and language to each failure message, as the same checks run for many
        // combinations.
        SCOPED_TRACE("mode " + std::to_string(static_cast<int>(mode)) + " dpi " + std::to_string(dpi)
                     + (isGermanUi() ? " German" : " English"));
        ui::ManagerComponent component(noService, offline.session, mode, dpi);
        // Narrow modes and the 144 DPI run use 800 x 560, the others 1000 x 650.
        component.setSize(narrow || dpi != 0 ? 800 : 1000, narrow || dpi != 0 ? 560 : 650);
        component.app().start();
        auto& view = component.view();
        FittingCanvas canvas;
        // Content and overlay go to the same canvas, so an open question is checked along with the
        // page behind it.
        view.paintContent(&canvas);
        view.paintOverlay(&canvas);
        for (int id = control::first; id < control::first + control::count; ++id)
        {
            // Hidden buttons and those with an icon alone have no label to check.
            if (!view.slotShown(id) || view.slot(id).iconOnly)
                continue;
            const auto& slot = view.slot(id);
            const juce::Rectangle<float> face { slot.x, slot.y, slot.width, slot.height };
            const auto layout = ui::faceLayout(face, slot);
            EXPECT_TRUE(face.contains(layout.labelBox)) << slot.label;
            canvas.check(slot.label, layout.labelBox, layout.label, face::fontSize(slot.style, slot.height));
        }
        // A preview that draws next to nothing would pass the checks above without proving
        // anything.
        EXPECT_GT(canvas.texts, 3);
        shrunk.insert(canvas.shrunk.begin(), canvas.shrunk.end());
    }
    return shrunk;
}

// The font is printed with the results, because which texts have to shrink depends on it.
void printFitted(const std::set<std::string>& shrunk)
{
    std::printf("font in use: %s\n", ui::managerFont(false, 13, false).getTypefacePtr()->getName().toRawUTF8());
    for (const auto& line : shrunk)
        std::printf("fitted: %s\n", line.c_str());
}

// These previews take their language from the environment. The ones that force German are left to
// later tests, or the English round would no longer be English.
const PreviewMode kUnforcedPreviews[] = { PreviewMode::Preview, PreviewMode::Welcome, PreviewMode::Empty,
                                          PreviewMode::Narrow, PreviewMode::Confirmation };

TEST(ManagerTexts, EnglishAndGermanTextsStayInTheirBoxesInThePreviewsOfEitherLanguage)
{
    OfflineSession offline;
    std::set<std::string> shrunk;
    for (const char* language : { "en", "de" })
    {
        test::ScopedEnvironment chosen("LANGUAGE", language);
        // merge moves the new entries over and leaves duplicates behind, so each shrunk text is
        // printed once.
        for (const auto mode : kUnforcedPreviews)
            shrunk.merge(checkTextsOfPreview(offline, mode));
    }
    printFitted(shrunk);
}

// German previews force the language for the rest of the process: these run last.
TEST(ManagerPreviews, EveryPreviewStateRendersToAnArtefact)
{
    OfflineSession offline;
    const std::pair<PreviewMode, const char*> modes[] = {
        { PreviewMode::Preview, "preview" }, { PreviewMode::Welcome, "preview-welcome" },
        { PreviewMode::Empty, "preview-empty" }, { PreviewMode::Narrow, "preview-narrow" },
        { PreviewMode::Confirmation, "preview-confirmation" }, { PreviewMode::German, "preview-de" },
        { PreviewMode::WelcomeGerman, "preview-welcome-de" }, { PreviewMode::UpdateGerman, "preview-update-de" },
    };
    for (const auto& [mode, name] : modes)
    {
        ui::ManagerComponent component(noService, offline.session, mode, 144);
        component.setSize(800, 560);
        component.app().start();
        const auto file = juce::File(KAVRO_TEST_BUILD_DIR).getChildFile("manager-screenshots")
                              .getChildFile(juce::String(name) + ".png");
        file.getParentDirectory().createDirectory();
        ASSERT_TRUE(component.renderer().writePng(file)) << name;
        std::printf("screenshot: %s\n", file.getFullPathName().toRawUTF8());
        const auto image = juce::ImageFileFormat::loadFrom(file);
        // The file is read back to show that it is a real picture: 800 units at 144 DPI are 1200
        // pixels.
        EXPECT_EQ(image.getWidth(), 1200);
    }
}

TEST(ManagerPreviews, TextsStayInTheirBoxesInTheGermanOnlyPreviews)
{
    OfflineSession offline;
    std::set<std::string> shrunk;
    // These modes switch the whole process to German, which is why no LANGUAGE is set here.
    for (const auto mode : { PreviewMode::German, PreviewMode::WelcomeGerman, PreviewMode::UpdateGerman,
                             PreviewMode::Snapshot })
        shrunk.merge(checkTextsOfPreview(offline, mode));
    printFitted(shrunk);
}

// Compares the program's own snapshot with the same frame drawn in this process, first without and
// then with clipping.
TEST(ManagerPreviews, TheGermanSnapshotDrawsNoTextOutsideItsBox)
{
    test::TemporaryFolder root;
    const auto file = root / "preview.png";
    ASSERT_EQ(runProgram({ "--preview-de-150", file.string() }), 0);
    const auto snapshot = juce::ImageFileFormat::loadFrom(juce::File(file.string()));
    ASSERT_EQ(snapshot.getWidth(), 1200);

    // The same frame drawn here with every text held to its box: any pixel a
    // text put outside its box is missing from it.
    OfflineSession offline;
    ui::ManagerComponent component(noService, offline.session, PreviewMode::Snapshot, 144);
    component.setSize(800, 560);
    component.app().start();
    // Counts the pixels that differ, so a failure also shows how large the difference is.
    const auto differing = [&](const juce::Image& image) {
        int count = 0;
        for (int y = 0; y < snapshot.getHeight(); ++y)
            for (int x = 0; x < snapshot.getWidth(); ++x)
                count += image.getPixelAt(x, y) != snapshot.getPixelAt(x, y) ? 1 : 0;
        return count;
    };
    // Has to be zero first: if the two processes drew differently anyway, the clipped comparison
    // would say nothing about the texts.
    EXPECT_EQ(differing(component.renderer().frameWithFaces(1200, 840)), 0);   // drawn alike here and there
    component.renderer().clipTextsToBoxes(true);
    EXPECT_EQ(differing(component.renderer().frameWithFaces(1200, 840)), 0);
}

// A callback URL without a running manager brings up a message box, which would wait for a user. A
// timer reads its text and closes it.
TEST(ManagerEntry, AUrlWithoutARunningInstanceAsksToStartAgain)
{
    test::TemporaryFolder root;
    fs::create_directory(root / "run");
    fs::permissions(root / "run", fs::perms(0700));
    // A fresh runtime folder makes sure that no instance is found.
    test::ScopedEnvironment runtime("XDG_RUNTIME_DIR", (root / "run").string());
    juce::String shown;
    struct Dismisser : juce::Timer
    {
        // Refers to the string declared above, which therefore has to outlive the timer.
        juce::String& text;
        explicit Dismisser(juce::String& into) : text(into) { startTimer(50); }
        void timerCallback() override
        {
            for (int i = 0; i < juce::TopLevelWindow::getNumTopLevelWindows(); ++i)
                if (auto* alert = dynamic_cast<juce::AlertWindow*>(juce::TopLevelWindow::getTopLevelWindow(i)))
                {
                    text = alert->getDescription();   // the title, ". ", then the message
                    alert->exitModalState(0);
                    stopTimer();
                }
        }
    } dismisser(shown);
    // Returns only once the box is gone; the timer fires while this call runs its messages.
    EXPECT_EQ(ui::runManager({ "com.kavro.manager://auth/callback?code=c&state=s" }), 0);
    // German: the previews above forced it.
    EXPECT_EQ(shown, juce::String::fromUTF8("Kavro Software Manager. Bitte den Manager öffnen und die Anmeldung dort erneut starten."));
}
} // namespace
} // namespace kavro::manager
