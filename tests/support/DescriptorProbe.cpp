// A program for the launcher's tests: writes what it was started with, then waits for the test.
//
//   kavro_descriptor_probe <listing file> <fifo> <exit status>
//
// The listing holds "pid <n>", "parent <n>", "listing <the descriptor /proc/self/fd is read
// through>" and one "<descriptor> <target>" line for each descriptor open at the start. Written
// before the fifo is opened, it is complete once the test's open for writing returns; the program
// then blocks until the test closes its end, and exits with the given status.

#include <climits>
#include <cstdio>
#include <cstdlib>
#include <dirent.h>
#include <fcntl.h>
#include <string>
#include <unistd.h>

int main (int argc, char** argv)
{
    if (argc != 4)
        return 100;

    std::string listing = "pid " + std::to_string (getpid()) + "\nparent " + std::to_string (getppid()) + "\n";
    DIR* own = opendir ("/proc/self/fd");
    if (own == nullptr)
        return 101;
    listing += "listing " + std::to_string (dirfd (own)) + "\n";
    while (const auto* entry = readdir (own))
    {
        if (entry->d_name[0] == '.')
            continue;
        char target[PATH_MAX] = {};
        const auto length = readlinkat (dirfd (own), entry->d_name, target, sizeof (target) - 1);
        listing += std::string (entry->d_name) + " " + (length > 0 ? std::string (target, (size_t) length) : "?") + "\n";
    }
    closedir (own);

    FILE* out = std::fopen (argv[1], "w");
    if (out == nullptr || std::fputs (listing.c_str(), out) < 0 || std::fclose (out) != 0)
        return 102;

    const int go = open (argv[2], O_RDONLY);
    if (go < 0)
        return 103;
    char byte;
    while (read (go, &byte, 1) > 0)
    {
    }
    return std::atoi (argv[3]);
}
