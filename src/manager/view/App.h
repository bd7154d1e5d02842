#pragma once

// The window's controller: owns the view state, the session, a pending
// sign-in, the product list, the overlay's action and the one worker thread.
// Everything here runs on the UI thread except the jobs' bodies.

#include "manager/Installation.h"
#include "manager/ProductLibrary.h"
#include "manager/Session.h"
#include "manager/SignIn.h"
#include "manager/view/MainView.h"

#include <filesystem>
#include <functional>
#include <memory>
#include <optional>
#include <string>
#include <thread>
#include <vector>

namespace kavro::manager
{
enum class PreviewMode
{
    None, Preview, Welcome, Empty, Narrow, Confirmation, German, WelcomeGerman, UpdateGerman, Snapshot,
};

// What a finished job hands back to the UI thread.
struct Result
{
    std::string message;
    InstallState installState;
    std::optional<std::vector<ProductRecord>> products;
    std::optional<bool> signedIn;
    bool checksSavedSignIn = false;
    bool savedCheckFailed = false;
    bool messageIsSuccess = false;
    bool installerVerified = false;
};

using Job = std::function<void(Result&)>;

// The system as the controller sees it; the window provides one, tests a double.
class AppPlatform
{
public:
    virtual ~AppPlatform() = default;
    virtual void routingCheck() = 0;   // raises when the routing is not ready
    // Starts the browser; its starter's exit status comes to finished on the UI thread.
    virtual void openBrowser(const std::string& url, std::function<void(int exitStatus)> finished) = 0;
    virtual void openInstalledAppsSettings() = 0;
    virtual InstallState detectInstallation() = 0;          // worker thread
    virtual bool verifyInstaller() = 0;                     // worker thread
    virtual int launchInstaller() = 0;                      // worker thread, waits for the exit
    // The save dialog; the choice (nothing when cancelled) comes back on the UI thread.
    virtual void chooseDiagnosticsFile(std::function<void(std::optional<std::filesystem::path>)> chosen) = 0;
    // Runs the function on the UI thread later; false once the loop is gone.
    virtual bool postToUiThread(std::function<void()> function) = 0;
    virtual void focusControl(int id) = 0;
};

class App
{
public:
    App(AppPlatform& platform, AuthSession& session, const ManagerSettings& settings, PreviewMode mode);
    ~App();
    App(const App&) = delete;
    App& operator=(const App&) = delete;

    // The view is the window's; the App pushes every state change to it.
    void attachView(MainView* view);
    void start();   // the window exists: the preview state or the start-up check

    void command(int id);
    void callback(const std::u16string& url);
    void restore();
    bool checkRoutingBeforeSignIn();
    void confirmInstall();
    void openConfirmation(std::string title, std::string body, std::string confirmLabel, std::function<void()> action);
    void closeOverlay(bool confirm);
    void refreshLibrary();
    void exportDiagnostics();
    void writeDiagnostics(const std::filesystem::path& file);
    void showMessage(std::string text, bool isSuccess);
    void runJob(const std::string& statusText, Job job);
    // False while busy: the window stays and says why.
    bool requestClose();
    bool versionState() const;   // true while Install must do nothing

    const ViewState& state() const { return current; }
    const std::vector<ProductRecord>& productList() const { return products; }
    bool hasPendingSignIn() const { return pendingSignIn.has_value(); }
    PreviewMode previewMode() const { return mode; }

private:
    void pushState();
    // The browser started for the sign-in with this state value has ended.
    void browserFinished(const std::string& signInState, int exitStatus);
    void routingNotReady();
    void applyResult(std::unique_ptr<Result> result);
    void jobThreadMain(Job job);
    void startInstallJob();

    AppPlatform& platform;
    AuthSession& session;
    const ManagerSettings& settings;
    PreviewMode mode;
    MainView* view = nullptr;
    std::thread worker;
    ViewState current;
    std::optional<PendingSignIn> pendingSignIn;
    std::vector<ProductRecord> products;
    std::function<void()> overlayAction;
};

// The 32-bit tag of a hand-off frame: "KVAU".
constexpr std::uint32_t kHandOffTag = 0x4B564155;
constexpr std::size_t kMaxHandOffBytes = 32768;

// The URL of a frame judged by the window-message rules, or nothing.
std::optional<std::u16string> decodeHandOffFrame(std::uint32_t tag, const std::string& data);
std::string encodeHandOffFrame(const std::u16string& url);

// The seven LF lines of the diagnostics file.
std::string diagnosticsText(const ViewState& state);
} // namespace kavro::manager
