/*
 * Formats each message as "who: message" and, under one mutex, hands it to the sink set by
 * setSink() or else writes it to stderr.
 */
#include "platform/foundation/Log.h"

#include <cstdio>
#include <mutex>

namespace morvelt {

namespace {
std::mutex& logMutex()
{
    static std::mutex m;
    return m;
}
Log::Sink& sink()
{
    static Log::Sink s;
    return s;
}
} // namespace

void Log::line(std::string_view who, std::string_view message)
{
    std::string text;
    text.reserve(who.size() + message.size() + 2);
    text.append(who).append(": ").append(message);
    // The text is built before locking to keep the lock short.
    std::lock_guard lock(logMutex());
    if (sink()) {
        sink()(text);
        return;
    }
    std::fprintf(stderr, "%s\n", text.c_str());
}

void Log::setSink(Sink s)
{
    std::lock_guard lock(logMutex());
    sink() = std::move(s);
}

} // namespace morvelt
