/*
 * Turns each connection callback into one short text line appended to events, and gathers the
 * received bytes in body, the challenges in challenges and the last failure's description in
 * failure. Tests join events and compare them with an expected string, and they can set onResponse
 * or onChallenge to cancel or answer the connection from inside a callback.
 */
#pragma once

#include "platform/net/URLConnection.h"

#include <functional>
#include <string>
#include <vector>

namespace morvelt::testing {

// Records what a connection reports as short lines ("response 200", "finish", "fail URLConnection 28")
// and the body it received; optional hooks act from inside the callbacks.
class RecordingConnectionDelegate : public URLConnectionDelegate {
public:
    std::vector<std::string> events;
    std::string body;
    std::string failure; // the description of the last failure
    std::vector<AuthenticationChallenge> challenges;
    std::function<void(URLConnection&)> onResponse;
    std::function<void(URLConnection&, const AuthenticationChallenge&)> onChallenge;

    // The last event decides: a run is over once "finish" or any "fail …" line is the newest
    // entry, so an empty list counts as not ended.
    bool ended() const { return !events.empty() && (events.back() == "finish" || events.back().starts_with("fail")); }
    std::string last() const { return events.empty() ? std::string() : events.back(); }

    void connectionDidReceiveResponse(URLConnection& c, const URLResponse& r) override
    {
        events.push_back("response " + std::to_string(r.statusCode));
        if (onResponse) onResponse(c);
    }
    void connectionDidReceiveData(URLConnection&, std::string_view data) override
    {
        // Consecutive data chunks collapse into one "data" event, so the event line does not
        // depend on how the bytes were split; the bytes themselves all go to body.
        if (events.empty() || events.back() != "data") events.push_back("data");
        body += data;
    }
    void connectionDidFailWithError(URLConnection&, const NetError& e) override
    {
        events.push_back("fail " + e.domain + " " + std::to_string(e.code));
        failure = e.description;
    }
    void connectionDidReceiveAuthenticationChallenge(URLConnection& c, const AuthenticationChallenge& ch) override
    {
        events.push_back("challenge " + ch.scheme + " " + std::to_string(ch.previousFailureCount));
        challenges.push_back(ch);
        if (onChallenge) onChallenge(c, ch);
    }
    void connectionDidFinishLoading(URLConnection&) override { events.push_back("finish"); }
};

} // namespace morvelt::testing
