#pragma once

// Every text the window shows, English and German side by side, and the rule
// that picks the language.

#include <string>

namespace kavro::manager
{
// German when forced, or when the first of LANGUAGE, LC_ALL, LC_MESSAGES and
// LANG that is set starts with "de"; read again at every call.
bool isGermanUi();
void forceGermanUi();
std::string localizedText(const std::string& german, const std::string& english);

enum class Text
{
    Connecting, Welcome, CheckYourConnection, WelcomeBody, SigningInBody, SavedCheckFailedBody,
    SignIn, SignInAgain, CancelSignIn, TryAgain, ExportDiagnostics,
    MyProducts, HeaderSubtitle, Refresh, SignOut, DismissMessage,
    LoadingProducts, NoProductsYet, NoProductsBody, ReloadLibrary,
    ProductTitle, OnThisPc, AvailableRelease, StatusNotVerified, Installed, InstallationIncomplete, NotInstalledYet,
    CurrentlyUnavailable, VersionNeedsReview, NewerVersionInstalled, UpdateTo, UpToDate, InstallUpdate, Repair,
    Install, Remove, Cancel, Vst3, Standalone, BrandFallback,
    Count
};

struct TextPair
{
    const char* english;
    const char* german;
};

const TextPair& textPair(Text id);
std::string tr(Text id);
} // namespace kavro::manager
