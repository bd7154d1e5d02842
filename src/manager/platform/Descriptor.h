#pragma once

#include <unistd.h>

namespace kavro::manager::platform
{
// Closes a file descriptor on every path out.
struct Descriptor
{
    int fd = -1;
    Descriptor() = default;
    explicit Descriptor(int descriptor) : fd(descriptor) {}
    Descriptor(const Descriptor&) = delete;
    Descriptor& operator=(const Descriptor&) = delete;
    Descriptor(Descriptor&& other) noexcept : fd(other.fd) { other.fd = -1; }
    ~Descriptor()
    {
        if (fd >= 0)
            ::close(fd);
    }
};
} // namespace kavro::manager::platform
