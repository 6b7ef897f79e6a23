/*
 * Tests the XML parser by running it over small documents with a recording delegate and comparing
 * the event trace it builds. parse() creates a parser over the text, attaches a fresh Recorder,
 * runs parse() and returns the trace. Cases cover element names kept exactly as written, text
 * split around entity references, refusal of DOCTYPE and malformed input, and aborting from inside
 * a callback.
 */
#include "platform/net/XMLParser.h"

#include <gtest/gtest.h>

using namespace morvelt;

namespace {

// Renders events as "<name a=1>", "'text'", "</name>", "end", "error".
class Recorder : public XMLParserDelegate {
public:
    // Events append in call order. Attributes come out in std::map's sorted key order, so a trace
    // stays the same however the document orders them.
    std::string trace;
    void parserDidStartElement(XMLParser&, const std::string& name,
                               const std::map<std::string, std::string>& attributes) override
    {
        trace += "<" + name;
        for (auto& [k, v] : attributes) trace += " " + k + "=" + v;
        trace += ">";
    }
    void parserDidEndElement(XMLParser&, const std::string& name) override { trace += "</" + name + ">"; }
    void parserFoundCharacters(XMLParser&, std::string_view text) override { trace += "'" + std::string(text) + "'"; }
    void parserParseErrorOccurred(XMLParser&, const NetError&) override { trace += "error"; }
    void parserDidEndDocument(XMLParser&) override { trace += "end"; }
};

// ok may be null, in which case parse()'s result is dropped and only the trace is returned.
std::string parse(std::string_view document, bool* ok = nullptr)
{
    Recorder recorder;
    XMLParser parser(document);
    parser.setDelegate(&recorder);
    bool parsed = parser.parse();
    if (ok) *ok = parsed;
    return recorder.trace;
}

TEST(XMLParserTest, ReportsNamesAsWrittenAndTextInPieces)
{
    EXPECT_EQ("<D:multistatus xmlns:D=DAV:><d:HREF>'/a'</d:HREF></D:multistatus>end",
              parse("<D:multistatus xmlns:D=\"DAV:\"><d:HREF>/a</d:HREF></D:multistatus>"));
    // Text around an entity reference comes in several pieces; joined they give the text.
    std::string trace = parse("<n>r&amp;d</n>");
    EXPECT_EQ("<n>'r''&''d'</n>end", trace);
}

TEST(XMLParserTest, RefusesDoctypesAndBrokenDocuments)
{
    // Every entry must fail and end with "error". The "aaaa" and "root:" checks below would catch
    // a parser that expanded the nested entities or read the SYSTEM file.
    const char* refused[] = {
        "<!DOCTYPE n [<!ENTITY e \"x\">]><n>&e;</n>",
        "<!DOCTYPE n SYSTEM \"file:///etc/passwd\"><n/>",
        "<!DOCTYPE lolz [<!ENTITY a \"aaaaaaaaaa\"><!ENTITY b \"&a;&a;&a;&a;&a;&a;&a;&a;\">]><n>&b;</n>",
        "",
        "<n>",
        "<a></b>",
        "<n>&undeclared;</n>",
    };
    for (auto* document : refused) {
        bool ok = true;
        std::string trace = parse(document, &ok);
        EXPECT_FALSE(ok) << document;
        EXPECT_TRUE(trace.ends_with("error")) << document << " gave " << trace;
        EXPECT_EQ(std::string::npos, trace.find("aaaa")) << "no entity is expanded";
        EXPECT_EQ(std::string::npos, trace.find("root:")) << "no external entity is loaded";
    }
}

TEST(XMLParserTest, AbortStopsWithoutAnError)
{
    struct Aborter : Recorder {
        void parserDidStartElement(XMLParser& p, const std::string& n,
                                   const std::map<std::string, std::string>& a) override
        {
            Recorder::parserDidStartElement(p, n, a);
            // Aborting at b's start means b's end tag, c and "end" never reach the trace, leaving
            // "<a><b>".
            if (n == "b") p.abortParsing();
        }
    } aborter;
    XMLParser parser("<a><b/><c/></a>");
    parser.setDelegate(&aborter);
    EXPECT_FALSE(parser.parse());
    EXPECT_EQ("<a><b>", aborter.trace);
    // An abort makes parse() return false, yet it leaves no parser error set.
    EXPECT_FALSE(parser.parserError());
}

} // namespace
