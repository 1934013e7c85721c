#include "platform/posix/udp_socket.h"

#include <arpa/inet.h>
#include <netinet/in.h>
#include <sys/socket.h>
#include <unistd.h>

#include <cerrno>
#include <cstring>

#include "platform/posix/socket_errors.h"

namespace ocutrax::platform {

namespace {

// A blocked receive wakes at least this often, so that a stop is seen even if the wake-up by
// shutdown were lost; the receive loop treats the time-out as "nothing received".
constexpr int receive_wake_ms = 200;

sockaddr_in to_sockaddr(const UdpEndpoint& e) {
    sockaddr_in sa{};
    sa.sin_family = AF_INET;
    std::memcpy(&sa.sin_addr.s_addr, e.address, 4);
    sa.sin_port = htons(e.port);
    return sa;
}

}  // namespace

UdpSocket::~UdpSocket() {
    close();
}

int UdpSocket::open(uint16_t port) {
    close();
    const int fd = ::socket(AF_INET, SOCK_DGRAM | SOCK_CLOEXEC, IPPROTO_UDP);
    if (fd < 0) {
        return wsa_error_from_errno(errno);
    }
    sockaddr_in sa{};
    sa.sin_family = AF_INET;
    sa.sin_addr.s_addr = htonl(INADDR_ANY);
    sa.sin_port = htons(port);
    const int one = 1;
    timeval wake{};
    wake.tv_usec = receive_wake_ms * 1000;
    if (::bind(fd, reinterpret_cast<const sockaddr*>(&sa), sizeof sa) != 0 ||
        ::setsockopt(fd, SOL_SOCKET, SO_BROADCAST, &one, sizeof one) != 0 ||
        ::setsockopt(fd, SOL_SOCKET, SO_RCVTIMEO, &wake, sizeof wake) != 0) {
        const int error = wsa_error_from_errno(errno);
        ::close(fd);
        return error;
    }
    // A roomy receive buffer, so that a stream at 2000 Hz waits in the socket instead of being
    // dropped while the receive thread is kept from running (a busy display computer can hold
    // it off for a tenth of a second, longer than the default buffer lasts). Best effort: the
    // system may cap it.
    const int receive_buffer = 1 << 20;
    ::setsockopt(fd, SOL_SOCKET, SO_RCVBUF, &receive_buffer, sizeof receive_buffer);
    fd_ = fd;
    return 0;
}

int UdpSocket::send_to(const UdpEndpoint& to, const uint8_t* bytes, size_t length) {
    if (fd_ < 0) {
        return wsa_not_socket;
    }
    const sockaddr_in sa = to_sockaddr(to);
    const ssize_t sent =
        ::sendto(fd_, bytes, length, 0, reinterpret_cast<const sockaddr*>(&sa), sizeof sa);
    if (sent < 0) {
        return wsa_error_from_errno(errno);
    }
    return 0;
}

long UdpSocket::receive_from(uint8_t* buffer, size_t capacity, UdpEndpoint* from) {
    if (fd_ < 0) {
        return -wsa_not_socket;
    }
    sockaddr_in sa{};
    socklen_t sa_length = sizeof sa;
    // MSG_TRUNC reports the datagram's real length, so that an over-long one is refused whole.
    const ssize_t n =
        ::recvfrom(fd_, buffer, capacity, MSG_TRUNC, reinterpret_cast<sockaddr*>(&sa), &sa_length);
    if (n < 0) {
        return -wsa_error_from_errno(errno);
    }
    if (static_cast<size_t>(n) > capacity) {
        return -wsa_message_size;
    }
    std::memcpy(from->address, &sa.sin_addr.s_addr, 4);
    from->port = ntohs(sa.sin_port);
    return static_cast<long>(n);
}

void UdpSocket::shut_down() {
    if (fd_ >= 0) {
        // On an unbound-peer UDP socket this reports ENOTCONN but still wakes blocked readers.
        ::shutdown(fd_, SHUT_RDWR);
    }
}

void UdpSocket::close() {
    if (fd_ >= 0) {
        ::close(fd_);
        fd_ = -1;
    }
}

}  // namespace ocutrax::platform
