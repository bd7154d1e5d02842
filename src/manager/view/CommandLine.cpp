/*
 * Turns the arguments after the program path into one CommandLine. The checks run from the most
 * exact form to the loosest: the two-argument snapshot, the repair switch, the preview table and
 * last a callback URL. What fits none of them leaves the defaults, a normal start without a URL.
 */
#include "manager/view/CommandLine.h"

#include "manager/Text.h"

namespace kavro::manager
{
namespace
{
struct Switch
{
    const char* name;
    PreviewMode mode;
};

constexpr Switch kPreviewSwitches[] = {
    { "--preview", PreviewMode::Preview },
    { "--preview-welcome", PreviewMode::Welcome },
    { "--preview-empty", PreviewMode::Empty },
    { "--preview-narrow", PreviewMode::Narrow },
    { "--preview-confirmation", PreviewMode::Confirmation },
    { "--preview-de", PreviewMode::German },
    { "--preview-welcome-de", PreviewMode::WelcomeGerman },
    { "--preview-update-de", PreviewMode::UpdateGerman },
};
} // namespace

CommandLine parseCommandLine(const std::vector<std::string>& arguments)
{
    CommandLine line;
    // Must come before the check below, which returns a normal start for any count but one.
    if (arguments.size() == 2 && arguments[0] == "--preview-de-150")
    {
        line.kind = CommandLine::Kind::Snapshot;
        line.mode = PreviewMode::Snapshot;
        line.snapshotFile = arguments[1];
        return line;
    }
    if (arguments.size() != 1)
        return line;
    const auto& argument = arguments[0];
    if (argument == "--repair-callback")
    {
        line.kind = CommandLine::Kind::Repair;
        return line;
    }
    for (const auto& entry : kPreviewSwitches)
    {
        if (argument == entry.name)
        {
            line.kind = CommandLine::Kind::Preview;
            line.mode = entry.mode;
            line.narrow = entry.mode == PreviewMode::Narrow;
            return line;
        }
    }
    // Anything else is a callback URL, judged by the running instance; text that is not UTF-8 is none.
    try
    {
        // Called only for its exception: the converted text is dropped, and a throw leaves url
        // unset.
        utf8ToWide(argument);
        line.url = argument;
    }
    catch (const std::exception&)
    {
    }
    return line;
}
} // namespace kavro::manager
