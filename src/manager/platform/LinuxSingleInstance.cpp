/*
 * Keeps one running manager per user and hands the data of a later start to it over a local
 * socket. What counts is the flock on the lock file, not the file's existence: it lasts while
 * InstanceLock keeps its descriptor open. The holder may then listen on a socket in the same
 * folder, and a later start connects through sendHandOff and writes one frame of tag, size and
 * data. The server drops connections of other users, and HandOffReader gathers the frame over as
 * many calls as it takes.
 */
#include "manager/platform/SingleInstance.h"

#include <cerrno>
#include <chrono>
#include <cstdlib>
#include <cstring>
#include <fcntl.h>
#include <poll.h>
#include <sys/file.h>
#include <sys/socket.h>
#include <sys/stat.h>
#include <sys/un.h>
#include <thread>
#include <unistd.h>

namespace kavro::manager::platform
{
namespace
{
constexpr std::size_t kMaxFrameData = 32768;

// Any permission bit for group or others disqualifies the folder: mode 0700 passes, 0750 leaves
// 050 after the mask and fails.
bool isPrivateFolder(const struct stat& info)
{
    return S_ISDIR(info.st_mode) && info.st_uid == ::geteuid() && (info.st_mode & 077) == 0;
}

bool isPrivateFile(const struct stat& info)
{
    return S_ISREG(info.st_mode) && info.st_uid == ::geteuid() && (info.st_mode & 077) == 0;
}

bool socketAddress(const std::filesystem::path& path, sockaddr_un& address)
{
    std::memset(&address, 0, sizeof(address));
    address.sun_family = AF_UNIX;
    // One byte must remain for the terminating zero, which the memset supplies. With a sun_path of
    // 108 bytes, a path of 107 fits and one of 108 is refused.
    if (path.native().size() >= sizeof(address.sun_path))
        return false;
    std::memcpy(address.sun_path, path.c_str(), path.native().size());
    return true;
}

// Opens the lock file after checking the folder and the file are the user's own and closed to others.
int openLockFile(const std::filesystem::path& folder, bool create, bool& missing)
{
    missing = false;
    struct stat info {};
    if (::lstat(folder.c_str(), &info) != 0)
    {
        // Without create, a missing folder is reported through the flag, which lets probeInstance
        // tell "nobody runs" from a real error.
        if (errno != ENOENT || !create)
        {
            missing = errno == ENOENT;
            return -1;
        }
        // EEXIST means another start created the folder in between. The second lstat then judges
        // whatever is there now, whoever made it.
        if (::mkdir(folder.c_str(), 0700) != 0 && errno != EEXIST)
            return -1;
        if (::lstat(folder.c_str(), &info) != 0)
            return -1;
    }
    if (!isPrivateFolder(info))
        return -1;
    const auto file = folder / kLockFileName;
    // Close-on-exec matters for the lock: an flock belongs to the open file, so a child that
    // inherited the descriptor would keep the lock held after the manager has ended.
    int flags = O_RDWR | O_NOFOLLOW | O_CLOEXEC | O_NONBLOCK;
    if (create)
        flags |= O_CREAT;
    const int fd = ::open(file.c_str(), flags, 0600);
    if (fd < 0)
    {
        missing = errno == ENOENT;
        return -1;
    }
    if (::fstat(fd, &info) != 0 || !isPrivateFile(info))
    {
        ::close(fd);
        return -1;
    }
    return fd;
}
} // namespace

std::optional<std::filesystem::path> instanceFolder()
{
    const char* runtime = std::getenv("XDG_RUNTIME_DIR");
    if (runtime == nullptr || runtime[0] != '/')
        return std::nullopt;
    return std::filesystem::path(runtime) / "kavro-software-manager";
}

InstanceProbe probeInstance()
{
    const auto folder = instanceFolder();
    if (!folder)
        return InstanceProbe::Failed;
    bool missing = false;
    const int fd = openLockFile(*folder, false, missing);
    if (fd < 0)
        return missing ? InstanceProbe::NoneRunning : InstanceProbe::Failed;
    // A shared lock lets several probes run side by side without taking each other for a running
    // manager; it is refused while an exclusive one is held.
    const bool held = ::flock(fd, LOCK_SH | LOCK_NB) != 0;
    const int error = errno;
    if (!held)
        ::flock(fd, LOCK_UN);
    ::close(fd);
    if (held)
        return error == EWOULDBLOCK ? InstanceProbe::Running : InstanceProbe::Failed;
    return InstanceProbe::NoneRunning;
}

InstanceLock::Outcome InstanceLock::acquire()
{
    const auto runtime = instanceFolder();
    if (!runtime)
        return Outcome::Failed;
    folder = *runtime;
    bool missing = false;
    fd = openLockFile(folder, true, missing);
    if (fd < 0)
        return Outcome::Failed;
    // On success the descriptor stays open, since closing it gives up the lock. Otherwise errno is
    // read before the close below can overwrite it.
    if (::flock(fd, LOCK_EX | LOCK_NB) == 0)
        return Outcome::First;
    const bool busy = errno == EWOULDBLOCK;
    ::close(fd);
    fd = -1;
    return busy ? Outcome::AnotherRuns : Outcome::Failed;
}

InstanceLock::~InstanceLock()
{
    if (fd >= 0)
        ::close(fd);
}

std::filesystem::path InstanceLock::socketPath() const
{
    return folder / kSocketFileName;
}

std::optional<uid_t> socketPeerUser(int connection)
{
    ucred peer {};
    socklen_t length = sizeof(peer);
    // The kernel recorded these credentials when the connection was made; they are not data sent
    // by the peer.
    if (::getsockopt(connection, SOL_SOCKET, SO_PEERCRED, &peer, &length) != 0 || length != sizeof(peer))
        return std::nullopt;
    return peer.uid;
}

HandOffServer::HandOffServer(PeerUser user) : peerUser(std::move(user)) {}

bool HandOffServer::listen(const std::filesystem::path& socketPath)
{
    sockaddr_un address {};
    if (!socketAddress(socketPath, address))
        return false;
    // Only the lock holder gets here, so a socket file left behind is stale.
    struct stat info {};
    // bind fails on a name that already exists, so the old socket has to go first. Anything other
    // than a socket is left in place and makes the bind fail.
    if (::lstat(socketPath.c_str(), &info) == 0 && S_ISSOCK(info.st_mode))
        ::unlink(socketPath.c_str());
    fd = ::socket(AF_UNIX, SOCK_STREAM | SOCK_CLOEXEC | SOCK_NONBLOCK, 0);
    if (fd < 0 || ::bind(fd, reinterpret_cast<sockaddr*>(&address), sizeof(address)) != 0 || ::listen(fd, 8) != 0)
    {
        if (fd >= 0)
            ::close(fd);
        // Back to -1, so the destructor neither closes the descriptor again nor unlinks a path
        // this server never bound.
        fd = -1;
        return false;
    }
    path = socketPath;
    return true;
}

HandOffServer::~HandOffServer()
{
    if (fd >= 0)
    {
        ::close(fd);
        ::unlink(path.c_str());
    }
}

// Does not block: -1 stands for nobody waiting as well as for a refused or unidentified peer. A
// returned connection is non-blocking and belongs to the caller, who must close it.
int HandOffServer::acceptSameUser()
{
    const int connection = ::accept4(fd, nullptr, nullptr, SOCK_CLOEXEC | SOCK_NONBLOCK);
    if (connection < 0)
        return -1;
    const auto peer = peerUser(connection);
    if (!peer || *peer != ::geteuid())
    {
        ::close(connection);
        return -1;
    }
    return connection;
}

// Reads until the socket runs dry and then returns NeedMore; header and data keep what has arrived
// for the next call. One reader serves one frame, as nothing here resets them.
HandOffReader::Status HandOffReader::feed(int connection)
{
    char buffer[4096];
    for (;;)
    {
        const auto count = ::recv(connection, buffer, sizeof(buffer), 0);
        if (count < 0)
            return errno == EAGAIN || errno == EWOULDBLOCK || errno == EINTR ? Status::NeedMore : Status::Refused;
        if (count == 0)
            return Status::Refused;   // closed before a whole frame
        std::size_t used = 0;
        // The header may arrive in pieces, say 3 bytes and then 5. Bytes left over in the buffer
        // after the eighth already belong to the data.
        while (header.size() < 8 && used < static_cast<std::size_t>(count))
            header.push_back(buffer[used++]);
        if (header.size() < 8)
            continue;
        std::uint32_t size = 0;
        std::memcpy(&tag, header.data(), 4);
        std::memcpy(&size, header.data() + 4, 4);
        // Tested before the reserve, so an announced size cannot cause a large allocation.
        if (size > kMaxFrameData)
            return Status::Refused;
        data.reserve(size);   // one buffer: a regrown one would leave a copy of the callback URL behind
        data.append(buffer + used, static_cast<std::size_t>(count) - used);
        // A connection carries exactly one frame. With an announced size of 5, a first read of 13
        // bytes is 8 of header plus 5 of data and completes it; 14 bytes leave 6 and are refused.
        if (data.size() > size)
            return Status::Refused;
        if (data.size() == size)
            return Status::Complete;
    }
}

// True means that a connection was made, even if the frame was not fully taken. Without frame data
// the connection alone is the message.
bool sendHandOff(const std::filesystem::path& socketPath, const std::optional<std::string>& frameData)
{
    sockaddr_un address {};
    if (!socketAddress(socketPath, address))
        return false;
    // The other process may hold the lock but not listen yet. A hundred tries with 30 ms between
    // them bridge about three seconds.
    for (int attempt = 0; attempt < 100; ++attempt)
    {
        const int fd = ::socket(AF_UNIX, SOCK_STREAM | SOCK_CLOEXEC, 0);
        if (fd < 0)
            return false;
        if (::connect(fd, reinterpret_cast<sockaddr*>(&address), sizeof(address)) == 0)
        {
            if (frameData)
            {
                // Bounds each send to three seconds; a peer that stops reading could otherwise
                // block this process for good once the socket buffer is full.
                timeval timeout { 3, 0 };
                ::setsockopt(fd, SOL_SOCKET, SO_SNDTIMEO, &timeout, sizeof(timeout));
                std::string frame(8, '\0');
                const std::uint32_t tag = 0x4B564155;
                const auto size = static_cast<std::uint32_t>(frameData->size());
                std::memcpy(frame.data(), &tag, 4);
                std::memcpy(frame.data() + 4, &size, 4);
                frame += *frameData;
                // A peer that does not take the frame in time does not stop the hand-off.
                for (std::size_t sent = 0; sent < frame.size();)
                {
                    // MSG_NOSIGNAL turns a connection closed by the peer into an error return; the
                    // default SIGPIPE would end the process.
                    const auto count = ::send(fd, frame.data() + sent, frame.size() - sent, MSG_NOSIGNAL);
                    if (count <= 0)
                        break;
                    sent += static_cast<std::size_t>(count);
                }
            }
            ::close(fd);
            return true;
        }
        ::close(fd);
        std::this_thread::sleep_for(std::chrono::milliseconds(30));
    }
    return false;
}
} // namespace kavro::manager::platform
