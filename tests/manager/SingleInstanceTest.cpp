/*
 * Tests a hand-off over a Unix domain socket, where server and client meet at a path inside a
 * fresh temporary folder. A client connects first, the server then accepts it, and a reader is fed
 * from the accepted descriptor until it reports a result. One test varies the bytes sent, one
 * substitutes the answer to who the peer is, and one connects from a forked process that has
 * really changed its user.
 */
#include "manager/platform/SingleInstance.h"

#include "manager/view/App.h"

#include "support/TemporaryFolder.h"

#include <gtest/gtest.h>

#include <cerrno>
#include <chrono>
#include <cstring>
#include <sys/socket.h>
#include <sys/stat.h>
#include <sys/un.h>
#include <sys/wait.h>
#include <thread>
#include <unistd.h>

namespace kavro::manager
{
namespace
{
namespace fs = std::filesystem;

// Returns a connected descriptor that the caller must close, or -1. The path has to fit sun_path
// with its closing zero, which the zeroed address supplies.
int connectTo(const fs::path& socket)
{
    sockaddr_un address {};
    address.sun_family = AF_UNIX;
    std::strncpy(address.sun_path, socket.c_str(), sizeof(address.sun_path) - 1);
    const int fd = ::socket(AF_UNIX, SOCK_STREAM | SOCK_CLOEXEC, 0);
    if (::connect(fd, reinterpret_cast<sockaddr*>(&address), sizeof(address)) != 0)
    {
        ::close(fd);
        return -1;
    }
    return fd;
}

// Accepts within a second, or -1.
int acceptWithin(platform::HandOffServer& server)
{
    // 100 tries 10 ms apart make up the second. A refused connection also gives a negative result,
    // so refusals use up the whole wait.
    for (int i = 0; i < 100; ++i)
    {
        const int fd = server.acceptSameUser();
        if (fd >= 0)
            return fd;
        std::this_thread::sleep_for(std::chrono::milliseconds(10));
    }
    return -1;
}

// The header is the tag and the declared length, four bytes each in the machine's own byte order.
// The length is passed separately from the data so that a test can make the two disagree.
std::string frameBytes(std::uint32_t tag, const std::string& data, std::uint32_t declared)
{
    std::string frame(8, '\0');
    std::memcpy(frame.data(), &tag, 4);
    std::memcpy(frame.data() + 4, &declared, 4);
    return frame + data;
}

TEST(HandOff, FramesArriveInPiecesAndOversizedOrCutFramesAreRefused)
{
    test::TemporaryFolder folder;
    platform::HandOffServer server;
    ASSERT_TRUE(server.listen(folder / "socket"));
    const auto data = encodeHandOffFrame(u"com.kavro.manager://auth/callback?code=c&state=s");

    struct Case
    {
        std::string bytes;
        platform::HandOffReader::Status expected;
    };
    const Case cases[] = {
        { frameBytes(kHandOffTag, data, static_cast<std::uint32_t>(data.size())), platform::HandOffReader::Status::Complete },
        { frameBytes(kHandOffTag, "", 32769), platform::HandOffReader::Status::Refused },
        { frameBytes(kHandOffTag, data.substr(0, 10), static_cast<std::uint32_t>(data.size())),
          platform::HandOffReader::Status::Refused },   // the peer hangs up early
        { frameBytes(kHandOffTag, data + "xx", static_cast<std::uint32_t>(data.size())),
          platform::HandOffReader::Status::Refused },
    };
    for (const auto& c : cases)
    {
        const int client = connectTo(folder / "socket");
        ASSERT_GE(client, 0);
        const int accepted = acceptWithin(server);
        // Three of the eight header bytes leave even the tag incomplete, so the reader can only
        // ask for more.
        ASSERT_GE(accepted, 0);
        // Two pieces, the first inside the header.
        ASSERT_EQ(::send(client, c.bytes.data(), 3, 0), 3);
        // One reader serves the whole connection, because it has to keep the first piece until the
        // rest arrives.
        platform::HandOffReader reader;
        std::this_thread::sleep_for(std::chrono::milliseconds(20));
        EXPECT_EQ(reader.feed(accepted), platform::HandOffReader::Status::NeedMore);
        ::send(client, c.bytes.data() + 3, c.bytes.size() - 3, MSG_NOSIGNAL);
        ::close(client);
        auto status = platform::HandOffReader::Status::NeedMore;
        // Waits up to about half a second; a status still at NeedMore afterwards fails the
        // comparison below.
        for (int i = 0; i < 100 && status == platform::HandOffReader::Status::NeedMore; ++i)
        {
            std::this_thread::sleep_for(std::chrono::milliseconds(5));
            status = reader.feed(accepted);
        }
        EXPECT_EQ(status, c.expected) << c.bytes.size();
        if (c.expected == platform::HandOffReader::Status::Complete)
            EXPECT_EQ(decodeHandOffFrame(reader.tag, reader.data), u"com.kavro.manager://auth/callback?code=c&state=s");
        ::close(accepted);
    }
}

TEST(HandOff, OnlyTheUsersOwnConnectionsAreTakenOthersAreClosedUnread)
{
    struct Case
    {
        const char* what;
        platform::HandOffServer::PeerUser peer;   // nothing: the socket's own credentials
        bool accepted;
    };
    const Case cases[] = {
        { "this user, from the socket", nullptr, true },
        { "another user", [](int) { return std::optional<uid_t>(::geteuid() + 1); }, false },
        { "a peer that cannot be told", [](int) { return std::optional<uid_t>(); }, false },
    };
    for (const auto& c : cases)
    {
        SCOPED_TRACE(c.what);
        test::TemporaryFolder folder;
        // Without a substitute the server gets the real lookup, so the first case covers the
        // socket's actual credentials.
        platform::HandOffServer server(c.peer ? c.peer : platform::socketPeerUser);
        ASSERT_TRUE(server.listen(folder / "socket"));
        const int client = connectTo(folder / "socket");
        ASSERT_GE(client, 0);
        const auto frame = frameBytes(kHandOffTag, encodeHandOffFrame(u"x"), 4);
        // The whole frame is sent before the accept: one feed can then complete it, and a refusing
        // server closes with bytes still queued, which causes the reset checked below.
        ASSERT_EQ(::send(client, frame.data(), frame.size(), 0), static_cast<ssize_t>(frame.size()));

        const int accepted = acceptWithin(server);
        EXPECT_EQ(accepted >= 0, c.accepted);
        if (accepted >= 0)
        {
            platform::HandOffReader reader;
            EXPECT_EQ(reader.feed(accepted), platform::HandOffReader::Status::Complete);
            ::close(accepted);
        }
        else
        {
            // The server closed it with the frame still unread, which the peer sees as a reset.
            char byte = 0;
            EXPECT_EQ(::recv(client, &byte, 1, 0), -1);
            EXPECT_EQ(errno, ECONNRESET);
        }
        ::close(client);
    }
}

TEST(HandOff, AnotherUsersConnectionIsClosedUnread)
{
    if (::geteuid() != 0)
        GTEST_SKIP() << "needs root to connect as another user";
    test::TemporaryFolder folder;
    // mkdtemp makes the folder 0700. The other user needs search permission here and write
    // permission on the socket, or connect would fail before the server had anything to refuse.
    fs::permissions(folder.path(), fs::perms(0711));
    platform::HandOffServer server;
    ASSERT_TRUE(server.listen(folder / "socket"));
    ::chmod((folder / "socket").c_str(), 0777);

    // The child leaves only through _exit, so it never returns into the test runner. Its code
    // tells the parent which step failed: 3 changing user, 4 connecting, 5 reading.
    const pid_t stranger = ::fork();
    if (stranger == 0)
    {
        // The group goes first, since the process may no longer change it once it has given up
        // root.
        if (::setgid(65534) != 0 || ::setuid(65534) != 0)
            ::_exit(3);
        const int fd = connectTo(folder / "socket");
        if (fd < 0)
            ::_exit(4);
        // Nothing was sent, so the server's close reads as a plain end (0) and not as a reset.
        char byte = 0;
        // Closed by the server without reading: the read sees the end.
        const auto count = ::recv(fd, &byte, 1, 0);
        ::_exit(count == 0 ? 0 : 5);
    }
    // -1 means no outcome yet; it also fails the final check if the loop runs out.
    int refusedSeen = -1;
    for (int i = 0; i < 100 && refusedSeen < 0; ++i)
    {
        std::this_thread::sleep_for(std::chrono::milliseconds(10));
        // The server must be polled while the child runs, as this call is what takes and closes
        // the connection the child is waiting on.
        if (server.acceptSameUser() >= 0)
            refusedSeen = 1;   // would be a stranger accepted
        int status = 0;
        if (::waitpid(stranger, &status, WNOHANG) == stranger)
            refusedSeen = WIFEXITED(status) ? WEXITSTATUS(status) : 99;
    }
    EXPECT_EQ(refusedSeen, 0);
}
} // namespace
} // namespace kavro::manager
