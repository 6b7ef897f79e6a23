// The JSON answers of the cloud services (Dropbox, Box, Google Drive) and the stored sign-ins, read as
// the clients read them: no reader throws, whatever the input; a reader answers alike for the input and
// for its compact re-serialization; what a listing keeps is well formed; and a resource read alone
// agrees with the same resource read as the one entry of a page.
#include "cloud/box/BoxAnswers.h"
#include "cloud/common/TokenStore.h"
#include "cloud/dropbox/DropboxAnswers.h"
#include "cloud/gdrive/GoogleDriveListing.h"
#include "fuzz/Checks.h"

#include <nlohmann/json.hpp>

#include <exception>
#include <string>

namespace morvelt::fuzz {

namespace {

std::string render(const DropboxEntry& e)
{
    return e.path + "|" + e.name + "|" + (e.isFolder ? "d" : "f") + "|" + std::to_string(e.size);
}

std::string render(const BoxEntry& e)
{
    std::string out = e.id + "|" + e.name + "|" + e.type;
    for (const auto& ancestor : e.pathCollection) out += "|" + ancestor;
    return out;
}

std::string render(const GoogleDriveItem& i)
{
    return i.id + "|" + i.displayName + "|" + (i.isFolder ? "d" : "f") + "|" + i.url.value_or("-") + "|" +
        i.exportType.value_or("-");
}

template<typename T, typename F>
std::string renderOptional(const std::optional<T>& value, F&& each)
{
    return value ? "[" + each(*value) + "]" : "none";
}

// Every reader's answer to `body`, as one text.
std::string readAll(const std::string& body, Findings& findings)
{
    std::string out;
    out += renderOptional(DropboxAnswers::spaceUsage(body), [](const DropboxSpaceUsage& u) {
        return std::to_string(u.used) + "/" + (u.allocated ? std::to_string(*u.allocated) : "-");
    });
    out += renderOptional(DropboxAnswers::listPage(body), [&](const DropboxListPage& page) {
        std::string text = (page.hasMore ? "more:" : "last:") + page.cursor;
        for (const auto& entry : page.entries) text += ";" + render(entry);
        return text;
    });
    for (bool inMetadata : {false, true})
        out += renderOptional(DropboxAnswers::storedPath(body, inMetadata), [](const std::string& p) { return p; });
    out += renderOptional(DropboxAnswers::uploadSessionID(body), [](const std::string& id) { return id; });
    out += "{" + DropboxAnswers::errorSummary(body) + "}";

    out += renderOptional(BoxAnswers::itemsPage(body), [&](const BoxItemsPage& page) {
        std::string text = page.nextMarker;
        for (const auto& entry : page.entries) {
            if (entry.id.empty() || entry.type.empty()) findings.push_back("a Box entry without id or type was listed");
            text += ";" + render(entry);
        }
        return text;
    });
    out += renderOptional(BoxAnswers::item(body), [](const BoxEntry& e) { return render(e); });
    out += renderOptional(BoxAnswers::tokens(body),
                          [](const BoxTokens& t) { return t.accessToken + "|" + t.refreshToken; });
    out += renderOptional(BoxAnswers::user(body), [](const BoxUser& u) { return u.id + "|" + u.login + "|" + u.name; });
    out += renderOptional(BoxAnswers::uploadSession(body), [](const BoxUploadSession& s) {
        return s.id + "|" + std::to_string(s.partSize) + "|" + std::to_string(s.totalParts);
    });
    out += renderOptional(BoxAnswers::uploadedPart(body), [](const std::string& part) { return part; });
    out += "{" + BoxAnswers::errorCode(body) + "}";

    out += renderOptional(GoogleDriveListing::filePage(body), [&](const GoogleDriveFilePage& page) {
        std::string text = page.nextPageToken;
        for (const auto& item : page.items) {
            if (item.id.empty()) findings.push_back("a Drive item without id was listed");
            if (item.isFolder == item.url.has_value())
                findings.push_back("a Drive item's content does not fit its kind");
            text += ";" + render(item);
        }
        return text;
    });
    out += renderOptional(GoogleDriveListing::item(body), [](const GoogleDriveItem& i) { return render(i); });
    out += renderOptional(GoogleDriveListing::about(body), [](const GoogleDriveQuota& q) {
        return (q.total ? std::to_string(*q.total) : "-") + "/" + (q.used ? std::to_string(*q.used) : "-");
    });
    out += "{" + GoogleDriveListing::errorReason(body) + "}";

    out += renderOptional(TokenStore::parse(body), [](const StoredTokens& t) {
        return t.accessToken + "|" + t.refreshToken + "|" + std::to_string(t.expiresAt) + "|" + t.accountID;
    });
    return out;
}

// A resource read alone and as the one entry of a page agree: the page fails exactly when the resource
// is of the wrong shape, and otherwise lists what the resource alone gives.
void checkPages(const nlohmann::json& resource, Findings& findings)
{
    const std::string alone = resource.dump();
    if (auto page = DropboxAnswers::listPage(nlohmann::json{{"entries", nlohmann::json::array({resource})}}.dump());
        page && page->entries.size() > 1)
        findings.push_back("one Dropbox entry listed as several");

    // An item answer with entries of its own is an upload's answer, whose first entry is the item.
    if (!resource.contains("entries")) {
        auto boxItem = BoxAnswers::item(alone);
        auto boxListed = BoxAnswers::itemsPage(nlohmann::json{{"entries", nlohmann::json::array({resource})}}.dump());
        if (boxListed.has_value() != boxItem.has_value())
            findings.push_back("a Box item and the page of it disagree on whether it reads");
        else if (boxListed && (boxListed->entries.size() != 1 || render(boxListed->entries[0]) != render(*boxItem)))
            findings.push_back("a Box item reads otherwise in a page");
    }

    auto driveItem = GoogleDriveListing::item(alone);
    if (auto page = GoogleDriveListing::filePage(nlohmann::json{{"items", nlohmann::json::array({resource})}}.dump())) {
        if (page->items.size() != (driveItem ? 1u : 0u) || (driveItem && render(page->items[0]) != render(*driveItem)))
            findings.push_back("a Drive item reads otherwise in a page");
    } else if (driveItem) {
        findings.push_back("a Drive page of a listed item fails");
    }
}

} // namespace

Findings checkCloudAnswers(std::string_view input)
{
    Findings findings;
    const std::string body(input);
    try {
        const std::string read = readAll(body, findings);
        const auto parsed = nlohmann::json::parse(body, nullptr, false);
        if (!parsed.is_discarded()) {
            if (readAll(parsed.dump(), findings) != read)
                findings.push_back("a reader answers otherwise for the same JSON written compactly");
            if (parsed.is_object()) checkPages(parsed, findings);
        }
    } catch (const std::exception& e) {
        findings.push_back(std::string("a reader threw: ") + e.what());
    }
    return findings;
}

} // namespace morvelt::fuzz
