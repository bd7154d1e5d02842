#pragma once

// One normal instance per user: an flock held for the run on a lock file in
// the user's runtime folder, and a Unix socket beside it through which a
// second start hands over its callback URL.

#include <cstdint>
#include <filesystem>
#include <functional>
#include <optional>
#include <string>
#include <sys/types.h>

namespace kavro::manager::platform
{
enum class InstanceProbe
{
    NoneRunning,   // no folder, no lock file, or nobody holds the lock
    Running,
    Failed,        // unset or relative XDG_RUNTIME_DIR, or a folder or file that is not safely ours
};

// $XDG_RUNTIME_DIR/kavro-software-manager.
std::optional<std::filesystem::path> instanceFolder();

// The repair run's question: LOCK_SH|LOCK_NB, released at once.
InstanceProbe probeInstance();

class InstanceLock
{
public:
    enum class Outcome { First, AnotherRuns, Failed };
    // Creates the folder (0700) and the lock file (0600) as needed and takes LOCK_EX|LOCK_NB.
    Outcome acquire();
    ~InstanceLock();
    std::filesystem::path socketPath() const;

private:
    int fd = -1;
    std::filesystem::path folder;
};

constexpr char kLockFileName[] = "KavroAudioSoftwareManagerWindowsTest.lock";
constexpr char kSocketFileName[] = "KavroAudioSoftwareManagerWindowsTest.socket";

// The user of a connected Unix socket's peer (SO_PEERCRED); nothing when it cannot be told.
std::optional<uid_t> socketPeerUser(int connection);

// The hand-off listener of the first instance; connections from other users are closed unread.
class HandOffServer
{
public:
    using PeerUser = std::function<std::optional<uid_t>(int connection)>;
    explicit HandOffServer(PeerUser peerUser = socketPeerUser);
    bool listen(const std::filesystem::path& socket);   // removes a stale socket first
    ~HandOffServer();
    int descriptor() const { return fd; }
    // A connection of our own user, non-blocking; -1 for none or a stranger's.
    int acceptSameUser();

private:
    PeerUser peerUser;
    int fd = -1;
    std::filesystem::path path;
};

// Reads one frame (tag, then cbData, then data) from a non-blocking peer as bytes arrive.
class HandOffReader
{
public:
    enum class Status { NeedMore, Complete, Refused };
    Status feed(int connection);
    std::uint32_t tag = 0;
    std::string data;

private:
    std::string header;
};

// The second start's side: up to 100 connects 30 ms apart, then the frame
// (or nothing, to only raise the window) within 3,000 ms. False when no instance answered.
bool sendHandOff(const std::filesystem::path& socket, const std::optional<std::string>& frameData);
} // namespace kavro::manager::platform
