#include "platform/sessionbus.h"

#include <cstdlib>
#include <string>
#include <sys/stat.h>
#include <unistd.h>

namespace {
// A transport libdbus (and GLib) does not know: connecting fails without trying anything.
constexpr const char *NoBusAddress = "disabled:";

bool isSet(const char *value) {
    return value != nullptr && *value != '\0';
}
} // namespace

bool sessionBusExists() {
    if (isSet(std::getenv("DBUS_SESSION_BUS_ADDRESS")))
        return true;
    const char *runtimeDirectory = std::getenv("XDG_RUNTIME_DIR");
    if (!isSet(runtimeDirectory))
        return false;
    // libdbus takes the socket only when it is one (not a link to one) and belongs to this user.
    const std::string socket = std::string(runtimeDirectory) + "/bus";
    struct stat status = {};
    return ::lstat(socket.c_str(), &status) == 0 && S_ISSOCK(status.st_mode) &&
           status.st_uid == ::getuid();
}

void neverStartSessionBus() {
    if (!sessionBusExists())
        ::setenv("DBUS_SESSION_BUS_ADDRESS", NoBusAddress, 1);
}
