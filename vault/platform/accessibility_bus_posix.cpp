// The elevated instance asks the user's session bus about accessibility, as the user, and hands
// Qt the accessibility bus it was told of once that checks out.
#include <dbus/dbus.h>
#include <dlfcn.h>
#include <fcntl.h>
#include <sys/socket.h>
#include <sys/stat.h>
#include <sys/syscall.h>
#include <sys/un.h>
#include <unistd.h>

#include <QMetaObject>
#include <QObject>
#include <cstdlib>
#include <cstring>
#include <string>
#include <thread>
#include <vector>

#include "common/files/acting_user.h"
#include "vault/platform/accessibility_bus.h"
#include "vault/platform/session_settings.h"

namespace {

constexpr int reply_timeout_ms = 1000;

// The user id of the process listening on the abstract socket `name`, or -1.
long abstract_listener(const std::string& name) {
    sockaddr_un where{};
    where.sun_family = AF_UNIX;
    if (name.size() + 1 > sizeof where.sun_path) {
        return -1;
    }
    std::memcpy(where.sun_path + 1, name.data(), name.size());
    const int fd = ::socket(AF_UNIX, SOCK_STREAM | SOCK_CLOEXEC, 0);
    if (fd < 0) {
        return -1;
    }
    long uid = -1;
    ucred peer{};
    socklen_t size = sizeof peer;
    if (::connect(fd, reinterpret_cast<const sockaddr*>(&where),
                  static_cast<socklen_t>(offsetof(sockaddr_un, sun_path) + 1 + name.size())) == 0 &&
        ::getsockopt(fd, SOL_SOCKET, SO_PEERCRED, &peer, &size) == 0) {
        uid = static_cast<long>(peer.uid);
    }
    ::close(fd);
    return uid;
}

// One method call with `build` adding its arguments; the reply, or null.
template <typename Build>
DBusMessage* call(DBusConnection* bus, const char* interface, const char* method,
                  const Build& build) {
    DBusMessage* message =
        ::dbus_message_new_method_call("org.a11y.Bus", "/org/a11y/bus", interface, method);
    // A session without the accessibility bus's launcher is not made to start one.
    if (message) {
        ::dbus_message_set_auto_start(message, FALSE);
    }
    if (!message || !build(message)) {
        if (message) {
            ::dbus_message_unref(message);
        }
        return nullptr;
    }
    DBusError error;
    ::dbus_error_init(&error);
    DBusMessage* reply =
        ::dbus_connection_send_with_reply_and_block(bus, message, reply_timeout_ms, &error);
    ::dbus_message_unref(message);
    ::dbus_error_free(&error);
    return reply;
}

// One org.a11y.Status property; false when it cannot be read as a boolean.
bool status_flag(DBusConnection* bus, const char* property) {
    DBusMessage* reply = call(bus, "org.freedesktop.DBus.Properties", "Get", [&](DBusMessage* m) {
        const char* interface = "org.a11y.Status";
        return ::dbus_message_append_args(m, DBUS_TYPE_STRING, &interface, DBUS_TYPE_STRING,
                                          &property, DBUS_TYPE_INVALID) != 0;
    });
    if (!reply) {
        return false;
    }
    dbus_bool_t value = FALSE;
    DBusMessageIter outer;
    DBusMessageIter variant;
    if (::dbus_message_iter_init(reply, &outer) &&
        ::dbus_message_iter_get_arg_type(&outer) == DBUS_TYPE_VARIANT) {
        ::dbus_message_iter_recurse(&outer, &variant);
        if (::dbus_message_iter_get_arg_type(&variant) == DBUS_TYPE_BOOLEAN) {
            ::dbus_message_iter_get_basic(&variant, &value);
        }
    }
    ::dbus_message_unref(reply);
    return value != FALSE;
}

std::string bus_address_reply(DBusConnection* bus) {
    DBusMessage* reply = call(bus, "org.a11y.Bus", "GetAddress", [](DBusMessage*) { return true; });
    std::string address;
    const char* text = nullptr;
    if (reply &&
        ::dbus_message_get_args(reply, nullptr, DBUS_TYPE_STRING, &text, DBUS_TYPE_INVALID) &&
        text) {
        address = text;
    }
    if (reply) {
        ::dbus_message_unref(reply);
    }
    return address;
}

struct SessionAnswer {
    bool enabled = false;
    std::string bus;  // as the session bus gave it, unchecked
};

// Asks the session bus at `address` on a thread of its own that acts as `user` (raw system
// calls: the C library would change every thread): the bus admits only its user, and knows it
// by the connecting thread's effective ids. The thread ends with the answer.
SessionAnswer ask_session_bus(const FileOwner& user, const std::string& address) {
    SessionAnswer answer;
    std::thread([&] {
        const gid_t groups[] = {user.gid};
        if (::syscall(SYS_setgroups, 1, groups) != 0 ||
            ::syscall(SYS_setresgid, -1, user.gid, -1) != 0 ||
            ::syscall(SYS_setresuid, -1, user.uid, -1) != 0 ||
            static_cast<uid_t>(::syscall(SYS_geteuid)) != user.uid) {
            return;
        }
        DBusError error;
        ::dbus_error_init(&error);
        // The process's handling of SIGPIPE stays as it is.
        ::dbus_connection_set_change_sigpipe(FALSE);
        DBusConnection* bus = ::dbus_connection_open_private(address.c_str(), &error);
        if (bus && ::dbus_bus_register(bus, &error)) {
            answer.enabled =
                status_flag(bus, "IsEnabled") || status_flag(bus, "ScreenReaderEnabled");
            if (answer.enabled) {
                answer.bus = bus_address_reply(bus);
            }
        }
        if (bus) {
            ::dbus_connection_close(bus);
            ::dbus_connection_unref(bus);
        }
        ::dbus_error_free(&error);
    }).join();
    return answer;
}

// The session bus of the first instance: its DBUS_SESSION_BUS_ADDRESS, or the bus in its
// runtime folder, where the C library looks when none is named.
std::string session_bus_text(const std::vector<std::string>& session) {
    std::string text = environment_value(session, "DBUS_SESSION_BUS_ADDRESS");
    if (text.empty()) {
        const std::string runtime = environment_value(session, "XDG_RUNTIME_DIR");
        if (!runtime.empty()) {
            text = "unix:path=" + runtime + "/bus";
        }
    }
    return text;
}

}  // namespace

std::optional<std::string> users_socket_address(const UnixBusAddress& address, uid_t user) {
    const std::string guid = address.guid.empty() ? "" : ",guid=" + address.guid;
    if (address.abstract) {
        if (abstract_listener(address.name) != static_cast<long>(user)) {
            return std::nullopt;
        }
        return "unix:abstract=" + address.name + guid;
    }
    // Held for the life of the process: the connection is made later, through this very socket.
    const int fd = ::open(address.name.c_str(), O_PATH | O_NOFOLLOW | O_CLOEXEC);
    if (fd < 0) {
        return std::nullopt;
    }
    struct stat st {};
    if (::fstat(fd, &st) != 0 || !S_ISSOCK(st.st_mode) || st.st_uid != user) {
        ::close(fd);
        return std::nullopt;
    }
    return "unix:path=/proc/self/fd/" + std::to_string(fd) + guid;
}

void take_accessibility_bus() {
    const std::optional<FileOwner> user = elevating_user();
    if (!user) {
        return;
    }
    // Only a bus found here is used, never one the caller named.
    ::unsetenv("AT_SPI_BUS_ADDRESS");
    const std::vector<std::string> session = first_instance_environment();
    bool enabled = !environment_value(session, "QT_LINUX_ACCESSIBILITY_ALWAYS_ON").empty();
    std::string bus_text = environment_value(session, "AT_SPI_BUS_ADDRESS");
    if (const auto parsed = parsed_unix_bus_address(session_bus_text(session))) {
        if (const auto session_bus = users_socket_address(*parsed, user->uid)) {
            const SessionAnswer answer = ask_session_bus(*user, *session_bus);
            enabled = enabled || answer.enabled;
            if (bus_text.empty()) {
                bus_text = answer.bus;
            }
        }
    }
    if (!enabled) {
        return;
    }
    if (const auto parsed = parsed_unix_bus_address(bus_text)) {
        if (const auto bus = users_socket_address(*parsed, user->uid)) {
            ::setenv("AT_SPI_BUS_ADDRESS", bus->c_str(), 1);
        }
    }
}

void wake_accessibility_bridge() {
    if (!elevating_user() || !std::getenv("AT_SPI_BUS_ADDRESS")) {
        return;
    }
    // QSpiAccessibleBridge::instance(), Qt's accessor of its AT-SPI bridge (a QObject first of
    // all); looked up so that a Qt without it is left alone.
    void* accessor = ::dlsym(RTLD_DEFAULT, "_ZN20QSpiAccessibleBridge8instanceEv");
    if (!accessor) {
        return;
    }
    auto* bridge = reinterpret_cast<QObject* (*)()>(accessor)();
    if (bridge && std::strcmp(bridge->metaObject()->className(), "QSpiAccessibleBridge") == 0) {
        QMetaObject::invokeMethod(bridge, "enabledChanged", Qt::DirectConnection,
                                  Q_ARG(bool, true));
    }
}
