/*
 * Drives expat over the parser's data. parse() makes an expat instance, points its user data at
 * the XMLParser and registers the ExpatCallbacks functions, which turn expat events into delegate
 * calls. The callbacks and parse() share aborted_, error_ and the expat_ handle. A delegate's
 * abortParsing() only sets the flag, and the callback that returns from the delegate then stops
 * expat. A DOCTYPE start records a refusal error and stops the parse.
 */
#include "platform/net/XMLParser.h"

#include <expat.h>

#include <memory>

namespace morvelt {

struct ExpatCallbacks {
    static XMLParser& parser(void* data) { return *static_cast<XMLParser*>(data); }

    static void stop(XMLParser& self) { XML_StopParser(static_cast<XML_Parser>(self.expat_), XML_FALSE); }

    static void start(void* data, const XML_Char* name, const XML_Char** attributes)
    {
        auto& self = parser(data);
        // Events that expat still delivers after an abort are dropped; the second check, after the
        // delegate call, stops expat from within the same event.
        if (self.aborted_) return;
        std::map<std::string, std::string> map;
        // expat passes attributes as a null-terminated array of alternating name and value
        // strings.
        for (int i = 0; attributes[i]; i += 2) map[attributes[i]] = attributes[i + 1];
        if (self.delegate_) self.delegate_->parserDidStartElement(self, name, map);
        if (self.aborted_) stop(self);
    }

    static void end(void* data, const XML_Char* name)
    {
        auto& self = parser(data);
        if (self.aborted_) return;
        if (self.delegate_) self.delegate_->parserDidEndElement(self, name);
        if (self.aborted_) stop(self);
    }

    static void text(void* data, const XML_Char* text, int length)
    {
        auto& self = parser(data);
        if (self.aborted_) return;
        if (self.delegate_) self.delegate_->parserFoundCharacters(self, std::string_view(text, size_t(length)));
        if (self.aborted_) stop(self);
    }

    static void doctype(void* data, const XML_Char*, const XML_Char*, const XML_Char*, int)
    {
        auto& self = parser(data);
        self.error_ = NetError{NetError::XMLParserDomain, XMLParser::DoctypeRefused, "A DOCTYPE is not accepted"};
        stop(self);
    }
};

bool XMLParser::parse()
{
    // These are reset so one parser can parse again; expat_ is cleared on each return after it is
    // set, so it never points at a freed instance.
    error_.reset();
    aborted_ = false;
    std::unique_ptr<XML_ParserStruct, decltype(&XML_ParserFree)> expat(XML_ParserCreate("UTF-8"), &XML_ParserFree);
    if (!expat) return false;
    expat_ = expat.get();
    XML_SetUserData(expat.get(), this);
    XML_SetElementHandler(expat.get(), &ExpatCallbacks::start, &ExpatCallbacks::end);
    XML_SetCharacterDataHandler(expat.get(), &ExpatCallbacks::text);
    XML_SetStartDoctypeDeclHandler(expat.get(), &ExpatCallbacks::doctype);
    XML_SetParamEntityParsing(expat.get(), XML_PARAM_ENTITY_PARSING_NEVER);

    // Fed in slices: expat takes an int length.
    constexpr size_t kSlice = size_t(1) << 30;
    XML_Status status = XML_STATUS_OK;
    size_t offset = 0;
    do {
        // Each XML_Parse call gets at most 2^30 bytes, within int's range, and the slice that
        // reaches the end is flagged final; an empty document makes a single final call of length
        // zero.
        size_t length = std::min(kSlice, data_.size() - offset);
        bool last = offset + length == data_.size();
        status = XML_Parse(expat.get(), data_.data() + offset, int(length), last);
        offset += length;
    } while (status == XML_STATUS_OK && offset < data_.size());

    if (aborted_) {
        expat_ = nullptr;
        return false;
    }
    // An error is built from expat's code and line only when none was recorded, so a DOCTYPE
    // refusal keeps its own code.
    if (status != XML_STATUS_OK && !error_) {
        XML_Error code = XML_GetErrorCode(expat.get());
        error_ = NetError{NetError::XMLParserDomain, int(code),
                          std::string(XML_ErrorString(code)) + " at line " +
                              std::to_string(XML_GetCurrentLineNumber(expat.get()))};
    }
    expat_ = nullptr;
    if (error_) {
        if (delegate_) delegate_->parserParseErrorOccurred(*this, *error_);
        return false;
    }
    if (delegate_) delegate_->parserDidEndDocument(*this);
    return true;
}

} // namespace morvelt
