#pragma once

#include <map>
#include <memory>
#include <optional>
#include <string>

namespace morvelt {

class Container;

// Names of the settings the application reads. The credentials have no built-in value: they come only
// from settings.json or the environment.
namespace setting {
// Endpoints and web domains (built-in defaults, see platform/foundation/CMakeLists.txt).
inline constexpr const char* YandexAuthorizeEndpoint = "YANDEX_AUTHORIZE_ENDPOINT";
inline constexpr const char* YandexWebDavEndpoint = "YANDEX_WEBDAV_ENDPOINT";
inline constexpr const char* YandexWebDomain = "YANDEX_WEB_DOMAIN";
inline constexpr const char* DropboxAuthorizeEndpoint = "DROPBOX_AUTHORIZE_ENDPOINT";
inline constexpr const char* DropboxTokenEndpoint = "DROPBOX_TOKEN_ENDPOINT";
inline constexpr const char* DropboxAPIHost = "DROPBOX_API_HOST";
inline constexpr const char* DropboxContentHost = "DROPBOX_CONTENT_HOST";
inline constexpr const char* DropboxWebDomain = "DROPBOX_WEB_DOMAIN";
inline constexpr const char* BoxAPIHost = "BOX_API_HOST";
inline constexpr const char* BoxWebDomain = "BOX_WEB_DOMAIN";
inline constexpr const char* BoxAPI2Host = "BOX_API2_HOST";
inline constexpr const char* BoxUploadHost = "BOX_UPLOAD_HOST";
inline constexpr const char* BoxAuthorizeEndpoint = "BOX_AUTHORIZE_ENDPOINT";
inline constexpr const char* BoxTokenEndpoint = "BOX_TOKEN_ENDPOINT";
// The loopback redirect of the Box sign-in; port 0 takes any free port.
inline constexpr const char* BoxRedirectURI = "BOX_REDIRECT_URI";
inline constexpr const char* GoogleAuthorizeEndpoint = "GOOGLE_AUTHORIZE_ENDPOINT";
inline constexpr const char* GoogleTokenEndpoint = "GOOGLE_TOKEN_ENDPOINT";
inline constexpr const char* GoogleDriveAPIHost = "GOOGLE_DRIVE_API_HOST";
inline constexpr const char* GoogleScopeHost = "GOOGLE_SCOPE_HOST";
inline constexpr const char* GoogleDriveWebDomain = "GOOGLE_DRIVE_WEB_DOMAIN";
// Origins besides the API host that may receive the Drive token (blank-separated; "*." matches subdomains).
inline constexpr const char* GoogleContentOrigins = "GOOGLE_CONTENT_ORIGINS";
// Empty by default: the house-advertisement page, a CA bundle for TLS (empty: the system's), the
// photo library folder (empty: the user's Pictures folder).
inline constexpr const char* HouseAdURL = "HOUSE_AD_URL";
inline constexpr const char* CABundle = "CA_BUNDLE";
inline constexpr const char* PhotoLibraryFolder = "PHOTO_LIBRARY_FOLDER";
// The mail account (empty: mail cannot be sent); its password lives in the keychain.
inline constexpr const char* MailSmtpURL = "MAIL_SMTP_URL";
inline constexpr const char* MailFrom = "MAIL_FROM";
inline constexpr const char* MailUser = "MAIL_USER";
// Credentials: never built in.
inline constexpr const char* DropboxAppKey = "DROPBOX_APP_KEY";
inline constexpr const char* DropboxAppSecret = "DROPBOX_APP_SECRET";
inline constexpr const char* BoxAPIKey = "BOX_API_KEY";
inline constexpr const char* BoxClientSecret = "BOX_CLIENT_SECRET";
inline constexpr const char* YandexClientID = "YANDEX_CLIENT_ID";
inline constexpr const char* GoogleClientID = "GOOGLE_CLIENT_ID";
inline constexpr const char* GoogleClientSecret = "GOOGLE_CLIENT_SECRET";
inline constexpr const char* MonitoringToken = "MONITORING_TOKEN";
inline constexpr const char* CrashReporterKey = "CRASH_REPORTER_KEY";
inline constexpr const char* AdUnitID = "AD_UNIT_ID";
} // namespace setting

// Build settings and endpoints. A value comes from the environment variable MORVELT_SETTING_<NAME>
// when that is set (even to nothing), else from the container's Library/Preferences/settings.json (an
// object of names to texts; a value of another type is logged and ignored), else from the defaults
// compiled in from CMake, else it is empty.
// Immutable once loaded except for the environment, which is read at each lookup. Thread-safe.
class Settings {
public:
    // The settings of the current container, loaded once per container.
    static std::shared_ptr<const Settings> current();

    // Reads `settingsFile` (see FileManager::readStateFile); a missing file adds nothing, a damaged or
    // unreadable one is logged and ignored.
    explicit Settings(const std::string& settingsFile);

    std::optional<std::string> value(const std::string& name) const;
    std::string string(const std::string& name) const { return value(name).value_or(std::string()); }

    static std::optional<std::string> builtInDefault(const std::string& name);

private:
    std::map<std::string, std::string> fromFile_;
};

} // namespace morvelt
