// The least a stop-and-wait exchange costs: the sender writes a packet and
// waits for its acknowledgment, the receiver waits for a packet and answers
// it, each with one blocking read() and one write() a round and nothing
// else. It reads its standard input and writes its standard output (the two
// ends of a pseudo-terminal in bench/round_trip.sh); the packets carry no
// protocol, only their length.
//
//   tolvex_stop_and_wait send|receive ROUNDS REPORT_FILE [PACKET_BYTES] [ACK_BYTES]
//
// At the end it writes "cpu=SECONDS" (its own user + system time) to
// REPORT_FILE. Exit status 1 when the line ended early.
#include <sys/resource.h>
#include <unistd.h>

#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <string>
#include <vector>

namespace {

// Reads until `count` bytes have come; false when the line ended first.
bool readExactly(std::vector<char>& buffer, std::size_t count) {
    std::size_t got = 0;
    while (got < count) {
        const ssize_t n = read(STDIN_FILENO, buffer.data() + got, count - got);
        if (n <= 0) return false;
        got += static_cast<std::size_t>(n);
    }
    return true;
}

bool writeAll(const std::vector<char>& bytes) {
    std::size_t done = 0;
    while (done < bytes.size()) {
        const ssize_t n = write(STDOUT_FILENO, bytes.data() + done, bytes.size() - done);
        if (n <= 0) return false;
        done += static_cast<std::size_t>(n);
    }
    return true;
}

std::vector<char> frame(std::size_t length) {
    std::vector<char> bytes(length, 'x');
    bytes.front() = '\x01';
    bytes.back() = '\r';
    return bytes;
}

double cpuSeconds() {
    rusage used{};
    getrusage(RUSAGE_SELF, &used);
    return static_cast<double>(used.ru_utime.tv_sec + used.ru_stime.tv_sec) +
           static_cast<double>(used.ru_utime.tv_usec + used.ru_stime.tv_usec) / 1e6;
}

}  // namespace

int main(int argc, char** argv) {
    if (argc < 4) {
        std::fprintf(stderr, "usage: %s send|receive ROUNDS REPORT_FILE [PACKET] [ACK]\n", argv[0]);
        return 2;
    }
    const bool sending = std::strcmp(argv[1], "send") == 0;
    const long rounds = std::atol(argv[2]);
    const std::size_t packetBytes = argc > 4 ? std::strtoul(argv[4], nullptr, 10) : 94;
    const std::size_t ackBytes = argc > 5 ? std::strtoul(argv[5], nullptr, 10) : 6;
    const std::vector<char> packet = frame(packetBytes);
    const std::vector<char> ack = frame(ackBytes);
    std::vector<char> buffer(packetBytes + ackBytes);
    bool whole = true;
    for (long i = 0; i < rounds && whole; ++i) {
        whole = sending ? writeAll(packet) && readExactly(buffer, ackBytes)
                        : readExactly(buffer, packetBytes) && writeAll(ack);
    }
    if (FILE* report = std::fopen(argv[3], "w")) {
        std::fprintf(report, "cpu=%.6f\n", cpuSeconds());
        std::fclose(report);
    }
    return whole ? 0 : 1;
}
