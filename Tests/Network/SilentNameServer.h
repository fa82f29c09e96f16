#pragma once

#include "ClientCore/Network/NameResolver.h"

#include <arpa/inet.h>
#include <netinet/in.h>
#include <string>
#include <sys/socket.h>
#include <unistd.h>

// A name server that takes every query and never answers: a socket that reads nothing. Its
// setting is the "NameServer" value that points the resolver at it; the resolver goes back to
// the system's servers when it goes.
class SilentNameServer {
public:
    SilentNameServer()
    {
        socketFd = socket(AF_INET, SOCK_DGRAM, 0);
        sockaddr_in address{};
        address.sin_family = AF_INET;
        inet_pton(AF_INET, "127.0.0.1", &address.sin_addr);
        socklen_t size = sizeof address;
        if (socketFd >= 0 && bind(socketFd, reinterpret_cast<sockaddr*>(&address), sizeof address) == 0 &&
            getsockname(socketFd, reinterpret_cast<sockaddr*>(&address), &size) == 0)
            setting = "127.0.0.1:" + std::to_string(ntohs(address.sin_port));
    }
    ~SilentNameServer()
    {
        Corvane::ClientCore::NameResolver::SetNameServer("");
        if (socketFd >= 0)
            close(socketFd);
    }
    SilentNameServer(const SilentNameServer&) = delete;
    SilentNameServer& operator=(const SilentNameServer&) = delete;
    const std::string& Setting() const { return setting; }

private:
    int socketFd = -1;
    std::string setting;
};
