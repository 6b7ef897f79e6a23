#pragma once

#include "platform/net/XMLParserDelegate.h"

#include <optional>
#include <string>
#include <string_view>

namespace morvelt {

// An event-driven XML parser over expat. A document with a DOCTYPE is refused (a parse error), so no
// entity is declared, expanded or loaded. Runs synchronously on the calling thread.
class XMLParser {
public:
    explicit XMLParser(std::string_view data) : data_(data) {}

    void setDelegate(XMLParserDelegate* delegate) { delegate_ = delegate; }

    // Parses the whole document, reporting events to the delegate. A parse error is reported through
    // parserParseErrorOccurred and ends the parse; parserDidEndDocument follows only a document parsed
    // to its end. Answers whether the document parsed. An empty document is an error.
    bool parse();

    // Stops the parse from inside an event; parse() then answers NO without reporting an error.
    void abortParsing() { aborted_ = true; }

    const std::optional<NetError>& parserError() const { return error_; }

    enum ErrorCode { DoctypeRefused = 1000 };

private:
    std::string_view data_;
    XMLParserDelegate* delegate_ = nullptr;
    std::optional<NetError> error_;
    bool aborted_ = false;
    void* expat_ = nullptr;

    friend struct ExpatCallbacks;
};

} // namespace morvelt
