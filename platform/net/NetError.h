#pragma once

#include <string>

namespace morvelt {

// A failure reported to a delegate: where it comes from (`domain`), a code within that domain and a
// description for the log. Descriptions never hold URLs, headers or credentials.
struct NetError {
    std::string domain;
    int code = 0;
    std::string description;

    // The domain of URLConnection's own failures; codes are libcurl's (CURLcode) or URLErrorCode.
    static constexpr const char* URLConnectionDomain = "URLConnection";
    static constexpr const char* XMLParserDomain = "XMLParser";
};

// Failures found by URLConnection itself (above libcurl's codes, which stay below 1000).
enum class URLErrorCode {
    InvalidURL = 1001,
    NotHTTPS = 1002,
    TooManyRedirects = 1003,
    ResponseTooLarge = 1004,
    CannotReadBodyFile = 1005,
    CannotWriteFile = 1006,
    DestinationExists = 1007,
};

NetError urlError(URLErrorCode code, std::string description);

} // namespace morvelt
