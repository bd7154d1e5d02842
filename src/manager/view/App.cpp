/*
 * Turns window commands and sign-in callbacks into state changes and background jobs, and pushes
 * the resulting state to the view. Slow work goes through runJob, which marks the state busy and
 * starts the worker. The worker fills a Result, adds fresh installation facts and posts it back,
 * and applyResult merges it and ends the busy state. The busy flag keeps jobs from overlapping.
 * Preview modes fill in a fixed state instead and start no jobs. The hand-off frame's encoder and
 * decoder and the diagnostics text stand apart as plain functions.
 */
#include "manager/view/App.h"

#include "manager/Text.h"
#include "manager/view/Texts.h"

#include <fstream>

namespace kavro::manager
{
namespace
{
const char* kJobFailedEnglish = "The operation couldn’t be completed. Check the connection and try again.";
const char* kCommandFailedEnglish = "The operation couldn’t be completed.";

bool isGermanPreview(PreviewMode mode)
{
    return mode == PreviewMode::German || mode == PreviewMode::WelcomeGerman || mode == PreviewMode::UpdateGerman
        || mode == PreviewMode::Snapshot;
}

// The exception's own text serves as the German wording; English users get one general sentence
// whatever the cause.
std::string commandErrorText(const std::exception& error)
{
    return localizedText(error.what(), kCommandFailedEnglish);
}
} // namespace

// German is forced before any text is built, since texts are picked by language at the moment they
// are made.
App::App(AppPlatform& appPlatform, AuthSession& authSession, const ManagerSettings& managerSettings, PreviewMode preview)
    : platform(appPlatform), session(authSession), settings(managerSettings), mode(preview)
{
    if (isGermanPreview(mode))
        forceGermanUi();
}

App::~App()
{
    // The process waits for a running job: it may be mid-write of the session.
    if (worker.joinable())
        worker.join();
}

void App::attachView(MainView* mainView)
{
    view = mainView;
}

// Without an attached view the state still changes; it is just not shown.
void App::pushState()
{
    if (view != nullptr)
        view->setState(current);
}

void App::start()
{
    if (mode == PreviewMode::None)
    {
        restore();
        return;
    }
    // Every preview except the two welcome ones counts as signed in, and Empty is signed in
    // without a product.
    current.signedIn = mode != PreviewMode::Welcome && mode != PreviewMode::WelcomeGerman;
    current.screen = current.signedIn ? ScreenKind::Products : ScreenKind::Welcome;
    current.hasProduct = current.signedIn && mode != PreviewMode::Empty;
    current.registered = current.installationChecked = current.vst3Present = current.installerVerified = true;
    const bool update = mode == PreviewMode::UpdateGerman;
    current.installedVersion = update ? "1.0.93" : "1.0.94";
    current.installedBuild = update ? 9 : 12;
    // confirmInstall pushes the state itself when it opens the overlay, so only the other branch
    // has to.
    if (mode == PreviewMode::Confirmation)
        confirmInstall();
    else
        pushState();
}

void App::showMessage(std::string text, bool isSuccess)
{
    current.message = std::move(text);
    current.messageIsSuccess = isSuccess;
    pushState();
}

// Checks run from the most to the least restrictive: an open overlay takes only its own two
// buttons, dismissing a message works even while busy or in a preview, and everything else needs
// an idle, real run. Exceptions from a command become a message instead of reaching the caller.
void App::command(int id)
{
    // A non-empty title is what marks the overlay as open; there is no separate flag.
    if (!current.overlayTitle.empty())
    {
        if (id == control::overlayCancel || id == control::overlayConfirm)
            closeOverlay(id == control::overlayConfirm);
        return;
    }
    if (id == control::dismissMessage)
    {
        showMessage({}, false);
        return;
    }
    if (current.busy || mode != PreviewMode::None)
        return;
    try
    {
        switch (id)
        {
            case control::signIn:
                if (current.signedIn || !checkRoutingBeforeSignIn())
                    return;
                // A second click while a sign-in is pending replaces it. The earlier browser's
                // exit then no longer matches the state value and is ignored.
                pendingSignIn = buildAuthorizeUrl(settings, nowSeconds());
                try
                {
                    // The state value is copied into the callback because pendingSignIn may be
                    // replaced or reset before the browser's starter ends.
                    platform.openBrowser(pendingSignIn->authorizeUrl,
                                         [this, signInState = pendingSignIn->state](int exitStatus) {
                                             browserFinished(signInState, exitStatus);
                                         });
                }
                catch (...)
                {
                    // Without this, callback would still accept a URL for a sign-in whose browser
                    // never started.
                    pendingSignIn.reset();
                    throw;
                }
                current.signingIn = true;
                showMessage({}, false);
                break;
            case control::signOut:
                if (!current.signedIn)
                    return;
                pendingSignIn.reset();
                // If signOut throws, the flag stays unset here; jobThreadMain still sets it to
                // false when the session no longer reports being signed in.
                runJob(localizedText("Abmeldung …", "Signing out…"), [this](Result& result) {
                    session.signOut();
                    result.signedIn = false;
                });
                break;
            case control::refresh:
                if (current.signedIn)
                    refreshLibrary();
                break;
            case control::install:
                // versionState is true for a newer installed version or one that needs review, and
                // both block the command.
                if (current.signedIn && current.hasProduct && current.installerVerified && current.installationChecked
                    && !versionState())
                    confirmInstall();
                break;
            case control::remove:
                if (!current.signedIn || !current.hasProduct || !current.registered)
                    return;
                platform.openInstalledAppsSettings();
                // Linux has no page of installed apps: say how removal goes here.
                showMessage(localizedText("Entferne „Kavro Synthesizer V1“ mit seinem Deinstallationsprogramm oder "
                                          "deiner Paketverwaltung. Deine Presets bleiben erhalten.",
                                          "To remove “Kavro Synthesizer V1”, use its uninstaller or your package "
                                          "manager. Your presets stay on this computer."),
                            false);
                break;
            case control::cancelSignIn:
                pendingSignIn.reset();
                current.signingIn = false;
                showMessage({}, false);
                break;
            case control::tryAgain:
                if (current.signedIn)
                    refreshLibrary();
                else
                    restore();
                break;
            case control::exportDiagnostics: exportDiagnostics(); break;
            default: break;
        }
    }
    catch (const std::exception& error)
    {
        showMessage(commandErrorText(error), false);
    }
}

void App::browserFinished(const std::string& signInState, int exitStatus)
{
    // xdg-open's own failures: no browser took the URL. A late failure of an
    // earlier start leaves the sign-in that replaced it alone.
    if (exitStatus < 1 || exitStatus > 4 || !pendingSignIn || pendingSignIn->state != signInState)
        return;
    // From here callback ignores URLs for this attempt, so the user has to start again.
    pendingSignIn.reset();
    current.signingIn = false;
    showMessage(localizedText("Der Standardbrowser konnte nicht geöffnet werden.", kCommandFailedEnglish), false);
}

// Checks the URL on the UI thread first and gives up the pending sign-in only once it has passed.
// The idle check at the top also ensures that runJob does not turn the job away after the pending
// sign-in was moved out.
void App::callback(const std::u16string& url)
{
    if (mode != PreviewMode::None || current.busy || !pendingSignIn)
        return;
    std::string utf8;
    try
    {
        utf8 = wideToUtf8(url);
        // Parsed only as a check: the extracted code is wiped at once, and the job hands the whole
        // URL to the session.
        auto code = parseCallbackUrl(settings, *pendingSignIn, utf8, nowSeconds());
        wipe(code);
    }
    catch (const std::exception&)
    {
        wipe(utf8);
        // The pending sign-in stays: a later valid callback still finishes it.
        showMessage(localizedText("Anmeldung abgebrochen oder ungültig. Bitte erneut anmelden.",
                                  "Sign-in was canceled or invalid. Please try again."),
                    false);
        return;
    }
    PendingSignIn pending = std::move(*pendingSignIn);
    pendingSignIn.reset();
    runJob(localizedText("Anmeldung wird abgeschlossen …", "Finishing sign-in…"),
           [this, pending = std::move(pending), utf8 = std::move(utf8)](Result& result) mutable {
               // The job's copy of the verifier and the callback URL with its code, once used.
               const struct SignInWipe
               {
                   PendingSignIn& pending;
                   std::string& url;
                   ~SignInWipe()
                   {
                       wipe(pending.codeVerifier);
                       wipe(pending.state);
                       wipe(url);
                   }
               } wipeSignIn { pending, utf8 };
               session.exchangeAuthorizationCode(pending, utf8);
               // Set before the library is fetched, so a failed fetch leaves the user signed in
               // with an error message instead of back on the welcome screen.
               result.signedIn = true;
               result.products = fetchLibrary(session);
           });
}

// Ends any pending sign-in and returns to a resting screen, because the callback could not be
// relied on to arrive.
void App::routingNotReady()
{
    pendingSignIn.reset();
    current.signingIn = false;
    current.savedCheckFailed = false;
    current.screen = current.signedIn ? ScreenKind::Products : ScreenKind::Welcome;
    showMessage(localizedText("Die Anmelde-Zuordnung ist für dieses Benutzerkonto nicht bereit. Bitte den installierten "
                              "Manager normal ohne Administratorrechte starten; andernfalls die Installation prüfen.",
                              "Sign-in routing is not ready for this user. Open the installed manager normally "
                              "without administrator rights; otherwise review the installation."),
                false);
}

bool App::checkRoutingBeforeSignIn()
{
    try
    {
        platform.routingCheck();
        return true;
    }
    catch (const std::exception&)
    {
        routingNotReady();
        return false;
    }
}

// Serves both the start-up check and Try again while signed out. When the routing check fails no
// job starts, and the message is already shown.
void App::restore()
{
    if (!checkRoutingBeforeSignIn())
        return;
    runJob(localizedText("Gespeicherte Sitzung wird geprüft …", "Checking your saved sign-in…"), [this](Result& result) {
        result.checksSavedSignIn = true;
        const bool restored = session.restore();
        // Stored before the fetch, as in the sign-in job. When nothing was restored, false also
        // makes applyResult clear the product list.
        result.signedIn = restored;
        if (restored)
            result.products = fetchLibrary(session);
    });
}

void App::refreshLibrary()
{
    runJob(localizedText("Bibliothek wird geladen …", "Loading your library…"),
           [this](Result& result) { result.products = fetchLibrary(session); });
}

bool App::versionState() const
{
    const auto version = versionStateOf(current.registered, current.installedVersion, current.installedBuild);
    return version == VersionState::NewerInstalled || version == VersionState::NeedsReview;
}

void App::confirmInstall()
{
    // An available update decides the title first; otherwise it depends on whether the product is
    // registered.
    const auto version = versionStateOf(current.registered, current.installedVersion, current.installedBuild);
    std::string title = version == VersionState::UpdateAvailable
        ? localizedText("Tovrin aktualisieren?", "Update Tovrin?")
        : (current.registered ? localizedText("Tovrin reparieren?", "Repair Tovrin?")
                              : localizedText("Tovrin installieren?", "Install Tovrin?"));
    openConfirmation(std::move(title),
                     localizedText("Tovrin 1.0.94 · Windows x64. Bitte Tovrin und Cubase schließen. Danach öffnet sich "
                                   "das Windows-Setup.",
                                   "Tovrin 1.0.94 · Windows x64. Close Tovrin and Cubase before opening the Windows "
                                   "installer."),
                     localizedText("Setup öffnen", "Open Setup"), [this] { startInstallJob(); });
}

// The title must not be empty, or command would not see the overlay as open. Focus starts on the
// cancel button, so confirming takes a deliberate step.
void App::openConfirmation(std::string title, std::string body, std::string confirmLabel, std::function<void()> action)
{
    current.overlayTitle = std::move(title);
    current.overlayBody = std::move(body);
    current.overlayConfirmLabel = std::move(confirmLabel);
    overlayAction = std::move(action);
    pushState();
    platform.focusControl(control::overlayCancel);
}

void App::closeOverlay(bool confirm)
{
    // The action is taken out and the overlay closed before it runs, so an action may open another
    // confirmation without having it cleared afterwards. In a preview the overlay closes but the
    // action is dropped.
    auto action = std::move(overlayAction);
    overlayAction = nullptr;
    current.overlayTitle.clear();
    pushState();
    if (confirm && action && mode == PreviewMode::None)
        action();
}

void App::startInstallJob()
{
    runJob(localizedText("Der Installer wird geprüft …", "Verifying the installer…"), [this](Result& result) {
        // Blocks the worker until the installer exits, so the state stays busy and requestClose
        // refuses for that long.
        const int code = platform.launchInstaller();
        // 3010 is a success that still needs a restart. Codes other than this and 0 are reported
        // as failures with their number, so 1602 ends the message in "1602).".
        if (code == 3010)
        {
            result.messageIsSuccess = true;
            result.message = localizedText("Installation abgeschlossen. Windows-Neustart erforderlich.",
                                           "Installation complete. Restart Windows.");
        }
        else if (code == 0)
        {
            result.messageIsSuccess = true;
            result.message = localizedText("Installation abgeschlossen.", "Installation complete.");
        }
        else
        {
            result.message = localizedText("Installation abgebrochen oder fehlgeschlagen (Code ",
                                           "Installation canceled or failed (code ")
                + std::to_string(static_cast<std::int32_t>(code)) + ").";
        }
    });
}

// Holds only versions, the language and yes/no facts as 1 or 0; no account data or paths go in.
std::string diagnosticsText(const ViewState& state)
{
    const auto flag = [](bool value) { return value ? "1" : "0"; };
    return std::string("Kavro Software Manager 0.1.4 / Windows x64\n") + "UI language: " + (isGermanUi() ? "de" : "en")
        + "\nInstallation checked: " + flag(state.installationChecked) + "\nSynth registered: " + flag(state.registered)
        + "\nVST3 present: " + flag(state.vst3Present) + "\nStandalone present: " + flag(state.standalonePresent)
        + "\nBound installer verified: " + flag(state.installerVerified) + "\n";
}

void App::exportDiagnostics()
{
    // Cancelling the dialog hands back nothing, and then no file is touched and no message
    // appears.
    platform.chooseDiagnosticsFile([this](std::optional<std::filesystem::path> file) {
        if (file)
            writeDiagnostics(*file);
    });
}

void App::writeDiagnostics(const std::filesystem::path& file)
{
    std::ofstream out(file, std::ios::binary | std::ios::trunc);
    out << diagnosticsText(current);
    // Closing flushes the buffer, so a full disk may only show up here; the stream is therefore
    // tested after the close.
    out.close();
    if (out.fail() || out.bad())
        showMessage(localizedText("Die Diagnose konnte nicht gespeichert werden.", "Couldn’t save the diagnostics."),
                    false);
}

bool App::requestClose()
{
    if (!current.busy)
        return true;
    showMessage(localizedText("Bitte den laufenden Vorgang abschließen oder den Installer schließen.",
                              "Wait for the current operation or close the installer."),
                false);
    return false;
}

// Starts one job at a time and silently drops a request made while busy or in a preview. The
// status text uses the ordinary message field, and the job's own message, even an empty one,
// replaces it at the end.
void App::runJob(const std::string& statusText, Job job)
{
    if (current.busy || mode != PreviewMode::None)
        return;
    // Assigning to a std::thread that is still joinable would terminate the program.
    if (worker.joinable())
        worker.join();
    // Set before the thread exists, so the busy state is already in place when the result comes
    // back.
    current.busy = true;
    current.signingIn = false;
    if (!current.signedIn)
        current.screen = ScreenKind::Connecting;
    showMessage(statusText, false);
    try
    {
        worker = std::thread([this, job = std::move(job)]() mutable { jobThreadMain(std::move(job)); });
    }
    catch (const std::exception&)
    {
        // No thread means no applyResult call, so the busy flag and the screen must be restored
        // here.
        current.busy = false;
        current.screen = current.signedIn ? ScreenKind::Products : ScreenKind::Welcome;
        showMessage(localizedText("Der Vorgang konnte nicht gestartet werden.", "The operation couldn’t be started."),
                    false);
    }
}

// Runs on the worker and leaves the view state alone; what it learns goes into the Result. The
// installation checks follow every job, even a failed one, so the window shows the facts as they
// are after an install attempt.
void App::jobThreadMain(Job job)
{
    auto result = std::make_unique<Result>();
    try
    {
        if (!job)
            throw std::runtime_error("Vorgang fehlgeschlagen. Bitte erneut versuchen.");
        job(*result);
    }
    catch (const std::exception& error)
    {
        // Tells a saved sign-in that could not be checked apart from one that is gone: the flag is
        // set only if the session still reports being signed in after the failure.
        if (result->checksSavedSignIn)
            result->savedCheckFailed = session.signedIn();
        result->message = localizedText(error.what(), kJobFailedEnglish);
    }
    catch (...)
    {
        result->message = localizedText("Vorgang fehlgeschlagen. Bitte erneut versuchen.", "The operation failed. Try again.");
    }
    // Overrides whatever the job set, so a session lost during any job, such as a library refresh,
    // also signs the window out.
    if (!session.signedIn())
        result->signedIn = false;
    try
    {
        result->installState = platform.detectInstallation();
    }
    catch (...)
    {
        // An exception from detection counts as the default state, and the job's own message is
        // kept.
        result->installState = {};
    }
    try
    {
        result->installerVerified = platform.verifyInstaller();
    }
    catch (...)
    {
        result->installerVerified = false;
    }
    // The UI thread owns the result from here; a loop that is gone drops it.
    auto shared = std::shared_ptr<Result>(result.release());
    // std::function needs a copyable callable, which a captured unique_ptr would prevent; hence
    // the shared pointer, whose contents are moved into a new Result on the UI thread.
    platform.postToUiThread([this, shared] { applyResult(std::make_unique<Result>(std::move(*shared))); });
}

void App::applyResult(std::unique_ptr<Result> result)
{
    // The worker posts this call as its last step, so the wait is short. It must not run on the
    // worker itself, since a thread cannot join itself.
    if (worker.joinable())
        worker.join();
    current.busy = false;
    // Uses the signed-in state from before this result. If restoring threw while the session still
    // reports being signed in, the flag becomes true; if only the library fetch failed, signedIn
    // is true and the flag stays false.
    current.savedCheckFailed = !current.signedIn && result->signedIn != std::optional<bool>(true) && result->savedCheckFailed;
    // An unset value means the job had nothing to say about the sign-in, as with a successful
    // refresh, and the old state stays.
    if (result->signedIn)
    {
        current.signedIn = *result->signedIn;
        if (!current.signedIn)
            products.clear();
    }
    // Likewise, a job without a product list, such as an install, keeps the one already loaded.
    if (result->products)
        products = std::move(*result->products);
    current.screen = current.signedIn ? ScreenKind::Products : ScreenKind::Welcome;
    const auto& install = result->installState;
    current.installationChecked = install.installationChecked;
    current.registered = install.registered;
    current.installedVersion = install.installedVersion;
    current.installedBuild = install.installedBuild;
    current.vst3Present = install.vst3Present;
    current.standalonePresent = install.standalonePresent;
    current.installerVerified = result->installerVerified;
    // Worked out anew each time, so a product missing from the current list also loses its install
    // command. Only major version 1 of the configured product counts.
    current.hasProduct = false;
    for (const auto& product : products)
    {
        if (product.productId == settings.productIdentifier && product.majorVersion == 1)
        {
            current.hasProduct = true;
            current.majorVersion = static_cast<std::uint32_t>(product.majorVersion);
            break;
        }
    }
    showMessage(std::move(result->message), result->messageIsSuccess);
}

// Accepts only whole UTF-16 units, low byte first, with exactly one zero unit, and that at the
// end. The bytes 61 00 62 00 00 00 give "ab"; without the last two the frame is refused.
std::optional<std::u16string> decodeHandOffFrame(std::uint32_t tag, const std::string& data)
{
    if (tag != kHandOffTag || data.size() % 2 != 0 || data.size() < 2 || data.size() > kMaxHandOffBytes)
        return std::nullopt;
    std::u16string text(data.size() / 2, u'\0');
    // The casts to unsigned char keep bytes from 0x80 up from being sign-extended into the other
    // half of the unit.
    for (std::size_t i = 0; i < text.size(); ++i)
        text[i] = static_cast<char16_t>(static_cast<unsigned char>(data[2 * i])
                                        | (static_cast<unsigned char>(data[2 * i + 1]) << 8));
    // Finds the first zero: a missing one gives npos and an early one a smaller index, so both
    // fail this single comparison.
    if (text.find(u'\0') != text.size() - 1)
        return std::nullopt;
    text.pop_back();
    return text;
}

// The counterpart of decodeHandOffFrame, adding the final zero unit: "ab" becomes six bytes. Size
// and embedded zeros are not checked here; the decoder refuses such frames.
std::string encodeHandOffFrame(const std::u16string& url)
{
    std::string data;
    data.reserve((url.size() + 1) * 2);
    for (const char16_t unit : url + u'\0')
    {
        data.push_back(static_cast<char>(unit & 0xFF));
        data.push_back(static_cast<char>(unit >> 8));
    }
    return data;
}
} // namespace kavro::manager
