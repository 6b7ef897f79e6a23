/*
 * Runs Dropbox API calls for one delegate. Each public call takes a new id and a Pending entry in
 * calls_, sends through CloudCall with the session as authorizer, and answered() routes each reply
 * by its id. Work of several steps keeps the same id: a listing resends with listMore, and an
 * upload session chains its calls through Pending::next. A request ends in finish or fail, which
 * erase its entry before the delegate hears of it. Answer callbacks hold only a weak pointer, so a
 * dropped client ignores late answers, and its destructor cancels the calls still out.
 */
#include "cloud/dropbox/DropboxRestClient.h"

#include "cloud/dropbox/DropboxSession.h"

#include "platform/foundation/Settings.h"

#include <nlohmann/json.hpp>

#include <sys/stat.h>

namespace morvelt {

using json = nlohmann::json;

// The threshold is 150 MiB and the chunk size 8 MiB; both stay non-const so tests can lower them.
uint64_t DropboxRestClient::chunkedUploadThreshold = uint64_t(150) << 20;
uint64_t DropboxRestClient::chunkSize = uint64_t(8) << 20;

namespace {

std::optional<uint64_t> regularFileSize(const std::string& path)
{
    struct stat info {};
    if (::stat(path.c_str(), &info) != 0 || !S_ISREG(info.st_mode)) return std::nullopt;
    return uint64_t(info.st_size);
}

} // namespace

std::shared_ptr<DropboxRestClient> DropboxRestClient::create(std::shared_ptr<DropboxSession> session)
{
    // The constructor is private so every client is owned by a shared_ptr, which weak_from_this in
    // send and uploadFile relies on.
    return std::shared_ptr<DropboxRestClient>(new DropboxRestClient(std::move(session)));
}

DropboxRestClient::DropboxRestClient(std::shared_ptr<DropboxSession> session) : session_(std::move(session)) {}

DropboxRestClient::~DropboxRestClient()
{
    for (auto& [id, pending] : calls_)
        if (pending.call) pending.call->cancel();
}

std::string DropboxRestClient::headerSafeJSON(const std::string& text)
{
    std::string out;
    static const char hex[] = "0123456789abcdef";
    auto escape = [&](uint32_t unit) {
        out += "\\u";
        for (int shift = 12; shift >= 0; shift -= 4) out += hex[(unit >> shift) & 15];
    };
    for (size_t i = 0; i < text.size();) {
        const unsigned char c = text[i];
        // The JSON writer has already escaped quotes and control characters, so bytes below 0x7F
        // can go into the header unchanged.
        if (c < 0x7F) {
            out += char(c);
            ++i;
            continue;
        }
        if (c == 0x7F) {
            escape(0x7F);
            ++i;
            continue;
        }
        // A UTF-8 sequence (the JSON writer made it valid): one code point, as UTF-16 units.
        const int length = c >= 0xF0 ? 4 : c >= 0xE0 ? 3 : 2;
        // The lead-byte mask keeps 5, 4 or 3 payload bits for sequences of 2, 3 or 4 bytes (0x1F,
        // 0x0F, 0x07).
        uint32_t point = c & (0xFF >> (length + 1));
        // The bound check keeps a sequence cut short at the end of the text from reading past it,
        // and i still advances by the full length.
        for (int k = 1; k < length && i + size_t(k) < text.size(); ++k) point = point << 6 | (text[i + k] & 0x3F);
        i += size_t(length);
        if (point >= 0x10000) {
            point -= 0x10000;
            escape(0xD800 + (point >> 10));
            escape(0xDC00 + (point & 0x3FF));
        } else {
            escape(point);
        }
    }
    return out;
}

std::string DropboxRestClient::apiPath(const std::string& path)
{
    // Only loadMetadata passes its path through here; the other calls send their paths unchanged.
    return path == "/" ? std::string() : path;
}

uint64_t DropboxRestClient::rpc(DropboxRequest request, const std::string& endpoint, const std::string& body)
{
    // Ids start at 1, and the 0 in the callers' request literals is replaced here.
    request.id = ++nextID_;
    URLRequest http(Settings::current()->string(setting::DropboxAPIHost) + "/2/" + endpoint);
    http.setMethod("POST");
    http.setValue("application/json", "Content-Type");
    http.setBody(body);
    // The entry must exist before send, so answered() can find it.
    calls_[request.id].request = request;
    send(request.id, std::move(http));
    return request.id;
}

URLRequest DropboxRestClient::contentRequest(const std::string& endpoint, const std::string& argument) const
{
    URLRequest http(Settings::current()->string(setting::DropboxContentHost) + "/2/" + endpoint);
    http.setMethod("POST");
    // Content endpoints take their argument in this header, because the body carries file bytes.
    http.setValue(headerSafeJSON(argument), "Dropbox-API-Arg");
    http.setValue("application/octet-stream", "Content-Type");
    return http;
}

void DropboxRestClient::send(uint64_t id, URLRequest request)
{
    std::weak_ptr<DropboxRestClient> weak = weak_from_this();
    // The call is kept in the entry so the destructor can cancel it; each later step of the same
    // id replaces it.
    calls_[id].call =
        CloudCall::start(std::move(request), session_->origins(), session_, [weak, id](const CloudAnswer& answer) {
            if (auto self = weak.lock()) self->answered(id, answer);
        });
}

uint64_t DropboxRestClient::loadSpaceUsage()
{
    // Sends JSON null as the body, because the call takes no argument.
    return rpc({0, DropboxRequest::Kind::SpaceUsage, {}, {}, {}}, "users/get_space_usage", "null");
}

uint64_t DropboxRestClient::loadMetadata(const std::string& folder)
{
    return rpc({0, DropboxRequest::Kind::ListFolder, folder, {}, {}}, "files/list_folder",
               json{{"path", apiPath(folder)}}.dump());
}

uint64_t DropboxRestClient::deletePath(const std::string& path)
{
    return rpc({0, DropboxRequest::Kind::Delete, path, {}, {}}, "files/delete_v2", json{{"path", path}}.dump());
}

uint64_t DropboxRestClient::createFolder(const std::string& path)
{
    return rpc({0, DropboxRequest::Kind::CreateFolder, path, {}, {}}, "files/create_folder_v2",
               json{{"path", path}, {"autorename", false}}.dump());
}

uint64_t DropboxRestClient::copyPath(const std::string& from, const std::string& to)
{
    return rpc({0, DropboxRequest::Kind::Copy, to, from, {}}, "files/copy_v2",
               json{{"from_path", from}, {"to_path", to}, {"autorename", false}}.dump());
}

uint64_t DropboxRestClient::movePath(const std::string& from, const std::string& to)
{
    return rpc({0, DropboxRequest::Kind::Move, to, from, {}}, "files/move_v2",
               json{{"from_path", from}, {"to_path", to}, {"autorename", false}}.dump());
}

uint64_t DropboxRestClient::loadFile(const std::string& remotePath, const std::string& localPath,
                                     URLRequest::ClashNames keepExisting)
{
    const uint64_t id = ++nextID_;
    calls_[id].request = {id, DropboxRequest::Kind::Download, remotePath, {}, localPath};
    URLRequest http = contentRequest("files/download", json{{"path", remotePath}}.dump());
    // A download sends no body, so the content type added by contentRequest is dropped.
    http.removeValue("Content-Type");
    // With clash names the file takes the first free name and replaces nothing; without, the
    // finished download replaces the file at localPath.
    http.setDestinationFile(localPath, keepExisting ? ReplaceExisting::No : ReplaceExisting::Yes, keepExisting);
    send(id, std::move(http));
    return id;
}

uint64_t DropboxRestClient::uploadFile(const std::string& localPath, const std::string& remotePath, bool overwrite)
{
    const uint64_t id = ++nextID_;
    Pending& pending = calls_[id];
    pending.request = {id, DropboxRequest::Kind::Upload, remotePath, {}, localPath};
    // A path that cannot be stat'ed or is not a regular file gets no size and takes the
    // single-call upload.
    const auto size = regularFileSize(localPath);
    // Example: a 200 MiB file is over 150 MiB, so it goes as a session start, 24 appends of 8 MiB
    // and a finish carrying the last 8 MiB from offset 192 MiB.
    if (size && *size > chunkedUploadThreshold) {
        std::weak_ptr<DropboxRestClient> weak = weak_from_this();
        pending.next = [weak, id, total = *size, overwrite](const CloudAnswer& answer) {
            auto self = weak.lock();
            if (!self) return;
            // A missing or empty session id reaches uploadChunk as "", which fails the upload.
            self->uploadChunk(id, DropboxAnswers::uploadSessionID(answer.body).value_or(""), 0, total, overwrite);
        };
        URLRequest http = contentRequest("files/upload_session/start", json{{"close", false}}.dump());
        // The start call carries no file bytes.
        http.setBody({});
        send(id, std::move(http));
        return id;
    }
    // A pipe or device fails in URLConnection, which opens the body without blocking.
    URLRequest http = contentRequest("files/upload",
                                     json{{"path", remotePath},
                                          {"mode", overwrite ? "overwrite" : "add"},
                                          {"autorename", !overwrite},
                                          {"mute", false}}
                                         .dump());
    http.setBodyFile(localPath);
    send(id, std::move(http));
    return id;
}

void DropboxRestClient::uploadChunk(uint64_t id, const std::string& sessionID, uint64_t offset, uint64_t total,
                                    bool overwrite)
{
    auto it = calls_.find(id);
    if (it == calls_.end()) return;
    Pending& pending = it->second;
    // total − offset is the remainder, and the chunk that reaches total becomes the finish call
    // that commits the path.
    const uint64_t length = std::min(chunkSize, total - offset);
    const bool last = offset + length >= total;
    // This check runs before any request, so a session that never started fails at once with
    // status 0.
    if (sessionID.empty()) {
        CloudAnswer failed;
        failed.error = NetError{"DropboxRestClient", 0, "The upload session did not start"};
        return fail(pending.request, failed);
    }
    // The offset in the cursor is the number of bytes the session has already received.
    const json cursor = {{"session_id", sessionID}, {"offset", offset}};
    URLRequest http = last ? contentRequest("files/upload_session/finish",
                                            json{{"cursor", cursor},
                                                 {"commit",
                                                  {{"path", pending.request.path},
                                                   {"mode", overwrite ? "overwrite" : "add"},
                                                   {"autorename", !overwrite}}}}
                                                .dump())
                           : contentRequest("files/upload_session/append_v2", json{{"cursor", cursor}}.dump());
    // Each chunk is read straight from its part of the file (a file cut shorter meanwhile fails the call).
    http.setBodyFile(pending.request.localPath, offset, length);
    std::weak_ptr<DropboxRestClient> weak = weak_from_this();
    // After the finish there is no next step, so its answer falls through to the Upload case and
    // yields the stored path.
    pending.next = last ? std::function<void(const CloudAnswer&)>()
                        : [weak, id, sessionID, next = offset + length, total, overwrite](const CloudAnswer&) {
                              if (auto self = weak.lock()) self->uploadChunk(id, sessionID, next, total, overwrite);
                          };
    send(id, std::move(http));
}

void DropboxRestClient::listMore(uint64_t id, const std::string& cursor)
{
    // The continuation keeps the listing's id, so each page appends to the same Pending result.
    URLRequest http(Settings::current()->string(setting::DropboxAPIHost) + "/2/files/list_folder/continue");
    http.setMethod("POST");
    http.setValue("application/json", "Content-Type");
    http.setBody(json{{"cursor", cursor}}.dump());
    send(id, std::move(http));
}

void DropboxRestClient::answered(uint64_t id, const CloudAnswer& answer)
{
    auto it = calls_.find(id);
    if (it == calls_.end()) return;
    Pending& pending = it->second;
    pending.call.reset();
    // Any failure ends the whole operation, including a listing or session in mid-course.
    if (!answer.succeeded()) return fail(pending.request, answer);
    // next is moved out before it runs, because the step it calls (uploadChunk) assigns
    // pending.next, which would otherwise destroy the function while it runs.
    if (auto next = std::exchange(pending.next, nullptr)) return next(answer);

    DropboxResult& result = pending.result;
    using Kind = DropboxRequest::Kind;
    switch (pending.request.kind) {
    case Kind::SpaceUsage: {
        auto usage = DropboxAnswers::spaceUsage(answer.body);
        if (!usage) return failWrongShape(pending.request);
        result.allocated = usage->allocated;
        result.used = usage->used;
        break;
    }
    case Kind::ListFolder: {
        auto page = DropboxAnswers::listPage(answer.body);
        if (!page) return failWrongShape(pending.request);
        result.entries.insert(result.entries.end(), page->entries.begin(), page->entries.end());
        if (page->hasMore) return listMore(id, page->cursor);
        break;
    }
    // A download has nothing to read; the file was written by the request itself.
    case Kind::Download: break;
    case Kind::Upload:
    case Kind::CreateFolder:
    case Kind::Copy:
    case Kind::Move:
    case Kind::Delete: {
        // An upload answer is the metadata itself, while the other calls wrap it in "metadata".
        auto stored = DropboxAnswers::storedPath(answer.body, pending.request.kind != Kind::Upload);
        if (!stored) return failWrongShape(pending.request);
        // An answer that names no path leaves the requested path as the result.
        result.path = stored->empty() ? pending.request.path : *stored;
        break;
    }
    }
    finish(pending.request, result);
}

void DropboxRestClient::fail(const DropboxRequest& request, const CloudAnswer& answer)
{
    DropboxError error;
    if (!answer.error) {
        // A non-2xx answer keeps its status and error_summary, while a transport error or
        // wrong-shape answer keeps status 0 and no summary.
        error.status = answer.status() >= 200 && answer.status() < 300 ? 0 : answer.status();
        error.summary = DropboxAnswers::errorSummary(answer.body);
    }
    // The copy is needed because erase destroys the Pending that request may refer to.
    const DropboxRequest copy = request;
    calls_.erase(copy.id);
    if (auto delegate = delegate_.lock()) delegate->restClientDidFail(*this, copy, error);
}

void DropboxRestClient::failWrongShape(const DropboxRequest& request)
{
    CloudAnswer failed;
    failed.error = NetError{"DropboxRestClient", 0, "The answer is of the wrong shape"};
    fail(request, failed);
}

void DropboxRestClient::finish(const DropboxRequest& request, const DropboxResult& result)
{
    const DropboxRequest copy = request;
    // The result lives in the Pending too, so it is copied before the erase.
    const DropboxResult done = result;
    calls_.erase(copy.id);
    if (auto delegate = delegate_.lock()) delegate->restClientDidFinish(*this, copy, done);
}

} // namespace morvelt
