// The machines when their line goes for good in the middle of a file, with
// a window and without: each stops after the step that finds it gone,
// without waiting out a retry limit, and its error line names the line;
// what the partner sent before its line went is still read.
#include <gtest/gtest.h>

#include <string>
#include <string_view>

#include "protocol/extensions.h"
#include "protocol/machine_fixture.h"
#include "protocol/send_init.h"
#include "support/letters.h"

namespace protocol {
namespace {

using testing::frame;
using testing::initField;
using testing::windowedInitField;
using testing::SentFrame;
using testing::spec;
using testing::Station;

constexpr int stateRow = 4, errorRow = 8;
constexpr std::string_view closedNotice = "?Communications line closed on COM1";

// 1000 characters without runs: a dozen D packets of at most 94.
std::string fileContent() { return testing_support::letters(1000); }

struct Case {
    std::string_view name;
    bool windowed;
    std::string lastWords;  // what the partner sends before its line goes
    std::string_view error;
};

const Case cases[] = {
    {"plain, the line just goes", false, "", closedNotice},
    {"windowed, the line just goes", true, "", closedNotice},
    {"plain, an error packet first", false, frame('E', 3, "Disk full"), "Disk full"},
    {"windowed, an error packet first", true, frame('E', 3, "Disk full"), "Disk full"},
};

// A retry limit waited out would say so on the error line instead.
void expectEnded(const Station& s, const Case& c) {
    EXPECT_EQ(s.field(stateRow), "Failed");
    EXPECT_EQ(s.field(errorRow), c.error);
}

TEST(LineGone, TheReceiverStopsAtOnceAndSaysWhy) {
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        Station s;
        s.settings.transfer.extensions = c.windowed ? 1 : 0;
        const std::string field = c.windowed ? windowedInitField() : std::string(initField);
        s.reply(frame('S', 0, field));
        s.peer = [&c](Station& st, const SentFrame& f) {
            if (f.seq == 0) st.reply(frame('F', 1, "A.TXT"));
            if (f.seq == 1) st.reply(frame('D', 2, "abc"));
            if (f.seq != 2) return;
            st.reply(c.lastWords);
            st.lineGoes = true;
        };
        EXPECT_TRUE(s.receiver.receiveFiles());
        EXPECT_EQ(s.settings.transfer.windowSize, c.windowed ? 8 : 1);
        expectEnded(s, c);
    }
}

TEST(LineGone, TheSenderStopsAtOnceAndSaysWhy) {
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        Station s;
        s.settings.transfer.extensions = c.windowed ? 1 : 0;
        s.dir.write("a/HI.TXT", fileContent());
        const std::string field = c.windowed ? windowedInitField() : std::string(initField);
        s.peer = [&c, field](Station& st, const SentFrame& f) {
            if (st.lineGoes) return;
            if (f.type == 'D' && f.seq == 3) {
                st.reply(c.lastWords);
                st.lineGoes = true;
                return;
            }
            st.reply(frame('Y', f.seq, f.type == 'S' ? field : ""));
        };
        EXPECT_TRUE(s.sender.sendFiles(spec("HI      TXT"), false, {}));
        EXPECT_EQ(s.settings.transfer.windowSize, c.windowed ? 8 : 1);
        expectEnded(s, c);
    }
}

}  // namespace
}  // namespace protocol
