// Which accessibility bus an elevated vault would join: the shape of the address, and a socket
// of the user's, held so that a swapped path cannot lead elsewhere. Real sockets in a real
// folder; the ownership cases need root (to give a socket to another user).
#include <gtest/gtest.h>
#include <sys/socket.h>
#include <sys/stat.h>
#include <sys/un.h>
#include <unistd.h>

#include <cstdio>
#include <cstring>
#include <filesystem>
#include <optional>
#include <string>

#include "vault/platform/accessibility_bus.h"

namespace {

TEST(AccessibilityBus, OnlyOneLocalSocketOfPlainCharactersIsAnAddress) {
    const std::string guid = "0123456789abcdef0123456789abcdef";
    const struct {
        std::string text;
        std::optional<UnixBusAddress> parsed;
    } cases[] = {
        {"unix:path=/run/user/1000/at-spi/bus_0",
         UnixBusAddress{false, "/run/user/1000/at-spi/bus_0", ""}},
        {"unix:path=/tmp/dbus-AbC.1,guid=" + guid, UnixBusAddress{false, "/tmp/dbus-AbC.1", guid}},
        {"unix:guid=" + guid + ",abstract=/tmp/dbus-x", UnixBusAddress{true, "/tmp/dbus-x", guid}},
        {"unix:abstract=a11y_bus-1", UnixBusAddress{true, "a11y_bus-1", ""}},
        {"unix:path=relative/bus", std::nullopt},
        {"unix:path=", std::nullopt},
        {"unix:path=/tmp/a%2fb", std::nullopt},
        {"unix:path=/tmp/a b", std::nullopt},
        {"unix:path=/tmp/a;unix:path=/tmp/b", std::nullopt},
        {"unix:path=/tmp/a,abstract=b", std::nullopt},
        {"unix:path=/tmp/a,path=/tmp/b", std::nullopt},
        {"unix:path=/tmp/a,guid=XYZ", std::nullopt},
        {"unix:path=/tmp/a,guid=0123456789ABCDEF0123456789ABCDEF", std::nullopt},
        {"unix:dir=/tmp", std::nullopt},
        {"unix:tmpdir=/tmp", std::nullopt},
        {"unix:runtime=yes", std::nullopt},
        {"unix:guid=" + guid, std::nullopt},
        {"tcp:host=127.0.0.1,port=4000", std::nullopt},
        {"autolaunch:", std::nullopt},
        {"unix:path=/tmp/a,", std::nullopt},
        {"", std::nullopt},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.text);
        EXPECT_EQ(parsed_unix_bus_address(c.text), c.parsed);
    }
}

// A listening socket bound at `path` (or, with `abstract`, to that abstract name).
struct Listener {
    int fd = -1;
    Listener(const std::string& name, bool abstract = false) {
        fd = ::socket(AF_UNIX, SOCK_STREAM | SOCK_CLOEXEC | SOCK_NONBLOCK, 0);
        sockaddr_un where{};
        where.sun_family = AF_UNIX;
        std::memcpy(where.sun_path + (abstract ? 1 : 0), name.data(), name.size());
        const auto size = static_cast<socklen_t>(offsetof(sockaddr_un, sun_path) +
                                                 (abstract ? 1 : 0) + name.size());
        if (::bind(fd, reinterpret_cast<const sockaddr*>(&where), size) != 0 ||
            ::listen(fd, 4) != 0) {
            ADD_FAILURE() << "cannot listen at " << name << ": " << std::strerror(errno);
        }
    }
    ~Listener() { ::close(fd); }
    // Whether a connection made through `address` ("unix:path=P[,guid=...]") is waiting here.
    bool reached_through(const std::string& address) const {
        const std::string prefix = "unix:path=";
        std::string path = address.substr(prefix.size());
        path = path.substr(0, path.find(','));
        const int client = ::socket(AF_UNIX, SOCK_STREAM | SOCK_CLOEXEC, 0);
        sockaddr_un where{};
        where.sun_family = AF_UNIX;
        std::memcpy(where.sun_path, path.data(), path.size());
        const bool connected =
            ::connect(client, reinterpret_cast<const sockaddr*>(&where), sizeof where) == 0;
        bool arrived = false;
        if (connected) {
            const int accepted = ::accept4(fd, nullptr, nullptr, SOCK_NONBLOCK | SOCK_CLOEXEC);
            arrived = accepted >= 0;
            if (accepted >= 0) {
                ::close(accepted);
            }
        }
        ::close(client);
        return arrived;
    }
};

class AccessibilityBusSockets : public ::testing::Test {
  protected:
    void SetUp() override {
        if (::geteuid() != 0) {
            GTEST_SKIP() << "needs root, to give sockets to another user";
        }
        char name[] = "/tmp/a11y-bus-test-XXXXXX";
        ASSERT_NE(::mkdtemp(name), nullptr);
        folder = name;
    }
    void TearDown() override {
        if (!folder.empty()) {
            std::filesystem::remove_all(folder);
        }
    }
    std::string folder;
    static constexpr uid_t user = 47123;
    static constexpr uid_t other = 47124;
};

TEST_F(AccessibilityBusSockets, OnlyASocketOfTheUsersIsTakenAndItStaysTheOneChecked) {
    const std::string bus = folder + "/bus";
    Listener users(bus);
    ASSERT_EQ(::chown(bus.c_str(), user, user), 0);

    const auto address = users_socket_address({false, bus, ""}, user);
    ASSERT_TRUE(address.has_value());
    EXPECT_EQ(address->rfind("unix:path=/proc/self/fd/", 0), 0u) << *address;
    EXPECT_TRUE(users.reached_through(*address));
    const std::string guid = "0123456789abcdef0123456789abcdef";
    const auto with_guid = users_socket_address({false, bus, guid}, user);
    ASSERT_TRUE(with_guid.has_value());
    EXPECT_TRUE(with_guid->ends_with(",guid=" + guid)) << *with_guid;

    // The path swapped for another program's socket afterwards: the address still leads to the
    // socket that was checked.
    const std::string planted = folder + "/planted";
    Listener other_program(planted);
    ASSERT_EQ(std::rename(planted.c_str(), bus.c_str()), 0);
    EXPECT_TRUE(users.reached_through(*address));
    EXPECT_FALSE(other_program.reached_through(*address));
}

TEST_F(AccessibilityBusSockets, NothingElseIsTaken) {
    const std::string others = folder + "/others";
    Listener other_listener(others);
    ASSERT_EQ(::chown(others.c_str(), other, other), 0);
    const std::string roots = folder + "/roots";
    Listener root_listener(roots);
    const std::string link = folder + "/link";
    const std::string users = folder + "/users";
    Listener user_listener(users);
    ASSERT_EQ(::chown(users.c_str(), user, user), 0);
    ASSERT_EQ(::symlink(users.c_str(), link.c_str()), 0);
    const std::string file = folder + "/file";
    std::FILE* made = std::fopen(file.c_str(), "w");
    ASSERT_NE(made, nullptr);
    std::fclose(made);
    ASSERT_EQ(::chown(file.c_str(), user, user), 0);

    for (const std::string& path : {others, roots, link, file, folder + "/missing", folder}) {
        SCOPED_TRACE(path);
        EXPECT_EQ(users_socket_address({false, path, ""}, user), std::nullopt);
    }
}

TEST_F(AccessibilityBusSockets, AnAbstractNameCountsOnlyWhenTheUsersProcessListensThere) {
    const std::string name = "a11y-bus-test-" + std::to_string(::getpid());
    Listener listener(name, true);  // this process: root's
    EXPECT_EQ(users_socket_address({true, name, ""}, 0), "unix:abstract=" + name);
    EXPECT_EQ(users_socket_address({true, name, ""}, user), std::nullopt);
    EXPECT_EQ(users_socket_address({true, name + "-none", ""}, 0), std::nullopt);
}

}  // namespace
