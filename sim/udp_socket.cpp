/*
 * Owns one IPv4 datagram descriptor, where -1 means that no socket is held. open() prepares and
 * binds a socket in a local variable and stores it only once each required step has succeeded;
 * receive() and send_to() then use it without checking that it is open. close() resets the
 * descriptor to -1, which lets open(), move assignment and the destructor call it in any state.
 * Failures come back as false, with a text or a flag for the caller.
 */
#include "udp_socket.h"

#include <arpa/inet.h>
#include <fcntl.h>
#include <sys/socket.h>
#include <unistd.h>

#include <cerrno>
#include <cstring>
#include <utility>

namespace ocutrax_sim {

std::string ip_text(const sockaddr_in& address) {
    char text[INET_ADDRSTRLEN] = {};
    inet_ntop(AF_INET, &address.sin_addr, text, sizeof text);
    return text;
}

std::string endpoint_text(const sockaddr_in& address) {
    return ip_text(address) + ":" + std::to_string(ntohs(address.sin_port));
}

bool parse_ipv4(const std::string& text, in_addr* out) {
    return inet_pton(AF_INET, text.c_str(), out) == 1;
}

UdpSocket::~UdpSocket() {
    close();
}

// Leaves -1 in the source, so its destructor closes nothing and the descriptor keeps a single
// owner.
UdpSocket::UdpSocket(UdpSocket&& other) noexcept
    : fd_(std::exchange(other.fd_, -1)), port_(other.port_) {}

UdpSocket& UdpSocket::operator=(UdpSocket&& other) noexcept {
    // Without this test a self-assignment would close the very socket it is meant to keep.
    if (this != &other) {
        close();
        fd_ = std::exchange(other.fd_, -1);
        port_ = other.port_;
    }
    return *this;
}

bool UdpSocket::open(const std::string& ip, std::uint16_t port, std::string* error) {
    // Gives up an earlier socket first, even if the new attempt then fails, so is_open() is false
    // after every false return.
    close();
    sockaddr_in address{};
    address.sin_family = AF_INET;
    address.sin_port = htons(port);
    if (!parse_ipv4(ip, &address.sin_addr)) {
        *error = "not an IPv4 address: " + ip;
        return false;
    }
    const int fd = ::socket(AF_INET, SOCK_DGRAM | SOCK_NONBLOCK | SOCK_CLOEXEC, 0);
    if (fd < 0) {
        *error = std::string("cannot create a UDP socket: ") + std::strerror(errno);
        return false;
    }
    const int on = 1;
    // Address reuse must be set before bind(), which is the call that consults it.
    if (setsockopt(fd, SOL_SOCKET, SO_REUSEADDR, &on, sizeof on) != 0 ||
        setsockopt(fd, SOL_SOCKET, SO_BROADCAST, &on, sizeof on) != 0) {
        *error = std::string("cannot set socket options: ") + std::strerror(errno);
        ::close(fd);
        return false;
    }
    // A roomy receive buffer, so that a burst from a display computer (bitmap lines, a quick
    // series of commands) waits in the socket instead of being dropped. Best effort: the system
    // may cap it.
    const int receive_buffer = 1 << 20;
    setsockopt(fd, SOL_SOCKET, SO_RCVBUF, &receive_buffer, sizeof receive_buffer);
    if (::bind(fd, reinterpret_cast<const sockaddr*>(&address), sizeof address) != 0) {
        *error = "cannot bind " + ip + ":" + std::to_string(port) + ": " + std::strerror(errno);
        ::close(fd);
        return false;
    }
    fd_ = fd;
    port_ = port;
    return true;
}

void UdpSocket::close() {
    if (fd_ >= 0) {
        ::close(fd_);
        fd_ = -1;
    }
}

bool UdpSocket::receive(std::span<std::uint8_t> buffer, sockaddr_in* from, std::size_t* length,
                        bool* failed) {
    socklen_t from_length = sizeof *from;
    // MSG_TRUNC reports the datagram's real length, so an over-long one is recognised as such.
    const ssize_t n = ::recvfrom(fd_, buffer.data(), buffer.size(), MSG_TRUNC,
                                 reinterpret_cast<sockaddr*>(from), &from_length);
    *failed = false;
    // On a non-blocking socket an empty queue also gives -1. That case and an interrupted call
    // leave *failed false, so the caller can simply try again later; *length is not written. An
    // empty datagram gives 0 and counts as received.
    if (n < 0) {
        *failed = !(errno == EAGAIN || errno == EWOULDBLOCK || errno == EINTR);
        return false;
    }
    *length = static_cast<std::size_t>(n);
    return true;
}

bool UdpSocket::send_to(const sockaddr_in& to, std::span<const std::uint8_t> bytes,
                        std::string* error) {
    const ssize_t n = ::sendto(fd_, bytes.data(), bytes.size(), 0,
                               reinterpret_cast<const sockaddr*>(&to), sizeof to);
    if (n < 0) {
        *error = std::strerror(errno);
        return false;
    }
    return true;
}

}  // namespace ocutrax_sim
