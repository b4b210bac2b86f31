#pragma once
// A transport that keeps every text sent through it, in order.
#include <string>
#include <vector>

#include "ipc/SharedMemory/IIPC.hpp"

namespace ZvTest {

class RecordingSender : public IPC::IIPC {
public:
    bool connect(const std::string&) override { return true; }
    bool disconnect() override { return true; }
    bool isConnected() const override { return true; }
    bool send(const std::vector<uint8_t>&) override { return true; }
    bool send(const std::string& text) override {
        texts.push_back(text);
        return true;
    }
    bool receive(std::vector<uint8_t>&) override { return false; }
    bool receive(std::string&) override { return false; }

    // The texts sent since the last take.
    std::vector<std::string> take() {
        std::vector<std::string> out;
        out.swap(texts);
        return out;
    }

    std::vector<std::string> texts;
};

} // namespace ZvTest
