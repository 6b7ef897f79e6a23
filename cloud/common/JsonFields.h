#pragma once

#include <nlohmann/json_fwd.hpp>

#include <cstdint>
#include <optional>
#include <string>
#include <utility>

namespace morvelt {

// Reads the members of one JSON object by type, never throwing (nlohmann::json::value() throws when a
// member holds another type). A member that is absent, or null, reads as the fallback; a member of
// another type, or an `object` that is no object, marks the reader as failed, so that a caller reads
// every member it needs and refuses an answer of the wrong shape with one check of ok() at the end.
// The object must outlive the reader.
class JsonFields {
public:
    explicit JsonFields(const nlohmann::json& object);

    std::string text(const char* name, std::string fallback = {});
    bool flag(const char* name, bool fallback = false);
    // A count: a JSON integer that is not negative.
    uint64_t count(const char* name, uint64_t fallback = 0);
    double number(const char* name, double fallback = 0);
    // A member that must be an object, or an array: none when it is absent or null.
    const nlohmann::json* object(const char* name);
    const nlohmann::json* array(const char* name);

    // Fails the reader unless a member it needs was there.
    void require(const nlohmann::json* member) { ok_ = ok_ && member; }
    // Whether the member is there and not null, whatever its type.
    bool has(const char* name) const;

    bool ok() const { return ok_; }
    // `value` when the reader is ok; none otherwise, with a log line of `reader` naming the answer of
    // the wrong shape (`what`).
    template<typename T>
    std::optional<T> checked(T value, const char* reader, const char* what) const
    {
        if (okOrLog(reader, what)) return value;
        return std::nullopt;
    }

    // The body as JSON; a discarded value (no object) when it does not parse.
    static nlohmann::json parse(const std::string& body);

private:
    bool okOrLog(const char* reader, const char* what) const;
    // The member when it is there (not null); none otherwise, failing the reader when it is there with
    // a type `fits` refuses.
    const nlohmann::json* member(const char* name, bool (*fits)(const nlohmann::json&));

    const nlohmann::json& object_;
    bool ok_;
};

} // namespace morvelt
