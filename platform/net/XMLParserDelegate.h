#pragma once

#include "platform/net/NetError.h"

#include <map>
#include <string>
#include <string_view>

namespace morvelt {

class XMLParser;

// Events of XMLParser, in document order. Element names come as written, prefix included (namespaces
// are not processed). Text may arrive in several pieces for one run of text. Every operation is
// optional.
class XMLParserDelegate {
public:
    virtual void parserDidStartElement(XMLParser&, const std::string& /*name*/,
                                       const std::map<std::string, std::string>& /*attributes*/)
    {
    }
    virtual void parserDidEndElement(XMLParser&, const std::string& /*name*/) {}
    virtual void parserFoundCharacters(XMLParser&, std::string_view) {}
    virtual void parserParseErrorOccurred(XMLParser&, const NetError&) {}
    virtual void parserValidationErrorOccurred(XMLParser&, const NetError&) {}
    virtual void parserDidEndDocument(XMLParser&) {}

protected:
    virtual ~XMLParserDelegate() = default;
};

} // namespace morvelt
