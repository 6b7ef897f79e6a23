#pragma once

#include "platform/net/DownloadFile.h"
#include "platform/net/NetError.h"
#include "platform/net/URLRequest.h"
#include "platform/net/URLResponse.h"

#include <array>
#include <atomic>
#include <chrono>
#include <cstdint>
#include <functional>
#include <memory>
#include <optional>
#include <string>

typedef void CURL;
struct curl_slist;

namespace morvelt {

// What the network thread hands to the main thread about one transfer.
struct TransferEvent {
    enum class Kind { Response, Data, Redirect, Challenge, Finished, Failed };
    Kind kind = Kind::Failed;
    URLResponse response; // Response, Challenge
    std::string bytes; // Data; the held-back body of a Challenge
    std::string location; // Redirect: the absolute target
    int status = 0; // Redirect
    // Finished with a destination file: the complete body, removed unless put in place.
    std::shared_ptr<DownloadFile> download;
    NetError error; // Failed
    // Failed on a kept connection before any byte of an answer arrived: the server may have closed it
    // while it was idle, and the request may be sent again on a new connection.
    bool keptConnectionDied = false;
};

// One libcurl easy transfer. Made on the main thread, then driven only by the network thread, which
// reports through `sink` (called on the network thread; it posts to the main run loop).
//
// A 2xx answer's body goes to a DownloadFile when the request has a destination,
// else to Data events. A redirect the request follows, or a 401 challenge, is held back: its body is
// not reported and the transfer ends with a Redirect or Challenge event instead of Finished.
class Transfer {
public:
    using Sink = std::function<void(TransferEvent)>;
    // `freshConnection`: on a new connection, not on one kept from an earlier request.
    Transfer(URLRequest request, std::optional<Credential> credential, Sink sink, bool freshConnection = false);
    ~Transfer();

    // Main thread: hands the transfer to the network thread, or asks it to drop the transfer (any
    // partial download file is removed; no further event is sent).
    static void start(const std::shared_ptr<Transfer>& transfer);
    static void stop(const std::shared_ptr<Transfer>& transfer);

    // Network thread only.
    CURL* configure();
    void completed(int curlCode);
    void abandon();
    bool stopped() const { return stopped_; }

private:
    enum class Mode { Undecided, Deliver, ToFile, HoldBack };

    static size_t onHeader(char* data, size_t size, size_t count, void* self);
    static size_t onWrite(char* data, size_t size, size_t count, void* self);
    static size_t onRead(char* data, size_t size, size_t count, void* self);
    static int onSeek(void* self, int64_t offset, int origin);
    static int onProgress(void* self, int64_t, int64_t downloaded, int64_t, int64_t uploaded);

    void headerLine(std::string_view line);
    void headersComplete();
    bool openDownloadFile();
    void removeDownloadFile();
    bool emit(TransferEvent event); // false when stopped: nothing was sent
    void failWith(NetError error, bool keptConnectionDied = false);
    // Whether the failure `curlCode` met a kept connection before any answer arrived.
    bool keptConnectionDied(int curlCode) const;
    // Why libcurl failed with `curlCode`, as precisely as it and the system tell.
    std::string failureCause(int curlCode) const;

    URLRequest request_;
    std::optional<Credential> credential_;
    Sink sink_;
    std::atomic<bool> stopped_ = false;
    bool freshConnection_ = false;
    bool answered_ = false; // a byte of an answer (an interim one too) arrived

    CURL* curl_ = nullptr;
    curl_slist* headerList_ = nullptr;
    int bodyFd_ = -1;
    URLRequest::ByteRange bodyRange_; // the part of the body file sent
    uint64_t bodySent_ = 0; // of bodyRange_
    std::unique_ptr<DownloadFile> file_;
    Mode mode_ = Mode::Undecided;
    URLResponse response_;
    std::string heldBody_;
    uint64_t delivered_ = 0;
    int64_t lastMoved_ = -1;
    std::chrono::steady_clock::time_point lastMovement_;
    std::optional<NetError> ownFailure_; // a failure found in a callback, which then aborted curl
    std::array<char, 256> errorText_{}; // libcurl's own account of a failure (CURLOPT_ERRORBUFFER)
};

} // namespace morvelt
