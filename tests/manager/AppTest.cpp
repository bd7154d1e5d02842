/*
 * Drives the manager's controller with doubles for the system, the network and the window, and
 * checks the state and texts it shows. Work started by a command runs on a worker thread, and its
 * result is posted to TestPlatform, where it waits until the test calls runNextResult; the test
 * thread thus plays the UI thread and decides when a result takes effect. Network replies are
 * queued in the order they will be requested. Most texts depend on the LANGUAGE variable, which
 * cases switch for a limited scope. Preview modes show fixed states without any of this work.
 */
#include "manager/view/App.h"

#include "manager/view/Texts.h"

#include "support/Expect.h"
#include "support/ScriptedTransport.h"
#include "support/TemporaryFolder.h"
#include "support/ViewDoubles.h"

#include <gtest/gtest.h>

#include <condition_variable>
#include <deque>
#include <mutex>

namespace kavro::manager
{
namespace
{
namespace fs = std::filesystem;

constexpr char kProductId[] = "com.kavroaudio.synth.one";
const std::string kTokenReply =
    R"({"token_type":"Bearer","expires_in":3600,"access_token":"access-token-0123456789","refresh_token":"refresh-token-0123456789"})";
// The product ID is the one the fixture puts into its settings; that match is what makes the
// controller report the product as owned.
const std::string kLibraryReply = std::string(R"({"products":[{"license_id":"0123abcd-4567-89ef-0123-456789abcdef","product_id":")")
    + kProductId + R"(","status":"active","major_version":1}]})";

// The system for the controller: results wait in a queue until the test runs them on its own thread.
class TestPlatform : public AppPlatform
{
public:
    void routingCheck() override
    {
        // Thrown as the real check would do it; the user must see the controller's own
        // explanation, not this text.
        if (!routingReady)
            throw std::runtime_error("Callback scope is not ready for the current non-elevated user");
    }
    void openBrowser(const std::string& url, std::function<void(int)> finished) override
    {
        // Fails before anything is recorded, so openedUrls and browserExits hold successful starts
        // only and keep matching indices.
        if (!browserOpens)
            throw std::runtime_error("Der Standardbrowser konnte nicht geöffnet werden.");
        openedUrls.push_back(url);
        // The callback is kept, not called: the test later plays the end of the browser start with
        // an exit code of its choice, even after other sign-ins have begun.
        browserExits.push_back(std::move(finished));
    }
    void openInstalledAppsSettings() override { ++settingsOpened; }
    InstallState detectInstallation() override
    {
        // Lets a test prove that no probe took place, as in the preview.
        ++probes;
        return installState;
    }
    bool verifyInstaller() override { return installerVerified; }
    int launchInstaller() override { return installerExitCode; }
    // Answers at once, inside the call; an empty optional stands for a dialog the user cancelled.
    void chooseDiagnosticsFile(std::function<void(std::optional<fs::path>)> chosen) override { chosen(diagnosticsFile); }
    bool postToUiThread(std::function<void()> function) override
    {
        {
            std::lock_guard<std::mutex> guard(lock);
            // Called from the worker while the test may be waiting, so the queue is changed only
            // under the lock.
            posted.push_back(std::move(function));
        }
        wake.notify_all();
        return true;
    }
    void focusControl(int id) override { focused = id; }

    // Runs the next posted result on this (the UI) thread; false when none came within 10 s.
    bool runNextResult()
    {
        std::unique_lock<std::mutex> guard(lock);
        // The condition also covers a result posted before the wait began. The time limit turns a
        // job that never reports into a failed assertion instead of a hang.
        if (!wake.wait_for(guard, std::chrono::seconds(10), [this] { return !posted.empty(); }))
            return false;
        auto function = std::move(posted.front());
        posted.pop_front();
        // The lock is released before the call, since the function may start work that posts
        // again, and this mutex can't be locked twice by one thread.
        guard.unlock();
        function();
        return true;
    }

    bool routingReady = true;
    bool browserOpens = true;
    std::vector<std::string> openedUrls;
    std::vector<std::function<void(int)>> browserExits;   // one per start, in order
    int settingsOpened = 0;
    int probes = 0;
    // An installation with the VST3 but without the standalone program, at version 1.0.94 and
    // build 12, which the install command accepts. Cases replace the whole value to play another
    // machine.
    InstallState installState { true, true, true, false, "1.0.94", 12 };
    bool installerVerified = true;
    int installerExitCode = 0;
    std::optional<fs::path> diagnosticsFile;
    int focused = 0;
    // Guards the queue only. The plain settings above are changed while no job is reading them.
    std::mutex lock;
    std::condition_variable wake;
    std::deque<std::function<void()>> posted;
};

class AppTest : public ::testing::Test
{
protected:
    // Declared first, because the two data paths below are built from it, and so removed last.
    test::TemporaryFolder home;
    test::ScopedEnvironment language { "LANGUAGE", "en" };
    test::ScopedEnvironment data { "XDG_DATA_HOME", (home / "data").string() };
    test::ScopedEnvironment config { "XDG_CONFIG_HOME", (home / "config").string() };
    ManagerSettings settings = [] {
        auto s = test::serviceSettings();
        s.productIdentifier = kProductId;
        return s;
    }();
    test::ScriptedTransport transport;
    platform::SodiumSessionSealer sealer;
    // The members build on one another from here on: the store uses the sealer, and the session
    // uses the settings, the transport and the store.
    SessionStore store { sealer };
    AuthSession session { settings, transport, store };
    TestPlatform platform;
    test::RecordingHost host { 1000, 650 };
    MainView view { host, 0 };
    // Declared last so that it is destroyed first, while the platform, session and view it was
    // given still exist.
    std::unique_ptr<App> app;

    void makeApp(PreviewMode mode = PreviewMode::None)
    {
        app = std::make_unique<App>(platform, session, settings, mode);
        app->attachView(&view);
    }

    // Starts with a saved session and lets the start-up job finish: signed in with the product.
    void startSignedIn()
    {
        // The token has to be saved before the start, as the start-up job looks for it.
        store.save("refresh-token-0123456789");
        // Replies are used up in order: first the tokens for the refresh, then the product
        // library.
        transport.replies.push_back({ 200, kTokenReply });
        transport.replies.push_back({ 200, kLibraryReply });
        makeApp();
        app->start();
        ASSERT_TRUE(platform.runNextResult());
        ASSERT_TRUE(app->state().signedIn);
        ASSERT_TRUE(app->state().hasProduct);
    }

    // Runs a job that records its thread and returns what it raises.
    void runAndFinish(Job job)
    {
        // Starts the job and then applies its result on this thread, so the state is up to date on
        // return.
        app->runJob("Working…", std::move(job));
        ASSERT_TRUE(platform.runNextResult());
    }
};

TEST_F(AppTest, JobsRunOnTheWorkerOneAtATimeAndCarryAFreshInstallState)
{
    startSignedIn();
    std::thread::id jobThread;
    std::mutex gate;
    // Holds the first job halfway, so the busy state can be examined without depending on timing.
    gate.lock();
    app->runJob("First…", [&](Result&) {
        jobThread = std::this_thread::get_id();
        std::lock_guard<std::mutex> wait(gate);
    });
    EXPECT_TRUE(app->state().busy);
    EXPECT_EQ(app->state().message, "First…");
    bool secondRan = false;
    // A job requested while another runs is dropped, not queued: the message stays, and secondRan
    // is still false after the first one has finished.
    app->runJob("Second…", [&](Result&) { secondRan = true; });
    EXPECT_EQ(app->state().message, "First…");

    // Changed while the job waits at the gate. The start-up already reported 1.0.94, so version
    // 1.0.93 and build 9 can only come from a probe made after this point.
    platform.installState = { true, true, false, true, "1.0.93", 9 };
    platform.installerVerified = false;
    gate.unlock();
    ASSERT_TRUE(platform.runNextResult());
    EXPECT_NE(jobThread, std::this_thread::get_id());
    EXPECT_FALSE(secondRan);
    EXPECT_FALSE(app->state().busy);
    EXPECT_EQ(app->state().installedVersion, "1.0.93");
    EXPECT_EQ(app->state().installedBuild, 9u);
    EXPECT_TRUE(app->state().standalonePresent);
    EXPECT_FALSE(app->state().installerVerified);
    // The job set no message of its own, so its progress text is cleared with the result.
    EXPECT_TRUE(app->state().message.empty());
}

TEST_F(AppTest, JobErrorsBecomeTheLanguagesTexts)
{
    startSignedIn();
    struct Case
    {
        // Throwing an int covers what is not derived from std::exception and has no text to show.
        // In German a runtime_error's own text is displayed; in English a general sentence
        // replaces it.
        std::function<void()> raise;
        const char* language;
        std::string expected;
    };
    const Case cases[] = {
        { [] { throw std::runtime_error("Netzwerkfehler."); }, "en",
          "The operation couldn’t be completed. Check the connection and try again." },
        { [] { throw std::runtime_error("Netzwerkfehler."); }, "de", "Netzwerkfehler." },
        { [] { throw 42; }, "en", "The operation failed. Try again." },
        { [] { throw 42; }, "de", "Vorgang fehlgeschlagen. Bitte erneut versuchen." },
    };
    for (const auto& c : cases)
    {
        // The controller was created under English, so a German text shows that the language is
        // looked up when the message is made.
        test::ScopedEnvironment language("LANGUAGE", c.language);
        runAndFinish([&](Result&) { c.raise(); });
        EXPECT_EQ(app->state().message, c.expected);
        EXPECT_FALSE(app->state().messageIsSuccess);
    }
}

TEST_F(AppTest, ASavedCheckFailsVisiblyOnlyWhileARefreshTokenIsHeld)
{
    store.save("refresh-token-0123456789");   // no replies queued: the refresh is a network failure
    makeApp();
    app->start();
    ASSERT_TRUE(platform.runNextResult());
    EXPECT_TRUE(app->state().savedCheckFailed);
    EXPECT_EQ(app->state().screen, ScreenKind::Welcome);
    EXPECT_EQ(view.slot(control::tryAgain).label, "Try Again");

    // With the file gone, a new session is needed too, because the old one may still hold the
    // token in memory. Nothing was saved now, so the same start ends quietly.
    store.remove();
    AuthSession fresh(settings, transport, store);
    App other(platform, fresh, settings, PreviewMode::None);
    other.start();
    ASSERT_TRUE(platform.runNextResult());
    EXPECT_FALSE(other.state().savedCheckFailed);
    EXPECT_FALSE(other.state().signedIn);
}

TEST_F(AppTest, InstallExitCodesBecomeTheirMessages)
{
    struct Case
    {
        // The installer's exit code as the platform returns it. It is signed, so 0xC0000005
        // appears in the message as 3221225477 - 4294967296 = -1073741819.
        int code;
        const char* language;
        const char* message;
        bool success;
    };
    // Besides 0, only 3010 counts as success here, with a request to restart; the other codes are
    // shown to the user as a number.
    const Case cases[] = {
        { 0, "en", "Installation complete.", true },
        { 0, "de", "Installation abgeschlossen.", true },
        { 3010, "en", "Installation complete. Restart Windows.", true },
        { 1602, "en", "Installation canceled or failed (code 1602).", false },
        { 1602, "de", "Installation abgebrochen oder fehlgeschlagen (Code 1602).", false },
        { static_cast<int>(0xC0000005u), "en", "Installation canceled or failed (code -1073741819).", false },
    };
    startSignedIn();
    for (const auto& c : cases)
    {
        test::ScopedEnvironment language("LANGUAGE", c.language);
        platform.installerExitCode = c.code;
        // Install only opens the question; the job starts with the confirmation. Each case has to
        // pass through both steps.
        app->command(control::install);
        ASSERT_FALSE(app->state().overlayTitle.empty());
        app->command(control::overlayConfirm);
        ASSERT_TRUE(app->state().busy);
        ASSERT_TRUE(platform.runNextResult());
        EXPECT_EQ(app->state().message, c.message);
        EXPECT_EQ(app->state().messageIsSuccess, c.success);
    }
}

TEST_F(AppTest, RemoveSaysHowTheSynthesizerIsRemovedOnThisSystem)
{
    startSignedIn();
    const std::pair<const char*, const char*> cases[] = {
        { "en", "To remove “Kavro Synthesizer V1”, use its uninstaller or your package manager. Your presets stay on "
                "this computer." },
        { "de", "Entferne „Kavro Synthesizer V1“ mit seinem Deinstallationsprogramm oder deiner Paketverwaltung. "
                "Deine Presets bleiben erhalten." },
    };
    for (const auto& [language, notice] : cases)
    {
        test::ScopedEnvironment chosen("LANGUAGE", language);
        // The notice appears at once, with no result to wait for: removing starts no job.
        app->command(control::remove);
        EXPECT_EQ(app->state().message, notice);
        EXPECT_FALSE(app->state().messageIsSuccess);
    }
}

TEST_F(AppTest, WhileBusyOnlyDismissActsAndInstallWaitsForAClearVersion)
{
    startSignedIn();
    std::mutex gate;
    gate.lock();
    // The job stays blocked until the gate opens, so everything up to then happens while busy.
    app->runJob("Working…", [&](Result&) { std::lock_guard<std::mutex> wait(gate); });
    // None of these commands may open an overlay or the system settings, or replace the progress
    // text.
    for (const int id : { 101, 102, 103, 105, 106, 107, 108, 109 })
        app->command(id);
    EXPECT_TRUE(app->state().overlayTitle.empty());
    EXPECT_EQ(platform.settingsOpened, 0);
    EXPECT_EQ(app->state().message, "Working…");
    // Closing is refused during a job, and the reason takes the place of the progress text. Once
    // the result is in, the same request succeeds.
    EXPECT_FALSE(app->requestClose());
    EXPECT_EQ(app->state().message, "Wait for the current operation or close the installer.");
    app->command(control::dismissMessage);
    EXPECT_TRUE(app->state().message.empty());
    gate.unlock();
    ASSERT_TRUE(platform.runNextResult());
    EXPECT_TRUE(app->requestClose());

    // Each of these leaves the install command without effect: a newer version, the same version
    // with build 0, and a version with a trailing space although its build is 12.
    for (const auto& [version, build] : { std::pair { "1.0.95", 0u }, { "1.0.94", 0u }, { "1.0.94 ", 12u } })
    {
        platform.installState = { true, true, true, false, version, build };
        // A changed installation becomes known only with a job's result, so an empty job is run to
        // carry it over.
        runAndFinish([](Result&) {});
        app->command(control::install);
        EXPECT_TRUE(app->state().overlayTitle.empty()) << version;
    }
    // An older version is clear enough even with build 0, and the question then speaks of an
    // update.
    platform.installState = { true, true, true, false, "1.0.93", 0 };
    runAndFinish([](Result&) {});
    app->command(control::install);
    EXPECT_EQ(app->state().overlayTitle, "Update Tovrin?");
    // The focus starts on cancel, so a stray key press does not begin an installation.
    EXPECT_EQ(platform.focused, control::overlayCancel);
    app->command(control::refresh);   // the overlay takes only its own two buttons
    EXPECT_FALSE(app->state().busy);
    app->command(control::overlayCancel);
    EXPECT_TRUE(app->state().overlayTitle.empty());
    EXPECT_FALSE(app->state().busy);
}

TEST_F(AppTest, CallbacksFinishOnlyTheirOwnTimelySignIn)
{
    makeApp();
    app->start();
    ASSERT_TRUE(platform.runNextResult());   // no saved session
    ASSERT_FALSE(app->state().signedIn);

    app->callback(u"com.kavro.manager://auth/callback?code=c&state=x");   // nothing pending: ignored
    EXPECT_TRUE(app->state().message.empty());

    app->command(control::signIn);
    ASSERT_EQ(platform.openedUrls.size(), 1u);
    ASSERT_TRUE(app->state().signingIn);
    const auto& url = platform.openedUrls[0];
    // The seven characters of "&state=" are skipped and the rest of the address is taken, which
    // works as long as the state is its last parameter.
    const auto state = url.substr(url.find("&state=") + 7);

    // A foreign state is reported but does not end the sign-in; the right callback can still
    // arrive, as it does below.
    app->callback(u"com.kavro.manager://auth/callback?code=c&state=wrong");
    EXPECT_EQ(app->state().message, "Sign-in was canceled or invalid. Please try again.");
    // A high surrogate without its partner has no UTF-8 form. Such an address must be refused like
    // any other bad one, without an exception escaping.
    app->callback(std::u16string(u"com.kavro.manager://auth/callback?code=c&state=") + char16_t(0xD800));
    EXPECT_EQ(app->state().message, "Sign-in was canceled or invalid. Please try again.");
    EXPECT_TRUE(app->hasPendingSignIn());

    transport.replies.push_back({ 200, kTokenReply });
    transport.replies.push_back({ 200, kLibraryReply });
    const std::string good = "com.kavro.manager://auth/callback?code=the-code&state=" + state;
    app->callback(utf8ToWide(good));
    // The pending sign-in is used up as soon as the callback is accepted, before the worker has
    // fetched anything.
    EXPECT_FALSE(app->hasPendingSignIn());
    EXPECT_TRUE(app->state().busy);
    app->callback(utf8ToWide(good));   // busy: ignored
    ASSERT_TRUE(platform.runNextResult());
    EXPECT_TRUE(app->state().signedIn);
    EXPECT_EQ(app->state().screen, ScreenKind::Products);
    EXPECT_TRUE(app->state().hasProduct);
    EXPECT_EQ(app->productList().size(), 1u);

    // Signing out empties the list even though the result carries none.
    app->command(control::signOut);
    ASSERT_TRUE(platform.runNextResult());
    EXPECT_FALSE(app->state().signedIn);
    EXPECT_TRUE(app->productList().empty());
    EXPECT_FALSE(fs::exists(SessionStore::path()));
}

TEST_F(AppTest, ABrowserThatFailsDropsTheSignInAndRoutingFailuresSayWhy)
{
    makeApp();
    app->start();
    ASSERT_TRUE(platform.runNextResult());

    app->command(control::signIn);
    ASSERT_TRUE(app->hasPendingSignIn());
    // Exit code 0 only says that the browser was started, so the sign-in goes on waiting for its
    // callback.
    platform.browserExits.at(0)(0);
    EXPECT_TRUE(app->hasPendingSignIn());
    platform.browserExits.at(0)(3);
    EXPECT_FALSE(app->hasPendingSignIn());
    EXPECT_FALSE(app->state().signingIn);
    EXPECT_EQ(app->state().message, "The operation couldn’t be completed.");

    // A start that fails late, after its sign-in was cancelled and another
    // began, leaves the newer sign-in waiting; that one's own failure drops it.
    app->command(control::dismissMessage);
    app->command(control::signIn);
    app->command(control::cancelSignIn);
    app->command(control::signIn);
    ASSERT_EQ(platform.browserExits.size(), 3u);
    // Index 1 belongs to the cancelled sign-in, index 2 to the one now waiting. The late failure
    // must change neither the newer sign-in nor the message.
    platform.browserExits[1](4);
    EXPECT_TRUE(app->hasPendingSignIn());
    EXPECT_TRUE(app->state().signingIn);
    EXPECT_TRUE(app->state().message.empty());
    platform.browserExits[2](1);
    EXPECT_FALSE(app->hasPendingSignIn());
    EXPECT_FALSE(app->state().signingIn);

    platform.browserOpens = false;
    app->command(control::signIn);
    EXPECT_FALSE(app->hasPendingSignIn());
    EXPECT_EQ(app->state().message, "The operation couldn’t be completed.");

    platform.routingReady = false;
    app->command(control::signIn);
    EXPECT_EQ(app->state().message,
              "Sign-in routing is not ready for this user. Open the installed manager normally without administrator "
              "rights; otherwise review the installation.");
    // Still three: the two last attempts ended before a browser start was recorded.
    EXPECT_EQ(platform.openedUrls.size(), 3u);
}

TEST_F(AppTest, HandOffFramesAreJudgedByTheirTagLengthAndTerminator)
{
    const std::u16string url = u"com.kavro.manager://auth/callback?code=c&state=s";
    const auto frame = encodeHandOffFrame(url);
    EXPECT_EQ(decodeHandOffFrame(kHandOffTag, frame), url);
    // A frame with nothing but the terminator is valid and gives an empty string, which differs
    // from the empty optional of a refused frame.
    EXPECT_EQ(decodeHandOffFrame(kHandOffTag, std::string(2, '\0')), std::u16string());

    // The upper limit includes the terminator: 16383 units and one NUL make 16384 units of two
    // bytes, 32768 bytes. One more unit is refused below.
    const std::string longest = encodeHandOffFrame(std::u16string(16383, u'a'));
    EXPECT_EQ(longest.size(), 32768u);
    EXPECT_TRUE(decodeHandOffFrame(kHandOffTag, longest));

    const std::string refused[] = {
        frame.substr(1),                                      // odd byte count
        encodeHandOffFrame(std::u16string(16384, u'a')),      // 32,770 bytes
        encodeHandOffFrame(u"a") + std::string(2, '\0'),      // a NUL before the last unit
        frame.substr(0, frame.size() - 2),                    // no terminator
        "",
    };
    for (const auto& data : refused)
        EXPECT_FALSE(decodeHandOffFrame(kHandOffTag, data)) << data.size();
    // The frame itself is good; the tag alone is enough to refuse it.
    EXPECT_FALSE(decodeHandOffFrame(0x4B564156, frame));
}

TEST_F(AppTest, PreviewsShowFixedStatesAndConfirmOnlyCloses)
{
    makeApp(PreviewMode::Confirmation);
    app->start();
    EXPECT_EQ(app->state().overlayTitle, "Repair Tovrin?");
    EXPECT_TRUE(view.slotShown(control::overlayCancel));
    // In a preview the confirmation just closes the overlay; no job starts, and the refresh after
    // it has no effect either.
    app->command(control::overlayConfirm);
    EXPECT_TRUE(app->state().overlayTitle.empty());
    EXPECT_FALSE(app->state().busy);
    app->command(control::refresh);
    EXPECT_FALSE(app->state().busy);
    EXPECT_EQ(platform.probes, 0);

    test::ScopedEnvironment german("LANGUAGE", "de");
    // This one has no view attached, so its state alone must be enough to check the text.
    App germanApp(platform, session, settings, PreviewMode::Confirmation);
    germanApp.start();
    EXPECT_EQ(germanApp.state().overlayTitle, "Tovrin reparieren?");
}

TEST_F(AppTest, DiagnosticsAreSevenLinesAndACancelledDialogWritesNothing)
{
    startSignedIn();
    app->command(control::exportDiagnostics);   // no file chosen
    EXPECT_TRUE(app->state().message.empty());

    platform.diagnosticsFile = home / "diagnostics.txt";
    app->command(control::exportDiagnostics);
    // The flags repeat the platform's installation state: checked, registered and VST3 present,
    // standalone absent, installer verified. The comparison covers the whole file, line ends
    // included.
    EXPECT_EQ(test::readFile(home / "diagnostics.txt"),
              "Kavro Software Manager 0.1.4 / Windows x64\nUI language: en\nInstallation checked: 1\n"
              "Synth registered: 1\nVST3 present: 1\nStandalone present: 0\nBound installer verified: 1\n");
    EXPECT_TRUE(app->state().message.empty());

    // The folder does not exist, so the file can't be created and the failure has to be shown; a
    // successful export stays silent.
    platform.diagnosticsFile = home / "missing-folder" / "diagnostics.txt";
    app->command(control::exportDiagnostics);
    EXPECT_EQ(app->state().message, "Couldn’t save the diagnostics.");
}
} // namespace
} // namespace kavro::manager
