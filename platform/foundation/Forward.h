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
class Container;
class Settings;
class URL;
} // namespace morvelt
