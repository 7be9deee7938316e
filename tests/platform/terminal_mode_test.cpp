// The signals the program watches, each in a child process, since the
// dispositions and the file-size limit are the whole process's.
#include "platform/terminal_mode.h"

#include <fcntl.h>
#include <gtest/gtest.h>
#include <signal.h>
#include <sys/resource.h>
#include <unistd.h>

#include <cerrno>
#include <string>

#include "support/in_child.h"
#include "support/temp_dir.h"

namespace platform {
namespace {

using testing_support::inChild;

TEST(SignalWatch, AWritePastTheFileSizeLimitFailsInsteadOfEndingTheProcess) {
    testing_support::TempDir dir;
    const std::string path = dir.at("limited");
    const std::string report = inChild([&path] {
        SignalWatch watch;
        std::string error;
        if (!watch.install(error)) return error;
        const rlimit limit{1000, 1000};
        if (::setrlimit(RLIMIT_FSIZE, &limit) != 0) return std::string("no limit");
        const int fd = ::open(path.c_str(), O_WRONLY | O_CREAT | O_TRUNC, 0644);
        const std::string data(1500, 'x');
        const std::size_t first = writeAll(fd, data);
        const bool tooBig = errno == EFBIG;
        return std::to_string(first) + (tooBig ? " EFBIG" : " other");
    });
    EXPECT_EQ(report, "1000 EFBIG");
}

TEST(SignalWatch, AHangUpToldTwiceIsOneButAnotherSignalInsists) {
    const std::string report = inChild([] {
        SignalWatch watch;
        std::string error;
        if (!watch.install(error)) return error;
        // As the kernel does when the terminal closes, and then whoever started the program.
        ::raise(SIGHUP);
        ::raise(SIGHUP);
        if (watch.terminationSignal() != SIGHUP) return std::string("not noted");
        ::raise(SIGTERM);
        return std::string("still running");
    });
    EXPECT_EQ(report, "exit " + std::to_string(128 + SIGTERM));
}

}  // namespace
}  // namespace platform
