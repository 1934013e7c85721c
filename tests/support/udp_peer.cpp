/*
 * Exchanges raw IPv4 datagrams through one socket, bound to a chosen local address, and reports
 * both the sender and the destination of what arrives. The constructor sets the options before it
 * binds, and a failure there leaves the descriptor at -1, which is what ok() tests. Receiving
 * polls first and then takes a single datagram, reading its destination from the control data that
 * came with it.
 */
#include "udp_peer.h"

#include <arpa/inet.h>
#include <netinet/in.h>
#include <poll.h>
#include <sys/socket.h>
#include <unistd.h>

#include <cstring>

namespace ocutrax_test {

UdpPeer::UdpPeer(const std::string& ip, uint16_t port) {
    fd_ = ::socket(AF_INET, SOCK_DGRAM | SOCK_CLOEXEC, 0);
    if (fd_ < 0) {
        return;
    }
    // IP_PKTINFO makes the kernel attach the destination address to each datagram; without it
    // receive() would leave to_ip empty.
    const int one = 1;
    ::setsockopt(fd_, SOL_SOCKET, SO_BROADCAST, &one, sizeof one);
    ::setsockopt(fd_, SOL_SOCKET, SO_REUSEADDR, &one, sizeof one);
    ::setsockopt(fd_, IPPROTO_IP, IP_PKTINFO, &one, sizeof one);
    // Room for a second of a 2000 Hz stream, as the library's own socket has: a test thread
    // held off by a busy machine must not lose datagrams the tracker sent.
    const int receive_buffer = 1 << 20;
    ::setsockopt(fd_, SOL_SOCKET, SO_RCVBUF, &receive_buffer, sizeof receive_buffer);
    sockaddr_in sa{};
    sa.sin_family = AF_INET;
    sa.sin_port = htons(port);
    inet_pton(AF_INET, ip.c_str(), &sa.sin_addr);
    if (::bind(fd_, reinterpret_cast<sockaddr*>(&sa), sizeof sa) != 0) {
        ::close(fd_);
        fd_ = -1;
        return;
    }
    // Reading the bound address back gives the real port when the caller asked for port 0.
    socklen_t len = sizeof sa;
    ::getsockname(fd_, reinterpret_cast<sockaddr*>(&sa), &len);
    port_ = ntohs(sa.sin_port);
}

UdpPeer::~UdpPeer() {
    if (fd_ >= 0) {
        ::close(fd_);
    }
}

bool UdpPeer::send_to(const std::string& ip, uint16_t port, const std::vector<uint8_t>& bytes) {
    sockaddr_in sa{};
    sa.sin_family = AF_INET;
    sa.sin_port = htons(port);
    inet_pton(AF_INET, ip.c_str(), &sa.sin_addr);
    return ::sendto(fd_, bytes.data(), bytes.size(), 0, reinterpret_cast<sockaddr*>(&sa),
                    sizeof sa) == static_cast<ssize_t>(bytes.size());
}

std::optional<Datagram> UdpPeer::receive(std::chrono::milliseconds timeout) {
    pollfd p{fd_, POLLIN, 0};
    // A timeout of 0 only checks for waiting data, and a negative one waits without limit.
    if (::poll(&p, 1, static_cast<int>(timeout.count())) <= 0) {
        return std::nullopt;
    }
    Datagram d;
    // The buffer starts at the largest size accepted and is cut to the received length below: a
    // 12-byte datagram ends as 12 bytes, while one over 2048 loses its tail.
    d.bytes.resize(2048);
    sockaddr_in from{};
    iovec iov{d.bytes.data(), d.bytes.size()};
    char control[256];
    msghdr msg{};
    msg.msg_name = &from;
    msg.msg_namelen = sizeof from;
    msg.msg_iov = &iov;
    msg.msg_iovlen = 1;
    msg.msg_control = control;
    msg.msg_controllen = sizeof control;
    const ssize_t n = ::recvmsg(fd_, &msg, 0);
    // Zero is not a failure here: an empty datagram is returned with no bytes but with its
    // addresses.
    if (n < 0) {
        return std::nullopt;
    }
    d.bytes.resize(static_cast<size_t>(n));
    char text[INET_ADDRSTRLEN];
    inet_ntop(AF_INET, &from.sin_addr, text, sizeof text);
    d.from_ip = text;
    d.from_port = ntohs(from.sin_port);
    for (cmsghdr* c = CMSG_FIRSTHDR(&msg); c != nullptr; c = CMSG_NXTHDR(&msg, c)) {
        if (c->cmsg_level == IPPROTO_IP && c->cmsg_type == IP_PKTINFO) {
            in_pktinfo info{};
            // Copied out because control data need not be aligned for the structure.
            std::memcpy(&info, CMSG_DATA(c), sizeof info);
            // ipi_addr is the destination in the packet's header, so a broadcast shows the
            // broadcast address, not the address of the receiving interface.
            inet_ntop(AF_INET, &info.ipi_addr, text, sizeof text);
            d.to_ip = text;
        }
    }
    return d;
}

}  // namespace ocutrax_test
