// Another user's doings, for the end-to-end tests: run under that user's id, it makes
// folders open to all ("dir:PATH"), private files ("file:PATH") and listening local sockets
// ("socket:PATH"), says "ready", and then tells of every connection to its sockets
// ("accepted PATH") until it is stopped.

#include <cerrno>
#include <cstdio>
#include <cstring>
#include <fcntl.h>
#include <poll.h>
#include <string>
#include <sys/socket.h>
#include <sys/stat.h>
#include <sys/un.h>
#include <unistd.h>
#include <vector>

namespace {

// Reports the failed step with the current errno text on stderr and returns false, so callers can
// hand the result straight back.
bool fail(const std::string &what) {
    std::fprintf(stderr, "neighbourhelper: %s: %s\n", what.c_str(), std::strerror(errno));
    return false;
}

bool makeOpenFolder(const std::string &path) {
    // mkdir applies the umask, so the chmod after it is what makes the folder 0777; a path that
    // already exists makes mkdir fail and the helper exit.
    if (::mkdir(path.c_str(), 0777) != 0 || ::chmod(path.c_str(), 0777) != 0)
        return fail(path);
    return true;
}

bool makeFile(const std::string &path) {
    // O_EXCL turns an existing path into an error instead of opening a file that is already there.
    const int fd = ::open(path.c_str(), O_WRONLY | O_CREAT | O_EXCL, 0600);
    if (fd < 0)
        return fail(path);
    ::close(fd);
    return true;
}

int listenOn(const std::string &path) {
    sockaddr_un address{};
    address.sun_family = AF_UNIX;
    // The path and its terminating zero must fit in sun_path, so a path of exactly sizeof sun_path
    // bytes is refused too; this failure prints no message.
    if (path.size() >= sizeof address.sun_path)
        return -1;
    std::memcpy(address.sun_path, path.c_str(), path.size() + 1);
    const int fd = ::socket(AF_UNIX, SOCK_STREAM | SOCK_CLOEXEC, 0);
    // bind creates the socket file with the umask applied; the chmod before listen opens it to
    // every user.
    if (fd < 0 || ::bind(fd, reinterpret_cast<sockaddr *>(&address), sizeof address) != 0 ||
        ::chmod(path.c_str(), 0777) != 0 || ::listen(fd, 16) != 0) {
        fail(path);
        return -1;
    }
    return fd;
}

} // namespace

int main(int argc, char **argv) {
    std::vector<pollfd> sockets;
    std::vector<std::string> socketPaths;
    for (int i = 1; i < argc; ++i) {
        const std::string argument = argv[i];
        const auto colon = argument.find(':');
        // For an argument without a colon, find gives npos and npos + 1 wraps to 0, so kind and
        // path are both the whole argument.
        const std::string kind = argument.substr(0, colon), path = argument.substr(colon + 1);
        if (kind == "dir" && !makeOpenFolder(path))
            return 1;
        if (kind == "file" && !makeFile(path))
            return 1;
        if (kind == "socket") {
            const int fd = listenOn(path);
            if (fd < 0)
                return 1;
            sockets.push_back({fd, POLLIN, 0});
            socketPaths.push_back(path);
        }
    }
    // Printed only after every object exists; the flush is needed because stdout to a pipe is
    // buffered.
    std::printf("ready\n");
    std::fflush(stdout);
    for (;;) {
        if (::poll(sockets.data(), sockets.size(), -1) < 0 && errno != EINTR)
            return 1;
        for (std::size_t i = 0; i < sockets.size(); ++i) {
            if (!(sockets[i].revents & POLLIN))
                continue;
            // Each connection is closed at once, since only its report matters; a failed accept is
            // passed over silently.
            const int peer = ::accept(sockets[i].fd, nullptr, nullptr);
            if (peer >= 0) {
                std::printf("accepted %s\n", socketPaths[i].c_str());
                std::fflush(stdout);
                ::close(peer);
            }
        }
    }
}
