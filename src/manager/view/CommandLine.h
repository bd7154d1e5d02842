#pragma once

// What kind of run the arguments ask for.

#include "manager/view/App.h"

#include <optional>
#include <string>
#include <vector>

namespace kavro::manager
{
struct CommandLine
{
    enum class Kind { Normal, Preview, Snapshot, Repair };
    Kind kind = Kind::Normal;
    PreviewMode mode = PreviewMode::None;
    std::optional<std::string> url;   // a normal start's callback URL
    std::string snapshotFile;
    bool narrow = false;              // first size 800 x 560 DIPs
};

// The arguments after the program path.
CommandLine parseCommandLine(const std::vector<std::string>& arguments);
} // namespace kavro::manager
