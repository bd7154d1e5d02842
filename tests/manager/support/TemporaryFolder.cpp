/*
 * Small helpers that prepare files and folder ownership for the tests, with contents passed byte
 * for byte in binary mode.
 */
#include "support/TemporaryFolder.h"

#include <fstream>
#include <iterator>
#include <stdexcept>

#include <unistd.h>

namespace kavro::manager::test
{
bool runsAsRoot()
{
    return ::geteuid() == 0;
}

void handToAnotherUser(const std::filesystem::path& folder)
{
    if (runsAsRoot() && ::chown(folder.c_str(), 65534, 65534) != 0)
        throw std::runtime_error("chown failed");
}

void writeFile(const std::filesystem::path& path, const std::string& bytes)
{
    // Truncation replaces old content completely, even when the new bytes are fewer.
    std::ofstream out(path, std::ios::binary | std::ios::trunc);
    out.write(bytes.data(), static_cast<std::streamsize>(bytes.size()));
}

std::string readFile(const std::filesystem::path& path)
{
    // A file that cannot be opened reads as an empty string, not as an error.
    std::ifstream in(path, std::ios::binary);
    return { std::istreambuf_iterator<char>(in), std::istreambuf_iterator<char>() };
}
} // namespace kavro::manager::test
