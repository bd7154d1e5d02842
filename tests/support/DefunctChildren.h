#pragma once

// The children of this process that have ended but were never reaped, as `ps` shows them:
// "<defunct>" entries that stay until the host itself exits.

#include <dirent.h>
#include <fstream>
#include <sstream>
#include <string>
#include <unistd.h>

namespace kavro::test
{
inline int countDefunctChildren()
{
    int count = 0;
    DIR* proc = opendir ("/proc");
    if (proc == nullptr)
        return -1;
    while (auto* entry = readdir (proc))
    {
        if (entry->d_name[0] < '0' || entry->d_name[0] > '9')
            continue;
        std::ifstream stat (std::string ("/proc/") + entry->d_name + "/stat");
        std::string line;
        std::getline (stat, line);
        const auto close = line.rfind (')'); // the name may hold spaces and parentheses
        if (close == std::string::npos)
            continue;
        std::istringstream rest (line.substr (close + 1));
        char state = 0;
        int parent = 0;
        rest >> state >> parent;
        count += state == 'Z' && parent == (int) getpid() ? 1 : 0;
    }
    closedir (proc);
    return count;
}
} // namespace kavro::test
