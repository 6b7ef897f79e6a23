/*
 * Forward-declares the networking types so headers can name them without including their
 * definitions.
 */
#pragma once

namespace morvelt {
struct NetError;
class URLRequest;
struct URLResponse;
struct AuthenticationChallenge;
class URLConnection;
class URLConnectionDelegate;
class XMLParser;
class XMLParserDelegate;
class Reachability;
class ReachabilitySource;
class OAuth2;
} // namespace morvelt
