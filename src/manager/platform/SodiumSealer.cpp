/*
 * Encrypts a text into one string and opens it again with libsodium, under a random key kept in a
 * file. Both directions initialise the library, open the key folder and read the key relative to
 * that folder's descriptor. Only sealing makes the folder and the key when they are missing. The
 * result is the nonce followed by the ciphertext and its tag, so opening needs nothing but that
 * string and the key file. Failures detected here end in one fixed message that does not tell
 * their causes apart.
 */
#include "manager/platform/SessionSealer.h"

#include "manager/SafeFiles.h"
#include "manager/Text.h"

#include <sodium.h>

#include <array>
#include <cerrno>
#include <fcntl.h>
#include <sys/stat.h>
#include <unistd.h>

namespace kavro::manager::platform
{
namespace
{
// Enters the tag computation without its trailing zero. Changing this text makes strings sealed
// earlier fail to open.
constexpr char kDescription[] = "Kavro Software Manager Windows Test";
constexpr char kKeyFileName[] = "session.key";
constexpr std::size_t kKeyBytes = crypto_aead_xchacha20poly1305_ietf_KEYBYTES;
constexpr std::size_t kNonceBytes = crypto_aead_xchacha20poly1305_ietf_NPUBBYTES;
constexpr std::size_t kTagBytes = crypto_aead_xchacha20poly1305_ietf_ABYTES;

[[noreturn]] void throwSealFailure()
{
    throwRuntimeError("Die geschützte Sitzung konnte nicht gelesen oder gespeichert werden.");
}

struct Descriptor
{
    int fd = -1;
    ~Descriptor()
    {
        if (fd >= 0)
            ::close(fd);
    }
};

// The user's own, and closed to group and others.
bool isPrivate(const struct stat& info)
{
    // Mode 0600 passes; 0640 fails, because the mask leaves 040.
    return info.st_uid == ::geteuid() && (info.st_mode & 077) == 0;
}

struct Key
{
    std::array<unsigned char, kKeyBytes> bytes {};
    ~Key() { sodium_memzero(bytes.data(), bytes.size()); }
};

// Returns false only when the key file does not exist, which lets seal make one. Other trouble
// throws, so a key file of the wrong size or owner is not replaced by a new key.
bool readKey(int folder, Key& key)
{
    // O_NONBLOCK keeps the open from hanging on a FIFO, whose type is only checked afterwards.
    Descriptor file { ::openat(folder, kKeyFileName, O_RDONLY | O_NOFOLLOW | O_NONBLOCK | O_CLOEXEC) };
    if (file.fd < 0)
    {
        if (errno == ENOENT)
            return false;
        throwSealFailure();
    }
    struct stat info {};
    // Asked of the open descriptor, not the path, so the file judged is the file read.
    if (::fstat(file.fd, &info) != 0 || !S_ISREG(info.st_mode) || !isPrivate(info)
        || info.st_size != static_cast<off_t>(kKeyBytes))
        throwSealFailure();
    std::size_t done = 0;
    while (done < kKeyBytes)
    {
        const auto count = ::read(file.fd, key.bytes.data() + done, kKeyBytes - done);
        if (count < 0 && errno == EINTR)
            continue;
        if (count <= 0)
            throwSealFailure();
        done += static_cast<std::size_t>(count);
    }
    return true;
}

// Made complete or not at all: a fully written temporary file gets the key's
// name by a link, which never replaces a key another process made first.
void createKey(int folder, Key& key)
{
    randombytes_buf(key.bytes.data(), key.bytes.size());
    const std::string temporaryName = ".kavro-" + randomToken() + ".tmp";
    Descriptor file { ::openat(folder, temporaryName.c_str(), O_WRONLY | O_CREAT | O_EXCL | O_NOFOLLOW | O_CLOEXEC, 0600) };
    if (file.fd < 0)
        throwSealFailure();
    // A short write counts as failure. The sync comes before the link, so the key's name should
    // not appear for contents that a crash could still lose.
    const bool written = ::write(file.fd, key.bytes.data(), kKeyBytes) == static_cast<ssize_t>(kKeyBytes)
        && ::fsync(file.fd) == 0;
    const bool linked = written && ::linkat(folder, temporaryName.c_str(), folder, kKeyFileName, 0) == 0;
    // Saved at once, because the unlink below may overwrite errno.
    const int linkError = errno;
    ::unlinkat(folder, temporaryName.c_str(), 0);
    if (linked)
    {
        ::fsync(folder);
        return;
    }
    // The other process's key overwrites the one generated here, so both seal under the same key.
    if (written && linkError == EEXIST && readKey(folder, key))
        return;
    throwSealFailure();
}

// Opens the key folder only when it is a real folder of the user's own.
Descriptor openKeyFolder(const std::filesystem::path& folder, bool create)
{
    try
    {
        if (create)
            createDataDirectory(folder);
        else
            checkSafePath(folder);
    }
    catch (const std::exception&)
    {
        throwSealFailure();
    }
    Descriptor handle { ::open(folder.c_str(), O_RDONLY | O_DIRECTORY | O_NOFOLLOW | O_CLOEXEC) };
    struct stat info {};
    if (handle.fd < 0 || ::fstat(handle.fd, &info) != 0 || !S_ISDIR(info.st_mode) || !isPrivate(info))
        throwSealFailure();
    return handle;
}
} // namespace

SodiumSessionSealer::SodiumSessionSealer(std::filesystem::path folder) : keyFolder(std::move(folder)) {}

std::filesystem::path SodiumSessionSealer::defaultKeyFolder()
{
    return userConfigFolder() / "Kavro Audio" / "Manager Windows Test";
}

std::string SodiumSessionSealer::seal(std::string_view plain)
{
    if (sodium_init() < 0)
        throwSealFailure();
    const auto folder = openKeyFolder(keyFolder, true);
    Key key;
    if (!readKey(folder.fd, key))
        createKey(folder.fd, key);

    // Room for nonce, ciphertext and tag: 10 bytes of text give 24 + 10 + 16 = 50.
    std::string sealed(kNonceBytes + plain.size() + kTagBytes, '\0');
    auto* out = reinterpret_cast<unsigned char*>(sealed.data());
    randombytes_buf(out, kNonceBytes);
    unsigned long long length = 0;
    crypto_aead_xchacha20poly1305_ietf_encrypt(out + kNonceBytes, &length,
                                               reinterpret_cast<const unsigned char*>(plain.data()), plain.size(),
                                               reinterpret_cast<const unsigned char*>(kDescription),
                                               sizeof(kDescription) - 1, nullptr, out, key.bytes.data());
    sealed.resize(kNonceBytes + length);
    return sealed;
}

std::string SodiumSessionSealer::unseal(std::string_view sealed)
{
    // The shortest valid input is 40 bytes, an empty text sealed. The check also keeps the size
    // subtraction below from wrapping around.
    if (sodium_init() < 0 || sealed.size() < kNonceBytes + kTagBytes)
        throwSealFailure();
    // Nothing is created here: a fresh key could not open an existing string.
    const auto folder = openKeyFolder(keyFolder, false);
    Key key;
    if (!readKey(folder.fd, key))
        throwSealFailure();

    const auto* in = reinterpret_cast<const unsigned char*>(sealed.data());
    std::string plain(sealed.size() - kNonceBytes - kTagBytes, '\0');
    unsigned long long length = 0;
    if (crypto_aead_xchacha20poly1305_ietf_decrypt(reinterpret_cast<unsigned char*>(plain.data()), &length, nullptr,
                                                   in + kNonceBytes, sealed.size() - kNonceBytes,
                                                   reinterpret_cast<const unsigned char*>(kDescription),
                                                   sizeof(kDescription) - 1, in, key.bytes.data())
        != 0)
    {
        wipe(plain);
        throwSealFailure();
    }
    plain.resize(length);
    return plain;
}
} // namespace kavro::manager::platform
