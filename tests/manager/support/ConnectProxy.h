#pragma once

// An HTTP CONNECT proxy on 127.0.0.1 for the client's tests. It tunnels only
// to 127.0.0.1, or refuses every tunnel; it stops with the object, and on its
// own after two minutes at the latest.

#include "support/LoopbackListener.h"

#include <atomic>
#include <mutex>
#include <string>
#include <thread>
#include <vector>

namespace kavro::manager::test
{
class ConnectProxy
{
public:
    explicit ConnectProxy(bool refuseTunnels = false);
    ~ConnectProxy();

    std::string url() const;                  // "http://127.0.0.1:port"
    std::vector<std::string> targets() const; // each CONNECT request's target

private:
    void tunnel(int client);

    bool refuse;
    LoopbackListener listener;
    std::atomic<bool> stopping { false };
    mutable std::mutex lock;
    std::vector<std::string> seen;
    std::thread worker;
};
} // namespace kavro::manager::test
