// The machines with a window agreed. The sender against a scripted receiver
// that answers out of turn: acknowledgments and NAKs for packets never
// sent, for the window before, and answers to packets already acknowledged
// still on the line when the end of file goes. None of them is taken for
// the answer it does not name, none costs a send, and a receiver that sends
// nothing else still ends the transfer. The receiver against a scripted
// sender whose data come out of order, twice, late or numbered outside the
// window.
#include <gtest/gtest.h>

#include <algorithm>
#include <string>
#include <vector>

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

// 300 characters without runs: four D packets of at most 94.
std::string fileContent() { return testing_support::letters(300); }

struct Case {
    std::string_view name;
    char before;  // the packet type whose first sending gets `extra` ahead of its answer
    std::vector<std::string> extra;
    int zSends;  // how often the end of file goes
    std::string_view state;
};

TEST(WindowMachine, AnswersNamingNoPacketInFlightAreReadPast) {
    // Packets: S0, F1, D2..D5, Z6, B7.
    const Case cases[] = {
        {"an acknowledgment for a packet never sent", 'D', {frame('Y', 40, "")}, 1, "Completed"},
        {"a NAK for a packet never sent", 'D', {frame('N', 40, "")}, 1, "Completed"},
        {"a NAK far outside the window", 'D', {frame('N', 63, "")}, 1, "Completed"},
        {"an acknowledgment of the window before",
         'D',
         {frame('Y', 0, ""), frame('Y', 1, "")},
         1,
         "Completed"},
        {"stale acknowledgments of the data ahead of the end of file's",
         'Z',
         {frame('Y', 2, ""), frame('Y', 5, ""), frame('N', 3, "")},
         1,
         "Completed"},
        {"a stale acknowledgment ahead of the file header's",
         'F',
         {frame('Y', 0, "")},
         1,
         "Completed"},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        Station s;
        s.settings.transfer.extensions = 1;
        s.dir.write("a/HI.TXT", fileContent());
        s.peer = [&c](Station& st, const SentFrame& f) {
            if (f.type == 'E') return;
            const bool first =
                std::count_if(st.frames.begin(), st.frames.end(),
                              [&](const SentFrame& g) { return g.type == f.type; }) == 1;
            if (first && f.type == c.before)
                for (const std::string& e : c.extra) st.reply(e);
            st.reply(frame('Y', f.seq, f.type == 'S' ? windowedInitField() : ""));
        };
        EXPECT_TRUE(s.sender.sendFiles(spec("HI      TXT"), false, {}));
        EXPECT_EQ(s.settings.transfer.windowSize, 8);
        std::vector<std::string> sent = s.summaries();
        for (std::string& f : sent) f = f.substr(0, f.find(':'));
        EXPECT_EQ(sent, (std::vector<std::string>{"S0", "F1", "D2", "D3", "D4", "D5", "Z6", "B7"}));
        EXPECT_EQ(s.field(stateRow), c.state);
    }
}

// A receiver that answers every end of file with acknowledgments of other
// packets only: the end of file goes as often as a windowed packet may and
// the transfer fails.
TEST(WindowMachine, OnlyStaleAnswersStillEndTheTransfer) {
    for (const int staleEach : {1, 30}) {
        SCOPED_TRACE(staleEach);
        Station s;
        s.settings.transfer.extensions = 1;
        s.dir.write("a/HI.TXT", "hello");
        s.peer = [staleEach](Station& st, const SentFrame& f) {
            if (f.type == 'E') return;
            if (f.type != 'Z') {
                st.reply(frame('Y', f.seq, f.type == 'S' ? windowedInitField() : ""));
                return;
            }
            for (int i = 0; i < staleEach; ++i) st.reply(frame('Y', f.seq - 1, ""));
        };
        EXPECT_TRUE(s.sender.sendFiles(spec("HI      TXT"), false, {}));
        const std::vector<std::string> sent = s.summaries();
        EXPECT_EQ(std::count(sent.begin(), sent.end(), "Z3"), windowMostSends);
        EXPECT_EQ(sent.back(), "E3:Unable to send end-of-file packet");
        EXPECT_EQ(s.field(stateRow), "Failed");
        EXPECT_EQ(s.field(errorRow), "?Unable to receive an acknowledgment from the host");
    }
}

// Long packets start at the plain length and grow on what comes through
// clean. At the start of a clean line, once the first answer has shown the
// line's round trip (too short here to need more), the sender keeps no
// more than twice the room in flight: a window full of short packets would
// sit in the line's queue, and the longer packets the grown room allows
// would wait behind them. After the first trouble the window counts in
// packets again.
TEST(WindowMachine, TheStartOfACleanLineQueuesNoWindowOfShortPackets) {
    Station s;
    s.settings.transfer.extensions = 1;
    std::string content;
    for (int i = 0; i < 40000; ++i) content += static_cast<char>('a' + (i * 7) % 26);
    s.dir.write("a/BIG.TXT", content);
    std::array<std::uint8_t, extensionBlockLength> block{};
    const std::string theirField =
        std::string(initField) +
        std::string(block.begin(),
                    block.begin() + writeExtensionBlock({4096, 31, 0, std::nullopt}, block));
    struct Sent {
        std::size_t length;     // the data's characters
        std::size_t inFlight;   // those of the packets whose answers were still to come
        std::uint64_t answerAt;
        bool afterAnAnswer;     // sent once the first answer had come
    };
    std::vector<Sent> data;
    bool naked = false;
    s.peer = [&](Station& st, const SentFrame& f) {
        if (f.type == 'E') return;
        if (f.type != 'D') {
            st.reply(frame('Y', f.seq, f.type == 'S' ? theirField : ""));
            return;
        }
        const bool isLong = f.raw[1] == ' ' + 1;
        const std::size_t length = isLong ? f.raw.size() - 11 : f.data.size();
        std::size_t inFlight = 0;
        for (const Sent& d : data)
            if (d.answerAt > st.nowMs) inFlight += d.length;
        const bool afterAnAnswer = !data.empty() && data.front().answerAt <= st.nowMs;
        data.push_back({length, inFlight, st.nowMs + 10, afterAnAnswer});
        // Once the packets are long, one NAK: trouble.
        const bool nak = !naked && length > 400;
        naked = naked || nak;
        st.reply(frame(nak ? 'N' : 'Y', f.seq, ""));
    };
    EXPECT_TRUE(s.sender.sendFiles(spec("BIG     TXT"), false, {}));
    EXPECT_EQ(s.field(stateRow), "Completed");
    ASSERT_TRUE(naked);
    bool troubleSeen = false, windowFilled = false;
    for (std::size_t i = 0; i + 1 < data.size(); ++i) {
        troubleSeen = troubleSeen || data[i].length > 400;
        if (!troubleSeen) {
            if (data[i].afterAnAnswer) {
                EXPECT_LT(data[i].inFlight, 2 * data[i].length) << "packet " << i;
            }
        } else if (data[i].inFlight >= 4 * data[i].length) {
            windowFilled = true;
        }
    }
    EXPECT_TRUE(windowFilled) << "after the NAK the window counts in packets";
}

// Send-Init fields damaged in ways the one-character check they travel with
// may let pass: the extension block's check wrong, or a character doubled
// early in the field, which moves the fields after it (the check type
// then reads as the 8-bit prefix, "Y", and the block is no longer where a
// block begins).
std::vector<std::string> damagedInitFields() {
    std::string badBlock = windowedInitField();
    badBlock[sendInitLength + 5] = '*';  // WIN, the block's check now wrong
    std::string shifted = windowedInitField();
    shifted.insert(1, 1, shifted[1]);
    return {badBlock, shifted};
}

// An answer to our Send-Init so damaged: the Send-Init goes again, so that
// the two sides never disagree on the window, the check or the prefixes;
// after a few such answers the field is read as it is (a partner whose
// tenth field merely begins with the mark).
TEST(WindowMachine, ASendInitAnswerWithADamagedBlockIsAskedForAgain) {
    for (const std::string& damagedField : damagedInitFields())
        for (const int damagedAnswers : {1, 2, 5}) {
            SCOPED_TRACE(damagedField + " " + std::to_string(damagedAnswers));
            Station s;
            s.settings.transfer.extensions = 1;
            s.dir.write("a/HI.TXT", "hello");
            int answered = 0;
            s.peer = [&](Station& st, const SentFrame& f) {
                if (f.type == 'E') return;
                const bool damaged = f.type == 'S' && answered++ < damagedAnswers;
                st.reply(frame('Y', f.seq,
                               f.type != 'S' ? ""
                               : damaged     ? damagedField
                                             : windowedInitField()));
            };
            EXPECT_TRUE(s.sender.sendFiles(spec("HI      TXT"), false, {}));
            const std::vector<std::string> sent = s.summaries();
            const auto sendInits =
                std::count_if(sent.begin(), sent.end(),
                              [](const std::string& f) { return f.rfind("S0", 0) == 0; });
            const bool retried = damagedAnswers < damagedBlockTries;
            EXPECT_EQ(sendInits, retried ? damagedAnswers + 1 : damagedBlockTries);
            EXPECT_EQ(s.settings.transfer.windowSize, retried ? 8 : 1);
            EXPECT_EQ(s.field(stateRow), "Completed");
        }
}

// ---- the receiver ----

std::string D(int seq, std::string_view data) {
    return frame('D', seq, data);
}
// A D packet whose check fails.
const std::string damaged = [] {
    std::string f = D(9, "xy");
    f[4] = 'q';
    return f;
}();

TEST(WindowMachine, TheReceiverKeepsWhatIsInTheWindowAndAnswersNothingElse) {
    const std::string S = frame('S', 0, windowedInitField());
    const std::string F = frame('F', 1, "A.TXT");
    const struct {
        std::string_view name;
        std::vector<std::string> packets;  // after S and F
        std::vector<std::string> answers;  // after theirs
        std::string_view content;
        std::string_view state;
    } cases[] = {
        {"out of order: kept, the gap asked for, written in order",
         {D(3, "cd"), D(2, "ab"), frame('Z', 4, ""), frame('B', 5, "")},
         {"Y3", "N2", "Y2", "Y4", "Y5"},
         "abcd",
         "Completed"},
        {"twice: answered again, written once",
         {D(2, "ab"), D(2, "ab"), frame('Z', 3, ""), frame('B', 4, "")},
         {"Y2", "Y2", "Y3", "Y4"},
         "ab",
         "Completed"},
        {"a copy of the data after the end of file: answered again",
         {D(2, "ab"), frame('Z', 3, ""), D(2, "ab"), frame('B', 4, "")},
         {"Y2", "Y3", "Y2", "Y4"},
         "ab",
         "Completed"},
        {"numbered outside both windows: not answered; the timeout asks for the next",
         {D(2, "ab"), D(50, "zz"), frame('Z', 3, ""), frame('B', 4, "")},
         {"Y2", "N3", "Y3", "Y4"},
         "ab",
         "Completed"},
        {"an end of file before the data it ends: the missing packet asked for",
         {D(3, "cd"), frame('Z', 4, ""), D(2, "ab"), frame('Z', 4, ""), frame('B', 5, "")},
         {"Y3", "N2", "N2", "Y2", "Y4", "Y5"},
         "abcd",
         "Completed"},
        {"damaged packets after the NAK for the oldest: asked again only once it is overdue",
         {D(3, "cd"), "", damaged + damaged + damaged + damaged + D(2, "ab"), frame('Z', 4, ""),
          frame('B', 5, "")},
         {"Y3", "N2", "N2", "N2", "Y2", "Y4", "Y5"},
         "abcd",
         "Completed"},
        {"data numbered outside the window after the end of file end the transfer",
         {D(2, "ab"), frame('Z', 3, ""), D(40, "zz")},
         {"Y2", "Y3"},
         "ab",
         "Failed"},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.name);
        Station s;
        s.settings.transfer.extensions = 1;
        std::vector<std::string> packets = {S, F};
        packets.insert(packets.end(), c.packets.begin(), c.packets.end());
        testing::script(s, packets);
        EXPECT_TRUE(s.receiver.receiveFiles());
        EXPECT_EQ(s.settings.transfer.windowSize, 8);
        std::vector<std::string> answers = s.summaries();
        ASSERT_GE(answers.size(), 2u);
        answers.erase(answers.begin(), answers.begin() + 2);  // Y0 with our field, Y1
        EXPECT_EQ(answers, c.answers);
        EXPECT_EQ(s.dir.read("a/a.txt"), c.content);
        EXPECT_EQ(s.field(stateRow), c.state);
    }
}

// The same for a Send-Init received: NAKed, so that the sender sends it
// again, and read at the copy that came whole.
TEST(WindowMachine, ASendInitWithADamagedBlockIsNaked) {
    for (const std::string& damagedField : damagedInitFields()) {
        SCOPED_TRACE(damagedField);
        Station s;
        s.settings.transfer.extensions = 1;
        testing::script(s,
                        {frame('S', 0, damagedField), frame('S', 0, windowedInitField()),
                         frame('F', 1, "A.TXT"), D(2, "ab"), frame('Z', 3, ""), frame('B', 4, "")});
        EXPECT_TRUE(s.receiver.receiveFiles());
        std::vector<std::string> answers = s.summaries();
        for (std::string& a : answers) a = a.substr(0, 2);
        EXPECT_EQ(answers, (std::vector<std::string>{"N0", "Y0", "Y1", "Y2", "Y3", "Y4"}));
        EXPECT_EQ(s.settings.transfer.windowSize, 8);
        EXPECT_EQ(s.dir.read("a/a.txt"), "ab");
    }
}

// Where the Send-Init or its answer is awaited, a packet of another type
// (a client's R sent again across the server's Send-Init, the late answer
// to a GET's I packet) ends the transfer under the plain protocol; with
// our extensions on it is passed over: the sender sends the Send-Init
// again, the receiver NAKs, and the transfer goes on.
TEST(WindowMachine, AnotherPacketWhereTheSendInitIsAwaitedIsPassedOver) {
    for (const bool extensions : {true, false}) {
        SCOPED_TRACE(extensions);
        Station sender;
        sender.settings.transfer.extensions = extensions;
        sender.dir.write("a/HI.TXT", "hello");
        bool first = true;
        sender.peer = [&first](Station& st, const SentFrame& f) {
            if (f.type == 'E') return;
            if (f.type == 'S' && first) {
                first = false;
                st.reply(frame('R', 0, "HI.TXT"));
                return;
            }
            st.reply(frame('Y', f.seq, f.type == 'S' ? windowedInitField() : ""));
        };
        EXPECT_TRUE(sender.sender.sendFiles(spec("HI      TXT"), false, {}));
        EXPECT_EQ(sender.field(stateRow), extensions ? "Completed" : "Failed");

        Station receiver;
        receiver.settings.transfer.extensions = extensions;
        testing::script(receiver,
                        {frame('Y', 0, initField), frame('S', 0, windowedInitField()),
                         frame('F', 1, "A.TXT"), D(2, "ab"), frame('Z', 3, ""), frame('B', 4, "")});
        EXPECT_TRUE(receiver.receiver.receiveFiles());
        EXPECT_EQ(receiver.field(stateRow), extensions ? "Completed" : "Failed");
        if (extensions) {
            EXPECT_EQ(receiver.summaries().front().substr(0, 2), "N0");
            EXPECT_EQ(receiver.dir.read("a/a.txt"), "ab");
        }
    }
}

}  // namespace
}  // namespace protocol
