/*
 * Plays the service's part in tests without a network: a test fills the reply queue, runs the code
 * that sends, and then reads back the recorded requests.
 */
#pragma once

#include "manager/ManagerSettings.h"
#include "manager/platform/HttpsTransport.h"

#include <deque>
#include <stdexcept>
#include <string>
#include <vector>

namespace kavro::manager::test
{
// Answers requests from a queue and keeps what was sent; an empty queue is a network failure.
class ScriptedTransport : public platform::HttpsTransport
{
public:
    struct Sent
    {
        std::string url;
        std::string method;
        std::string body;
        std::vector<std::string> headers;
    };

    // Replies go out front to back, one for each call, whatever the URL asks for. The request is
    // recorded first, so one that fails on an empty queue still appears in the record.
    ServiceResponse send(const platform::HttpsRequest& request) override
    {
        sent.push_back({ request.url, request.method, std::string(request.body), request.headers });
        if (replies.empty())
            throw std::runtime_error("Netzwerkfehler.");
        auto reply = replies.front();
        replies.pop_front();
        return reply;
    }

    std::deque<ServiceResponse> replies;
    std::vector<Sent> sent;
};

// The product identifier is not set here; a test that needs it adds its own.
inline ManagerSettings serviceSettings()
{
    ManagerSettings settings;
    settings.identityProviderUrl = "https://idp.test";
    settings.clientId = "abcdefghijklmnopqrstuvwxyz012345";
    settings.callbackScheme = "com.kavro.manager";
    settings.productServiceUrl = "https://api.kavro.test";
    return settings;
}
} // namespace kavro::manager::test
