/*
 * Forward declarations of the namespace's classes, structs and the Result template, so headers can
 * name these types by pointer, reference or return type without including their definitions.
 */
#pragma once

namespace morvelt {
class RunLoop;
class Timer;
class Queue;
class NotificationCenter;
class NotificationToken;
struct Notification;
class UserInfo;
class UserDefaults;
class Keychain;
class MemoryKeychain;
class FileKeychain;
class SecretServiceKeychain;
class Container;
class Settings;
class URL;
class UUID;
class Path;
class FileManager;
struct FileAttributes;
class Strings;
class Mime;
class Log;
struct Error;
template<typename T>
class Result;
} // namespace morvelt
