#pragma once

// How screen readers come to see the elevated vault on Linux. Assistive technologies talk to
// programs over the user's accessibility bus, whose address and on/off state the user's session
// bus tells; that bus admits only its user, and pkexec clears the environment. So the elevated
// instance asks the session bus itself, acting as the user for that one connection, and takes
// the answers only as checked values: the accessibility bus must be a socket of the user's (or
// an abstract name of plain characters), and the state a boolean. POSIX only.

#include <sys/types.h>

#include <optional>
#include <string>
#include <string_view>

// A D-Bus address of one local socket: "unix:path=/absolute/path" or "unix:abstract=name",
// with an optional guid of 32 hexadecimal digits and nothing else. Names and paths of plain
// characters only ([A-Za-z0-9/_.-], no escapes); a path starts with "/".
struct UnixBusAddress {
    bool abstract = false;
    std::string name;  // the path, or the abstract name
    std::string guid;  // "" when none was given

    bool operator==(const UnixBusAddress&) const = default;
};
std::optional<UnixBusAddress> parsed_unix_bus_address(std::string_view address);

// The address under which this process reaches `address`'s socket as it is now, when it is a
// socket `user` owns: the socket is held open and named through /proc/self/fd, so that a later
// swap of the path cannot lead the connection elsewhere. An abstract name is given as it is
// when the process listening there is `user`'s. Otherwise nothing.
std::optional<std::string> users_socket_address(const UnixBusAddress& address, uid_t user);

// For an elevated instance, before its QApplication: when the session of the user pkexec names
// has accessibility switched on (org.a11y.Status IsEnabled or ScreenReaderEnabled, or
// QT_LINUX_ACCESSIBILITY_ALWAYS_ON in the first instance's environment), AT_SPI_BUS_ADDRESS
// names the user's accessibility bus; otherwise it is unset. Elsewhere nothing is done.
void take_accessibility_bus();

// After the QApplication exists, when `take_accessibility_bus` named a bus: Qt 6.4 announces a
// bus it was given by AT_SPI_BUS_ADDRESS before its bridge listens, and so never registers the
// program with the bus's registry; this tells the bridge again. Harmless where Qt does it.
void wake_accessibility_bridge();
