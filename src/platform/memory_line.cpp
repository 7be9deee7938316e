#include "platform/memory_line.h"

#include <algorithm>
#include <array>
#include <condition_variable>
#include <cstdint>
#include <mutex>
#include <string>
#include <thread>

namespace platform {
namespace {

constexpr std::size_t deliveryChunk = 2048;

// One direction: a fixed ring of bytes sent and not yet delivered.
struct Direction {
    std::array<std::uint8_t, memoryLineCapacity> bytes{};
    std::size_t head = 0;
    std::size_t count = 0;
    bool senderGone = false;
    bool receiverGone = false;
};

struct Shared {
    std::mutex m;
    std::condition_variable changed;
    std::array<Direction, 2> directions;  // [i]: what end i receives
};

class MemoryEnd final : public LineDevice {
  public:
    MemoryEnd(std::shared_ptr<Shared> shared, int side)
        : shared_(std::move(shared)), side_(side), name_(side == 0 ? "memory:a" : "memory:b") {}

    ~MemoryEnd() override {
        {
            std::lock_guard lock(shared_->m);
            stopping_ = true;
            inbound().receiverGone = true;
            outbound().senderGone = true;
        }
        shared_->changed.notify_all();
        if (thread_.joinable()) thread_.join();
    }

    void startReceiving(LineReceiver& receiver) override {
        receiver_ = &receiver;
        thread_ = std::thread([this] { deliverLoop(); });
    }

    TransmitState transmitState() override {
        std::lock_guard lock(shared_->m);
        if (outbound().receiverGone) return TransmitState::gone;
        return outbound().count < memoryLineCapacity ? TransmitState::ready : TransmitState::busy;
    }

    bool send(std::uint8_t byte) override { return sendSome(std::span(&byte, 1)) == 1; }

    // As much as the direction has room for, under one lock and one wake-up.
    std::size_t sendSome(std::span<const std::uint8_t> bytes) override {
        std::size_t n = 0;
        {
            std::lock_guard lock(shared_->m);
            Direction& d = outbound();
            if (d.receiverGone) return 0;
            n = std::min(bytes.size(), memoryLineCapacity - d.count);
            for (std::size_t i = 0; i < n; ++i)
                d.bytes[(d.head + d.count + i) % memoryLineCapacity] = bytes[i];
            d.count += n;
        }
        if (n > 0) shared_->changed.notify_all();
        return n;
    }

    std::string_view name() const override { return name_; }
    // A full receiver holds the sender back: its direction fills up.
    bool holdsBackByItself() const override { return true; }

  private:
    Direction& inbound() { return shared_->directions[static_cast<std::size_t>(side_)]; }
    Direction& outbound() { return shared_->directions[static_cast<std::size_t>(1 - side_)]; }

    // Bytes leave the direction only once the receiver has taken them, and
    // no more than it has room for: a receiver without room holds the
    // sender back (its transmitter becomes busy once the direction is full).
    void deliverLoop() {
        std::array<std::uint8_t, deliveryChunk> chunk{};
        for (;;) {
            const std::size_t room = receiver_->awaitRoom();
            if (room == 0) return;  // let go
            std::size_t n = 0;
            {
                std::unique_lock lock(shared_->m);
                Direction& d = inbound();
                shared_->changed.wait(lock,
                                      [&] { return stopping_ || d.count > 0 || d.senderGone; });
                if (stopping_) return;
                if (d.count == 0) break;  // the other end is gone and all it sent has arrived
                n = std::min({d.count, chunk.size(), room});
                for (std::size_t i = 0; i < n; ++i)
                    chunk[i] = d.bytes[(d.head + i) % memoryLineCapacity];
            }
            const std::size_t taken =
                receiver_->lineReceived(std::span<const std::uint8_t>(chunk.data(), n));
            if (taken == 0) continue;
            {
                std::lock_guard lock(shared_->m);
                Direction& d = inbound();
                d.head = (d.head + taken) % memoryLineCapacity;
                d.count -= taken;
            }
            shared_->changed.notify_all();  // room for the sender again
        }
        receiver_->lineHungUp();
    }

    std::shared_ptr<Shared> shared_;
    int side_;
    std::string name_;
    LineReceiver* receiver_ = nullptr;
    bool stopping_ = false;  // under shared_->m
    std::thread thread_;     // last: started after everything it uses
};

}  // namespace

std::pair<std::unique_ptr<LineDevice>, std::unique_ptr<LineDevice>> makeMemoryLinePair() {
    auto shared = std::make_shared<Shared>();
    return {std::make_unique<MemoryEnd>(shared, 0), std::make_unique<MemoryEnd>(shared, 1)};
}

}  // namespace platform
