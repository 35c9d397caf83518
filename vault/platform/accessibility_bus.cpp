// The shape of a local D-Bus address: one socket, plain characters, nothing to unescape.
#include "vault/platform/accessibility_bus.h"

#include <algorithm>

namespace {

bool plain(std::string_view text) {
    return !text.empty() && std::all_of(text.begin(), text.end(), [](char c) {
        return (c >= 'a' && c <= 'z') || (c >= 'A' && c <= 'Z') || (c >= '0' && c <= '9') ||
               c == '/' || c == '_' || c == '.' || c == '-';
    });
}

bool hexadecimal_guid(std::string_view text) {
    return text.size() == 32 && std::all_of(text.begin(), text.end(), [](char c) {
               return (c >= '0' && c <= '9') || (c >= 'a' && c <= 'f');
           });
}

}  // namespace

std::optional<UnixBusAddress> parsed_unix_bus_address(std::string_view address) {
    constexpr std::string_view transport = "unix:";
    if (address.substr(0, transport.size()) != transport) {
        return std::nullopt;
    }
    address.remove_prefix(transport.size());
    UnixBusAddress parsed;
    bool named = false;
    bool guided = false;
    while (true) {
        const std::size_t comma = address.find(',');
        const std::string_view pair = address.substr(0, comma);
        const std::size_t equals = pair.find('=');
        if (equals == std::string_view::npos) {
            return std::nullopt;
        }
        const std::string_view key = pair.substr(0, equals);
        const std::string_view value = pair.substr(equals + 1);
        if ((key == "path" || key == "abstract") && !named && plain(value) &&
            (key == "abstract" || value.front() == '/')) {
            parsed.abstract = key == "abstract";
            parsed.name = value;
            named = true;
        } else if (key == "guid" && !guided && hexadecimal_guid(value)) {
            parsed.guid = value;
            guided = true;
        } else {
            return std::nullopt;
        }
        if (comma == std::string_view::npos) {
            break;
        }
        address.remove_prefix(comma + 1);
    }
    if (!named) {
        return std::nullopt;
    }
    return parsed;
}
