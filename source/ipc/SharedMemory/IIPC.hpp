#pragma once
// Transport of message texts to the other process.

#include <cstdint>
#include <string>
#include <vector>

namespace IPC {

class IIPC {
public:
    virtual ~IIPC() = default;
    virtual bool connect(const std::string& name) = 0;
    virtual bool disconnect() = 0;
    virtual bool isConnected() const = 0;
    virtual bool send(const std::vector<uint8_t>& data) = 0;
    virtual bool send(const std::string& text) = 0;
    virtual bool receive(std::vector<uint8_t>& data) = 0;
    virtual bool receive(std::string& text) = 0;
};

} // namespace IPC
