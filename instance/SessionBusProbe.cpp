// SPDX-License-Identifier: GPL-3.0-or-later
#include "SessionBusProbe.h"

#include <algorithm>
#include <cctype>
#include <cerrno>
#include <cstddef>
#include <cstdint>
#include <cstdlib>
#include <cstring>
#include <future>
#include <optional>
#include <string_view>
#include <thread>
#include <vector>

#include <fcntl.h>
#include <netdb.h>
#include <poll.h>
#include <sys/socket.h>
#include <sys/stat.h>
#include <sys/un.h>
#include <unistd.h>

namespace zrv::instance {

namespace {

using Clock = std::chrono::steady_clock;

// What one address of the list gave.
enum class Reached {
    Answered,
    NobodyThere, // libdbus goes on to the next address
    Silent,
    Untried, // a kind of address this does not speak
};

class Socket
{
public:
    explicit Socket(int fd)
        : m_fd(fd)
    {
    }
    Socket(const Socket&) = delete;
    Socket& operator=(const Socket&) = delete;
    ~Socket()
    {
        if (m_fd >= 0)
            ::close(m_fd);
    }
    int fd() const { return m_fd; }

private:
    int m_fd;
};

// Waits for the socket to become ready for `events`, at the latest until the deadline.
bool waitFor(int fd, short events, Clock::time_point deadline)
{
    for (;;) {
        const auto left = std::chrono::ceil<std::chrono::milliseconds>(deadline - Clock::now()).count();
        if (left <= 0)
            return false;
        pollfd entry { fd, events, 0 };
        const int ready = ::poll(&entry, 1, static_cast<int>(std::min<long long>(left, 60'000)));
        if (ready > 0)
            return true;
        if (ready < 0 && errno != EINTR)
            return false;
    }
}

bool sendAll(int fd, std::string_view bytes, Clock::time_point deadline)
{
    while (!bytes.empty()) {
        const ssize_t sent = ::send(fd, bytes.data(), bytes.size(), MSG_NOSIGNAL);
        if (sent > 0) {
            bytes.remove_prefix(static_cast<size_t>(sent));
            continue;
        }
        if (sent < 0 && errno == EINTR)
            continue;
        if (sent < 0 && (errno == EAGAIN || errno == EWOULDBLOCK) && waitFor(fd, POLLOUT, deadline))
            continue;
        return false;
    }
    return true;
}

// Reads until `enough` says the bytes so far suffice. Nothing when the peer closed or the time ran out.
template <typename Enough>
std::optional<std::string> receiveUntil(int fd, Clock::time_point deadline, Enough enough)
{
    std::string received;
    while (!enough(received)) {
        if (!waitFor(fd, POLLIN, deadline))
            return std::nullopt;
        char buffer[256];
        const ssize_t got = ::recv(fd, buffer, sizeof buffer, 0);
        if (got > 0)
            received.append(buffer, static_cast<size_t>(got));
        else if (got == 0 || (errno != EINTR && errno != EAGAIN && errno != EWOULDBLOCK))
            return std::nullopt;
        if (received.size() > 4096)
            return received; // talkative, so alive
    }
    return received;
}

void appendUint32(std::string& bytes, uint32_t value)
{
    for (int shift = 0; shift < 32; shift += 8)
        bytes += static_cast<char>((value >> shift) & 0xff);
}

void padTo(std::string& bytes, size_t alignment)
{
    while (bytes.size() % alignment != 0)
        bytes += '\0';
}

// The bus's Hello, the first call every client makes, in D-Bus's little-endian wire format. libdbus
// waits 25 s for its answer; a bus that takes us in but answers no calls is caught here instead.
std::string helloCall()
{
    std::string message { 'l', 1 /* method call */, 0 /* flags */, 1 /* protocol version */ };
    appendUint32(message, 0); // body length
    appendUint32(message, 1); // serial
    std::string fields; // starts at offset 16, so its own alignment is the message's
    const auto field = [&fields](char code, char type, std::string_view value) {
        padTo(fields, 8);
        fields += code;
        fields += '\1';
        fields += type;
        fields += '\0';
        appendUint32(fields, static_cast<uint32_t>(value.size()));
        fields += value;
        fields += '\0';
    };
    field(1, 'o', "/org/freedesktop/DBus"); // path
    field(6, 's', "org.freedesktop.DBus"); // destination
    field(2, 's', "org.freedesktop.DBus"); // interface
    field(3, 's', "Hello"); // member
    appendUint32(message, static_cast<uint32_t>(fields.size()));
    message += fields;
    padTo(message, 8);
    return message;
}

// The authentication libdbus starts with on Unix, then the first call. Any answer to the call, a
// refusal included, shows that the bus is alive; so does a refusal of the authentication, which libdbus
// follows up with other mechanisms the bus will answer as promptly.
Reached greet(int fd, Clock::time_point deadline)
{
    std::string hexUid;
    for (const char digit : std::to_string(::getuid())) {
        static constexpr char hex[] = "0123456789abcdef";
        hexUid += hex[(digit >> 4) & 0xf];
        hexUid += hex[digit & 0xf];
    }
    const std::string auth = std::string(1, '\0') + "AUTH EXTERNAL " + hexUid + "\r\n";
    if (!sendAll(fd, auth, deadline))
        return Reached::Silent;
    const std::optional<std::string> line = receiveUntil(
        fd, deadline, [](const std::string& bytes) { return bytes.find("\r\n") != bytes.npos; });
    if (!line)
        return Reached::Silent;
    if (line->rfind("OK ", 0) != 0)
        return Reached::Answered;
    if (!sendAll(fd, "BEGIN\r\n" + helloCall(), deadline))
        return Reached::Silent;
    constexpr size_t FixedHeader = 16;
    return receiveUntil(fd, deadline, [](const std::string& bytes) { return bytes.size() >= FixedHeader; })
        ? Reached::Answered
        : Reached::Silent;
}

// A non-blocking connect: a stopped daemon still completes connections into its listen queue (and then
// answers nothing), and one whose queue is full makes a blocking connect wait.
Reached connectAndGreet(int family, const sockaddr* address, socklen_t length, Clock::time_point deadline)
{
    for (;;) {
        const Socket socket(::socket(family, SOCK_STREAM | SOCK_CLOEXEC | SOCK_NONBLOCK, 0));
        if (socket.fd() < 0)
            return Reached::NobodyThere;
        if (::connect(socket.fd(), address, length) == 0)
            return greet(socket.fd(), deadline);
        if (errno == EINPROGRESS) {
            if (!waitFor(socket.fd(), POLLOUT, deadline))
                return Reached::Silent;
            int error = 0;
            socklen_t size = sizeof error;
            if (::getsockopt(socket.fd(), SOL_SOCKET, SO_ERROR, &error, &size) != 0 || error != 0)
                return Reached::NobodyThere;
            return greet(socket.fd(), deadline);
        }
        // A Unix socket whose listen queue is full: the daemon takes nobody in.
        if (errno == EAGAIN && family == AF_UNIX) {
            if (Clock::now() + std::chrono::milliseconds(50) >= deadline)
                return Reached::Silent;
            std::this_thread::sleep_for(std::chrono::milliseconds(50));
            continue;
        }
        if (errno == EINTR)
            continue;
        return Reached::NobodyThere;
    }
}

struct Address
{
    std::string transport;
    std::vector<std::pair<std::string, std::string>> keys;

    std::optional<std::string> value(std::string_view key) const
    {
        for (const auto& [name, value] : keys)
            if (name == key)
                return value;
        return std::nullopt;
    }
};

int hexDigit(char c)
{
    if (c >= '0' && c <= '9')
        return c - '0';
    if (c >= 'a' && c <= 'f')
        return c - 'a' + 10;
    if (c >= 'A' && c <= 'F')
        return c - 'A' + 10;
    return -1;
}

// Values escape any byte as %XX.
std::optional<std::string> unescape(std::string_view value)
{
    std::string plain;
    for (size_t i = 0; i < value.size(); ++i) {
        if (value[i] != '%') {
            plain += value[i];
            continue;
        }
        if (i + 2 >= value.size())
            return std::nullopt;
        const int high = hexDigit(value[i + 1]);
        const int low = hexDigit(value[i + 2]);
        if (high < 0 || low < 0)
            return std::nullopt;
        plain += static_cast<char>(high * 16 + low);
        i += 2;
    }
    return plain;
}

std::vector<std::string_view> split(std::string_view text, char separator)
{
    std::vector<std::string_view> parts;
    for (;;) {
        const size_t at = text.find(separator);
        parts.push_back(text.substr(0, at));
        if (at == text.npos)
            return parts;
        text.remove_prefix(at + 1);
    }
}

// Nothing for a malformed address, which libdbus refuses at once as well.
std::optional<Address> parseAddress(std::string_view text)
{
    const size_t colon = text.find(':');
    if (colon == text.npos || colon == 0)
        return std::nullopt;
    Address address;
    address.transport = std::string(text.substr(0, colon));
    const std::string_view rest = text.substr(colon + 1);
    if (rest.empty())
        return address;
    for (const std::string_view pair : split(rest, ',')) {
        const size_t equals = pair.find('=');
        if (equals == pair.npos || equals == 0)
            return std::nullopt;
        const std::optional<std::string> value = unescape(pair.substr(equals + 1));
        if (!value)
            return std::nullopt;
        address.keys.emplace_back(std::string(pair.substr(0, equals)), *value);
    }
    return address;
}

Reached reachUnix(const Address& address, Clock::time_point deadline)
{
    sockaddr_un socketAddress {};
    socketAddress.sun_family = AF_UNIX;
    const std::optional<std::string> path = address.value("path");
    const std::optional<std::string> abstract = address.value("abstract");
    const std::string& name = path ? *path : abstract ? *abstract : std::string();
    if ((!path && !abstract) || name.size() + 1 > sizeof socketAddress.sun_path)
        return Reached::Untried; // dir=, tmpdir= and runtime= are for servers
    const size_t offset = abstract && !path ? 1 : 0;
    std::memcpy(socketAddress.sun_path + offset, name.data(), name.size());
    const auto length
        = static_cast<socklen_t>(offsetof(sockaddr_un, sun_path) + offset + name.size() + (offset ? 0 : 1));
    return connectAndGreet(AF_UNIX, reinterpret_cast<const sockaddr*>(&socketAddress), length, deadline);
}

Reached reachTcp(const Address& address, Clock::time_point deadline)
{
    addrinfo hints {};
    hints.ai_socktype = SOCK_STREAM;
    const std::optional<std::string> family = address.value("family");
    hints.ai_family = family == "ipv4" ? AF_INET : family == "ipv6" ? AF_INET6 : AF_UNSPEC;
    addrinfo* found = nullptr;
    if (::getaddrinfo(address.value("host").value_or("localhost").c_str(),
            address.value("port").value_or("0").c_str(), &hints, &found)
        != 0)
        return Reached::NobodyThere;
    Reached reached = Reached::NobodyThere;
    for (const addrinfo* entry = found; entry && reached == Reached::NobodyThere; entry = entry->ai_next)
        reached = connectAndGreet(entry->ai_family, entry->ai_addr, entry->ai_addrlen, deadline);
    ::freeaddrinfo(found);
    return reached;
}

BusAnswer tryAddresses(const std::string& addresses, Clock::time_point deadline)
{
    for (const std::string_view text : split(addresses, ';')) {
        if (text.empty())
            continue;
        const std::optional<Address> address = parseAddress(text);
        if (!address)
            return BusAnswer::Absent;
        Reached reached = Reached::Untried;
        if (address->transport == "unix")
            reached = reachUnix(*address, deadline);
        else if (address->transport == "tcp")
            reached = reachTcp(*address, deadline);
        switch (reached) {
        case Reached::Answered:
            return BusAnswer::Answers;
        case Reached::Silent:
            return BusAnswer::Silent; // libdbus would wait here, and never go on to the next
        case Reached::Untried:
            return BusAnswer::Unchecked;
        case Reached::NobodyThere:
            break;
        }
    }
    return BusAnswer::Absent;
}

} // namespace

BusAnswer probeBusAddress(const std::string& address, std::chrono::milliseconds limit)
{
    const Clock::time_point deadline = Clock::now() + limit;
    std::promise<BusAnswer> promise;
    std::future<BusAnswer> answer = promise.get_future();
    // Every wait on the socket ends at the deadline by itself; the thread is only there for a tcp:
    // address's host look-up, which nothing bounds. It is left behind when the look-up hangs.
    std::thread([address, deadline, promise = std::move(promise)]() mutable {
        promise.set_value(tryAddresses(address, deadline));
    }).detach();
    if (answer.wait_until(deadline + std::chrono::milliseconds(100)) != std::future_status::ready)
        return BusAnswer::Silent;
    return answer.get();
}

BusAnswer probeSessionBus(std::chrono::milliseconds limit)
{
    const char* address = std::getenv("DBUS_SESSION_BUS_ADDRESS");
    if (address && *address)
        return probeBusAddress(address, limit);
    // libdbus's fallback when the variable is unset or empty: the per-user bus socket, if it is one and
    // ours; otherwise it autolaunches a bus through X11, which is left to it.
    const char* runtime = std::getenv("XDG_RUNTIME_DIR");
    if (!runtime || !*runtime)
        return BusAnswer::Unchecked;
    const std::string path = std::string(runtime) + "/bus";
    struct stat status;
    if (::stat(path.c_str(), &status) != 0 || !S_ISSOCK(status.st_mode) || status.st_uid != ::getuid())
        return BusAnswer::Unchecked;
    std::string escaped;
    for (const char c : path) {
        if (std::isalnum(static_cast<unsigned char>(c)) || std::strchr("-_/.\\*", c)) {
            escaped += c;
        } else {
            static constexpr char hex[] = "0123456789abcdef";
            escaped += '%';
            escaped += hex[(static_cast<unsigned char>(c) >> 4) & 0xf];
            escaped += hex[c & 0xf];
        }
    }
    return probeBusAddress("unix:path=" + escaped, limit);
}

void shutOutSessionBus()
{
    // A transport libdbus does not know: it refuses the address at once. Unset, it would look for
    // $XDG_RUNTIME_DIR/bus and then autolaunch a bus of its own.
    ::setenv("DBUS_SESSION_BUS_ADDRESS", "disabled:", 1);
}

} // namespace zrv::instance
