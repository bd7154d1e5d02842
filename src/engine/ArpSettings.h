#pragma once

#include <atomic>
#include <cstdint>

namespace kavro
{
struct ArpSettings
{
};

struct ArpState
{
    std::atomic<std::uint64_t> settingsWord { 0x1E2FFFFu };
    std::atomic<std::uint32_t> tempoWord { 66736u };
};
} // namespace kavro
