#include "platform/foundation/SecretServiceKeychain.h"

#include <libsecret/secret.h>

#include <chrono>
#include <condition_variable>
#include <cstdlib>
#include <mutex>
#include <thread>

namespace morvelt {

namespace {

const SecretSchema* schema()
{
    static const SecretSchema s = {
        "org.morvelt.Keychain",
        SECRET_SCHEMA_NONE,
        {
            {"name", SECRET_SCHEMA_ATTRIBUTE_STRING},
            {"container", SECRET_SCHEMA_ATTRIBUTE_STRING},
            {nullptr, SecretSchemaAttributeType(0)},
        },
        0,
        nullptr,
        nullptr,
        nullptr,
        nullptr,
        nullptr,
        nullptr,
        nullptr,
    };
    return &s;
}

Error takeError(GError* error, const char* what)
{
    std::string message = what;
    if (error) {
        message.append(": ").append(error->message);
        g_error_free(error);
    }
    return Error{message, 0};
}

// The probe's state, shared with its thread, which may outlive the caller after a time-out.
struct Probe {
    std::mutex mutex;
    std::condition_variable done;
    bool finished = false;
    bool available = false;
    GCancellable* cancellable = g_cancellable_new();
    ~Probe() { g_object_unref(cancellable); }
};

} // namespace

bool SecretServiceKeychain::isAvailable(double timeout)
{
    const char* bus = std::getenv("DBUS_SESSION_BUS_ADDRESS");
    if (!bus || !*bus) return false;

    auto probe = std::make_shared<Probe>();
    std::thread([probe] {
        bool available = false;
        GError* error = nullptr;
        if (SecretService* service = secret_service_get_sync(SECRET_SERVICE_NONE, probe->cancellable, &error)) {
            SecretCollection* collection = secret_collection_for_alias_sync(
                service, SECRET_COLLECTION_DEFAULT, SECRET_COLLECTION_NONE, probe->cancellable, &error);
            if (collection) {
                available = true;
                g_object_unref(collection);
            }
            g_object_unref(service);
        }
        if (error) g_error_free(error);
        std::lock_guard lock(probe->mutex);
        probe->finished = true;
        probe->available = available;
        probe->done.notify_all();
    }).detach();

    std::unique_lock lock(probe->mutex);
    if (!probe->done.wait_for(lock, std::chrono::duration<double>(timeout), [&] { return probe->finished; })) {
        // A bus that does not answer: give up; the thread ends once its calls see the cancellation.
        g_cancellable_cancel(probe->cancellable);
        return false;
    }
    return probe->available;
}

Result<std::optional<std::string>> SecretServiceKeychain::readItem(const std::string& name)
{
    GError* error = nullptr;
    gchar* value = secret_password_lookup_sync(schema(), nullptr, &error, "name", name.c_str(), "container",
                                               containerHome_.c_str(), nullptr);
    if (error) return takeError(error, "Cannot read from the session keyring");
    if (!value) return std::optional<std::string>();
    std::optional<std::string> result(value);
    secret_password_free(value);
    return result;
}

Result<void> SecretServiceKeychain::storeItem(const std::string& name, const std::string& value)
{
    if (!g_utf8_validate(name.data(), gssize(name.size()), nullptr) ||
        !g_utf8_validate(value.data(), gssize(value.size()), nullptr) || value.find('\0') != std::string::npos)
        return Error{"Cannot store a name or value that is not UTF-8 text", 0};
    GError* error = nullptr;
    gboolean stored =
        secret_password_store_sync(schema(), SECRET_COLLECTION_DEFAULT, name.c_str(), value.c_str(), nullptr, &error,
                                   "name", name.c_str(), "container", containerHome_.c_str(), nullptr);
    if (!stored || error) return takeError(error, "Cannot store in the session keyring");
    return {};
}

Result<void> SecretServiceKeychain::removeItem(const std::string& name)
{
    GError* error = nullptr;
    secret_password_clear_sync(schema(), nullptr, &error, "name", name.c_str(), "container", containerHome_.c_str(),
                               nullptr);
    if (error) return takeError(error, "Cannot delete from the session keyring");
    return {};
}

} // namespace morvelt
