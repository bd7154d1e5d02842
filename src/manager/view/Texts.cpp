/*
 * Holds the interface texts in English and German and picks one of them at each lookup. The Text
 * value is the index into the table, and tr returns the side that isGermanUi selects. That choice
 * comes from the forced flag first and then from the locale variables. It is not cached, so
 * forcing German affects later lookups but not strings already fetched.
 */
#include "manager/view/Texts.h"

#include <atomic>
#include <cstdlib>
#include <cstring>

namespace kavro::manager
{
namespace
{
// Goes from false to true and is not reset here; atomic, so it may be set while another thread
// looks up texts.
std::atomic<bool> germanForced { false };

// English first, then German, in the order of the Text enum. A new entry must go to the same place
// in both, or later ids show the wrong text.
constexpr TextPair kTexts[] = {
    { "Connecting…", "Verbindung wird hergestellt …" },
    { "Welcome", "Willkommen" },
    { "Check Your Connection", "Verbindung prüfen" },
    { "Sign in with your Kavro account to manage your products. Sign-in opens in your default browser.",
      "Melde dich mit deinem Kavro-Konto an, um deine Produkte zu verwalten. Die Anmeldung öffnet sich im Standardbrowser." },
    { "Finish signing in in your browser. You’ll return to the manager automatically.",
      "Schließe die Anmeldung im Browser ab. Du kehrst danach automatisch zum Manager zurück." },
    { "Your saved sign-in couldn’t be checked. Check your connection and try again.",
      "Die gespeicherte Anmeldung kann momentan nicht geprüft werden. Bitte die Verbindung prüfen und erneut versuchen." },
    { "Sign In", "Anmelden" },
    { "Sign In Again", "Neu anmelden" },
    { "Cancel Sign-In", "Anmeldung abbrechen" },
    { "Try Again", "Erneut versuchen" },
    { "Export Support Diagnostics", "Support-Diagnose exportieren" },
    { "My Products", "Meine Produkte" },
    { "Install, update and repair your Kavro software on this computer.",
      "Kavro-Software auf diesem Computer installieren, aktualisieren und reparieren." },
    { "Refresh", "Aktualisieren" },
    { "Sign Out", "Abmelden" },
    { "Dismiss Message", "Meldung schließen" },
    { "Loading Products…", "Produkte werden geladen …" },
    { "No Products Yet", "Noch keine Produkte" },
    { "Purchased products appear after you sign in with the account you used to buy them.",
      "Gekaufte Produkte erscheinen nach der Anmeldung mit dem zugehörigen Konto." },
    { "Reload Library", "Bibliothek erneut laden" },
    { "Kavro Synthesizer - Tovrin", "Kavro Synthesizer - Tovrin" },
    { "ON THIS PC", "AUF DIESEM PC" },
    { "AVAILABLE RELEASE", "VERFÜGBARES RELEASE" },
    { "Status could not be verified", "Status konnte nicht sicher geprüft werden" },
    { " installed", " installiert" },
    { "Installation Incomplete", "Installation unvollständig" },
    { "Not Installed Yet", "Noch nicht installiert" },
    { "Currently Unavailable", "Derzeit nicht verfügbar" },
    { "Version Needs Review", "Versionsstatus unklar" },
    { "Newer Version Installed", "Lokale Version neuer" },
    { "Update to 1.0.94", "Update auf 1.0.94" },
    { "1.0.94 · up to date", "1.0.94 · aktuell" },
    { "Install Update", "Update installieren" },
    { "Repair", "Reparieren" },
    { "Install", "Installieren" },
    { "Remove", "Entfernen" },
    { "Cancel", "Abbrechen" },
    { "VST3", "VST3" },
    { "Standalone", "Standalone" },
    { "Kavro Software Manager", "Kavro Software Manager" },
};
// Catches a missing or extra pair, but not two pairs in the wrong order.
static_assert(sizeof(kTexts) / sizeof(kTexts[0]) == static_cast<std::size_t>(Text::Count));
} // namespace

bool isGermanUi()
{
    if (germanForced)
        return true;
    for (const char* variable : { "LANGUAGE", "LC_ALL", "LC_MESSAGES", "LANG" })
    {
        const char* value = std::getenv(variable);
        // The first variable that is set and not empty decides, even against German: LANGUAGE "en"
        // with LANG "de_DE.UTF-8" gives English. Only the first two letters count, in lower case.
        if (value != nullptr && value[0] != '\0')
            return std::strncmp(value, "de", 2) == 0;
    }
    return false;
}

void forceGermanUi()
{
    germanForced = true;
}

// Takes German first, the reverse of the table's order; swapped arguments would still compile.
std::string localizedText(const std::string& german, const std::string& english)
{
    return isGermanUi() ? german : english;
}

// The id must be below Text::Count, as the index is not checked. The reference points into a
// constant table and stays valid.
const TextPair& textPair(Text id)
{
    return kTexts[static_cast<std::size_t>(id)];
}

std::string tr(Text id)
{
    const auto& pair = textPair(id);
    return isGermanUi() ? pair.german : pair.english;
}
} // namespace kavro::manager
