/*
 * Sends single HTTPS requests and turns replies into strictly checked JSON. ServiceRequest refuses
 * a bad address or token before anything is sent and returns the reply with its status unjudged;
 * checkServiceStatus then maps that status to JSON or to a message for the user. Success bodies go
 * through parseStrict, and callers read members with the two field helpers, which refuse values
 * out of form instead of converting them.
 */
#include "manager/ServiceClient.h"

#include "manager/Text.h"

#include <set>
#include <vector>

namespace kavro::manager
{
ServiceResponse ServiceRequest(platform::HttpsTransport& transport, std::string_view url, std::string_view method,
                               std::string_view body, std::string_view bearerToken, bool formBody)
{
    utf8ToWide(url);
    const std::string urlText(url);
    const auto parts = platform::splitUrl(urlText);
    if (!parts || parts->scheme != "https" || parts->port != 443 || !parts->user.empty() || !parts->password.empty()
        || parts->host.empty())
        throwRuntimeError("Ungültige sichere Dienstadresse.");
    utf8ToWide(method);

    platform::HttpsRequest request;
    request.url = urlText;
    request.method = std::string(method);
    request.headers.push_back("Accept: application/json");
    if (!body.empty())
        request.headers.push_back(formBody ? "Content-Type: application/x-www-form-urlencoded"
                                           : "Content-Type: application/json");
    if (!bearerToken.empty())
    {
        // A line break in the token would end the header line and let the rest pass as further
        // headers.
        if (bearerToken.find_first_of("\r\n") != std::string_view::npos)
            throwRuntimeError("Ungültige Sitzung.");
        // The header does not use this wide form; it holds the token too, so it is wiped at once.
        auto wide = utf8ToWide(bearerToken);
        wipe(wide);
        // Built in one buffer: a regrown temporary would keep a copy of the token.
        constexpr std::string_view prefix = "Authorization: Bearer ";
        std::string line;
        line.reserve(prefix.size() + bearerToken.size());
        line.append(prefix).append(bearerToken);
        // Moving hands the buffer itself to the list, so no second copy of the token arises.
        request.headers.push_back(std::move(line));
    }
    if (body.size() > kMaxRequestBytes)
        throwRuntimeError("Netzwerkfehler.");
    request.body = body;
    request.maxResponseBytes = kMaxResponseBytes;

    // The header lines hold the access token: clear them whatever happens.
    struct HeaderWipe
    {
        // Declared after the request, so it is destroyed first, while the lines still exist; it
        // also runs when send raises.
        std::vector<std::string>& lines;
        ~HeaderWipe()
        {
            for (auto& line : lines)
                wipe(line);
        }
    } headerWipe { request.headers };
    return transport.send(request);
}

void wipeStrings(Json& document)
{
    if (document.is_string())
        wipe(document.get_ref<std::string&>());
    else if (document.is_structured())
        for (auto& element : document)
            wipeStrings(element);
}

Json checkServiceStatus(const ServiceResponse& response)
{
    const auto status = response.status;
    if (status >= 200 && status <= 299)
    {
        // A caller that needs members gets null here, and at() on null raises.
        if (status == 204 || response.body.empty())
            return nullptr;
        return parseStrict(response.body, kMaxResponseBytes);
    }
    // Each branch raises, so none runs into the next. Every other status, 302, 400 and 500 alike,
    // gets the default message.
    switch (status)
    {
        case 401: throwRuntimeError("Bitte erneut anmelden.");
        case 403: throwRuntimeError("Diese Aktion ist für das Konto nicht freigegeben.");
        case 429: throwRuntimeError("Zu viele Anfragen. Bitte später erneut versuchen.");
        default: throwRuntimeError("Der Dienst ist derzeit nicht verfügbar. Bitte später erneut versuchen.");
    }
}

Json parseStrict(std::string_view text, std::size_t maxBytes)
{
    if (text.empty() || text.size() > maxBytes)
        throwInvalidResponse();

    // One key set per open object; the library reports each event's depth
    // with the top-level container at 0 and its members at 1.
    std::vector<std::set<std::string>> openObjectKeys;
    const Json::parser_callback_t strictEvents = [&openObjectKeys](int depth, Json::parse_event_t event, Json& value) {
        // A value inside 16 nested containers has depth 16 and passes; one inside 17 raises.
        if (depth > kMaxJsonDepth)
            throwInvalidResponse();
        switch (event)
        {
            case Json::parse_event_t::object_start: openObjectKeys.emplace_back(); break;
            case Json::parse_event_t::object_end: openObjectKeys.pop_back(); break;
            case Json::parse_event_t::key:
                // The parser alone would keep the last of two equal keys. {"a":1,"a":2} raises,
                // while {"a":{"a":1}} passes, since the inner object has its own set.
                if (!openObjectKeys.back().insert(value.get<std::string>()).second)
                    throwInvalidResponse();
                break;
            case Json::parse_event_t::value:
                // Besides 1.0 this catches integers beyond 64 bits, such as 18446744073709551616,
                // which the library reads as floating point.
                if (value.is_number_float())
                    throwInvalidResponse();
                break;
            case Json::parse_event_t::array_start:
            case Json::parse_event_t::array_end: break;
        }
        return true;
    };
    // The last two arguments make syntax errors raise and comments count as errors.
    return Json::parse(text.begin(), text.end(), strictEvents, true, false);
}

std::optional<std::uint64_t> unsignedIntegerValue(const Json& value)
{
    if (value.is_number_unsigned())
        return value.get<std::uint64_t>();
    // The parser stores 5 as unsigned, but a document built from an int holds it as signed, so
    // both kinds are asked.
    if (value.is_number_integer() && value.get<std::int64_t>() >= 0)
        return static_cast<std::uint64_t>(value.get<std::int64_t>());
    return std::nullopt;
}

std::string boundedStringField(const Json& object, const std::string& key, std::size_t maxBytes)
{
    const Json& member = object.at(key);
    if (!member.is_string())
        throwInvalidResponse();
    const auto& text = member.get_ref<const std::string&>();
    if (text.empty() || text.size() > maxBytes)
        throwInvalidResponse();
    for (const char c : text)
    {
        // Where char is signed, UTF-8 bytes from 0x80 up would be negative and fail the test below
        // without this cast.
        const auto byte = static_cast<unsigned char>(c);
        if (byte < 0x20 || byte == 0x7F)
            throwInvalidResponse();
    }
    return text;
}
} // namespace kavro::manager
