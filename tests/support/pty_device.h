// A pseudo-terminal whose master the test holds: the program opens the slave
// by its path as it would a serial device, and the test is the far end of
// the line. Closing the master makes the device go away under the program.
#pragma once

#include <fcntl.h>
#include <poll.h>
#include <stdlib.h>
#include <unistd.h>

#include <array>
#include <string>
#include <string_view>

namespace testing_support {

class PtyDevice {
  public:
    PtyDevice() {
        master_ = ::posix_openpt(O_RDWR | O_NOCTTY | O_CLOEXEC);
        std::array<char, 128> name{};
        if (master_ < 0 || ::grantpt(master_) != 0 || ::unlockpt(master_) != 0 ||
            ::ptsname_r(master_, name.data(), name.size()) != 0) {
            closeMaster();
            return;
        }
        slavePath_ = name.data();
    }
    ~PtyDevice() { closeMaster(); }
    PtyDevice(const PtyDevice&) = delete;
    PtyDevice& operator=(const PtyDevice&) = delete;

    // Empty when no pseudo-terminal could be had.
    [[nodiscard]] const std::string& slavePath() const { return slavePath_; }

    // Writes `bytes` to the line; false when they did not all go.
    bool write(std::string_view bytes) {
        std::size_t done = 0;
        while (master_ >= 0 && done < bytes.size()) {
            const ssize_t n = ::write(master_, bytes.data() + done, bytes.size() - done);
            if (n <= 0) return false;
            done += static_cast<std::size_t>(n);
        }
        return done == bytes.size();
    }

    // Reads what the program sent until there are at least `count` bytes,
    // for about ten seconds at most; gives what arrived.
    std::string read(std::size_t count) {
        std::string got;
        for (int step = 0; step < 200 && master_ >= 0 && got.size() < count; ++step) {
            pollfd p{master_, POLLIN, 0};
            if (::poll(&p, 1, 50) <= 0) continue;
            std::array<char, 512> buffer{};
            const ssize_t n = ::read(master_, buffer.data(), buffer.size());
            if (n <= 0) break;
            got.append(buffer.data(), static_cast<std::size_t>(n));
        }
        return got;
    }

    // The line goes away: the program's reads of the slave fail from now on.
    void closeMaster() {
        if (master_ >= 0) ::close(master_);
        master_ = -1;
    }

  private:
    int master_ = -1;
    std::string slavePath_;
};

}  // namespace testing_support
