// The receive machine against a scripted sender: its answers to each packet
// (byte for byte where they are fixed), what lands on the disk, the retry
// limits, the interrupt keys, incomplete files, hostile names and a full disk.
#include "protocol/receive_machine.h"

#include <gtest/gtest.h>

#include "support/in_child.h"
#include <signal.h>
#include <sys/resource.h>
#include <sys/wait.h>
#include <unistd.h>

#include <functional>
#include <memory>

#include "platform/pc_services.h"
#include "protocol/machine_fixture.h"

namespace protocol {
namespace {

using testing::frame;
using testing::initField;
using testing::SentFrame;
using testing::Station;

// Each test lists the sender's packets, and the peer callback hands over one entry whenever the
// machine sends a frame. A list therefore needs one entry for each answer, including a packet
// again after a NAK. When it runs out the line is silent, and only the machine's timer, its retry
// limits or a key can end the run. Afterwards the tests compare the summaries of the frames sent,
// the rows of the progress screen and the files on the disk. The return value is true for failed
// transfers too, so success or failure is read from the state row.
constexpr int stateRow = 4, retriesRow = 7, errorRow = 8, warningRow = 9;
// Summaries read as type, number and, where the packet has data, a colon and the data. This one
// fits only a Send-Init numbered 0; cases that start at another number spell out their own.
const std::string ourInit = "Y0:" + std::string(initField);

std::string S(int seq, std::string_view field = initField) {
    return frame('S', seq, field);
}
std::string F(int seq, std::string_view name) {
    return frame('F', seq, name);
}
std::string D(int seq, std::string_view data) {
    return frame('D', seq, data);
}
// The data of an end of file is normally empty; "D" asks the receiver to discard the file.
std::string Z(int seq, std::string_view data = "") {
    return frame('Z', seq, data);
}
std::string B(int seq) {
    return frame('B', seq, "");
}
std::string E(int seq, std::string_view text) {
    return frame('E', seq, text);
}

// `count` letters, "abc...zab...".
std::string letters(std::size_t count, char first = 'a') {
    std::string s;
    for (std::size_t i = 0; i < count; ++i) s += static_cast<char>(first + i % 26);
    return s;
}

// D packets numbered from `seq` carrying `text` (letters: nothing to
// encode) 80 characters at a time.
std::vector<std::string> dataPackets(int seq, std::string_view text) {
    std::vector<std::string> packets;
    // 200 letters from number 2 give packets of 80, 80 and 40 characters numbered 2, 3 and 4, so
    // the packet after them must carry 5. Numbers wrap from 63 to 0.
    for (std::size_t at = 0; at < text.size(); at += 80)
        packets.push_back(D(seq++ % 64, text.substr(at, 80)));
    return packets;
}

std::vector<std::string> join(std::initializer_list<std::vector<std::string>> parts) {
    std::vector<std::string> all;
    for (const auto& p : parts) all.insert(all.end(), p.begin(), p.end());
    return all;
}

// The sender's packets in order, each sent when the machine has answered
// the one before; `key` is pressed as packet number `keyAt` goes out.
void scriptWithKey(Station& s, std::vector<std::string> packets, std::size_t keyAt,
                   std::uint8_t key) {
    // The lambda is copied into the peer callback, so the position lives behind a shared pointer.
    // With a plain captured counter the copy would not see the first delivery and would send
    // packet 0 twice.
    auto next = std::make_shared<std::size_t>(0);
    auto deliver = [packets, next, keyAt, key](Station& st) {
        if (*next >= packets.size()) return;
        // The key goes in ahead of its packet, so the machine finds both waiting. `keyAt` counts
        // entries of the list from 0, not packet numbers, and a key of 0 presses nothing.
        if (*next == keyAt && key != 0) st.press(key);
        st.reply(packets[(*next)++]);
    };
    // The first packet is on the line before the machine runs, because nothing has been sent yet
    // that could trigger the callback. The rest follow, one for each frame.
    deliver(s);
    s.peer = [deliver](Station& st, const SentFrame&) { deliver(st); };
}

struct ReceiveFixture : Station {
    using Station::Station;
    // As RECEIVE does: the progress screen, then the machine.
    bool receive(std::vector<std::string> packets, std::size_t keyAt = 0, std::uint8_t key = 0) {
        // The script must be set up before the machine starts, since `receiveFiles` does not
        // return until the transfer is over. The screen is shown for the tests that read its rows.
        scriptWithKey(*this, std::move(packets), keyAt, key);
        if (!settings.remote && settings.destination != settings::destinationScreen)
            engine.showScreen();
        return receiver.receiveFiles();
    }
    // Received files land in the directory "a" under the test's own temporary directory.
    [[nodiscard]] std::string content(std::string_view name) const {
        return dir.read("a/" + std::string(name));
    }
};

// ---- Whole transfers and the answers to each packet ----

TEST(ReceiveMachine, AnswersEveryPacketAndStoresTheFiles) {
    struct Case {
        std::string_view name;
        std::vector<std::string> packets;
        std::vector<std::string> answers;
        // Listed in the order of the directory listing, by name, not in the order received:
        // "b.txt" comes before "empty", which arrived first.
        std::vector<std::string> files;  // name=content
        std::string_view retries;
    };
    // With 0 expected, the number before it is 63, so a second D(63) is a repeat, to be answered
    // with Y63 and not written again. The damaged line has the length "%", 37 - 32 = 5, which
    // fits, but the check "?" where "/" is right; the one with length "~" claims 94 characters and
    // ends after 5. In the prefix case #M and #J are carriage return and line feed, ~%x is x
    // repeated 37 - 32 = 5 times, and ## is a plain #.
    const Case cases[] = {
        {"one file",
         {S(0), F(1, "hello.txt"), D(2, "Hello"), Z(3), B(4)},
         {ourInit, "Y1", "Y2", "Y3", "Y4"},
         {"hello.txt=Hello"},
         "0"},
        {"a Send-Init numbered 5: answered as 5, the header expected as 6",
         {S(5), F(6, "a"), D(7, "x"), Z(8), B(9)},
         {"Y5:" + std::string(initField), "Y6", "Y7", "Y8", "Y9"},
         {"a=x"},
         "0"},
        {"an empty file and a second file",
         {S(0), F(1, "empty"), Z(2), F(3, "b.txt"), D(4, "bb"), Z(5), B(6)},
         {ourInit, "Y1", "Y2", "Y3", "Y4", "Y5", "Y6"},
         {"b.txt=bb", "empty="},
         "0"},
        {"a repeated data packet is answered again and written once",
         {S(0), F(1, "a"), D(2, "ab"), D(2, "ab"), D(3, "cd"), Z(4), B(5)},
         {ourInit, "Y1", "Y2", "Y2", "Y3", "Y4", "Y5"},
         {"a=abcd"},
         "1"},
        {"a data packet two ahead: counted, NAK for the expected one",
         {S(0), F(1, "a"), D(3, "xx"), D(2, "ab"), Z(3), B(4)},
         {ourInit, "Y1", "N2", "Y2", "Y3", "Y4"},
         {"a=ab"},
         "1"},
        {"a header with the wrong number: NAK, not counted",
         {S(0), F(2, "a"), F(1, "a"), D(2, "ab"), Z(3), B(4)},
         {ourInit, "N1", "Y1", "Y2", "Y3", "Y4"},
         {"a=ab"},
         "0"},
        {"a repeated header and a repeated end of file are answered again",
         {S(0), F(1, "a"), F(1, "a"), D(2, "ab"), Z(3), Z(3), B(4)},
         {ourInit, "Y1", "Y1", "Y2", "Y3", "Y3", "Y4"},
         {"a=ab"},
         "2"},
        {"a break with the wrong number: NAK, not counted",
         {S(0), F(1, "a"), Z(2), B(4), B(3)},
         {ourInit, "Y1", "Y2", "N3", "Y3"},
         {"a="},
         "0"},
        {"a duplicate Send-Init after its answer was lost is answered again",
         {S(0), S(0), F(1, "a"), Z(2), B(3)},
         {ourInit, ourInit, "Y1", "Y2", "Y3"},
         {"a="},
         "1"},
        {"numbers wrap: a repeated 63 while 0 is expected",
         {S(61), F(62, "w"), D(63, "ab"), D(63, "ab"), D(0, "cd"), Z(1), B(2)},
         {"Y61:" + std::string(initField), "Y62", "Y63", "Y63", "Y0", "Y1", "Y2"},
         {"w=abcd"},
         "1"},
        {"a wrong check, a truncated packet, a wrong length and noise are NAKed",
         {S(0), F(1, "a"), "\x01%\"Dab?\r", "\x01%\"D", "\x01~\"Dab?\r",
          "noise\x7f\xff" + D(2, "ab"), Z(3), B(4)},
         {ourInit, "Y1", "N2", "N2", "N2", "Y2", "Y3", "Y4"},
         {"a=ab"},
         "3"},
        {"prefixes decoded into the file",
         {S(0), F(1, "a"), D(2, "#M#J~%x##"), Z(3), B(4)},
         {ourInit, "Y1", "Y2", "Y3", "Y4"},
         {"a=\r\nxxxxx#"},
         "0"},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        ReceiveFixture s;
        // The packets are copied into the script, so the table can stay const.
        EXPECT_TRUE(s.receive(c.packets));
        EXPECT_EQ(s.summaries(), c.answers);
        std::vector<std::string> files;
        for (const std::string& name : s.files()) files.push_back(name + "=" + s.content(name));
        EXPECT_EQ(files, c.files);
        EXPECT_EQ(s.field(stateRow), "Completed");
        EXPECT_EQ(s.row(stateRow).substr(0, 22), "           Receiving: ");
        EXPECT_EQ(s.field(retriesRow), c.retries);
        EXPECT_EQ(s.host.bells(), 2);
        EXPECT_EQ(s.starts, 1);
        EXPECT_EQ(s.freshStarts, 0);  // a Send-Init that came before the start is kept
        EXPECT_EQ(s.stops, 1);
    }
}

// With the CRC agreed, every packet after the Send-Init's answer goes under
// the CRC: a lost answer (the Send-Init comes again) or a damaged line whose
// type reads S must not bring the one-character check back, where one
// damaged packet in 64 would pass.
TEST(ReceiveMachine, TheAgreedCheckTypeHoldsForTheWholeTransfer) {
    // The eighth character, "3", asks for the three-character CRC. The tests expect the same field
    // back in our answer.
    constexpr std::string_view field3 = "~- @-#Y3~";
    // Builds packets under the CRC. The Send-Init is not built with it: that packet and its answer
    // go under the one-character check, as the agreement is not yet made.
    const auto crc = [](char type, int seq, std::string_view data = "") {
        return frame(type, seq, data, 3);
    };
    // An S line that fails its one-character check.
    const auto damagedS = [](int seq) {
        // The check is the last character before the carriage return, so it sits at size - 2.
        // Flipping its lowest bit leaves the type S and the length intact, and only the check is
        // wrong.
        std::string line = frame('S', seq, "ab");
        line[line.size() - 2] ^= 1;
        return line;
    };
    struct Case {
        std::string_view name;
        std::vector<std::string> packets;
        std::vector<std::string> answers;
        // One entry for each answer, in step with `answers`: 1 for the Send-Init's answer and its
        // repeats, 3 for everything later, NAKs included.
        std::vector<int> checks;  // of each answer
    };
    const std::string answer3 = "Y0:" + std::string(field3);
    const Case cases[] = {
        {"type 3 after the Send-Init",
         {S(0, field3), crc('F', 1, "a"), crc('D', 2, "hi"), crc('Z', 3), crc('B', 4)},
         {answer3, "Y1", "Y2", "Y3", "Y4"},
         {1, 3, 3, 3, 3}},
        {"the answer lost: the Send-Init again gets the same answer, the CRC stays",
         {S(0, field3), S(0, field3), crc('F', 1, "a"), crc('D', 2, "hi"), crc('Z', 3),
          crc('B', 4)},
         {answer3, answer3, "Y1", "Y2", "Y3", "Y4"},
         {1, 1, 3, 3, 3, 3}},
        {"damaged lines typed S, before the header and among the data, are NAKed under the CRC",
         {S(0, field3), damagedS(1), crc('F', 1, "a"), damagedS(2), crc('D', 2, "hi"),
          crc('Z', 3), crc('B', 4)},
         {answer3, "N1", "Y1", "N2", "Y2", "Y3", "Y4"},
         {1, 3, 3, 3, 3, 3, 3}},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        ReceiveFixture s;
        // Both the user's setting and the value in use start at 3, so a fall back to 1 during the
        // transfer would show in the last check below.
        s.settings.transfer.blockCheckSetting = s.settings.transfer.blockCheckInUse = 3;
        s.ourCheck = 3;
        EXPECT_TRUE(s.receive(c.packets));
        EXPECT_EQ(s.summaries(), c.answers);
        std::vector<int> checks;
        for (const SentFrame& f : s.frames) checks.push_back(f.check);
        EXPECT_EQ(checks, c.checks);
        EXPECT_EQ(s.content("a"), "hi");
        // Still 3 after the end, even where the Send-Init came twice.
        EXPECT_EQ(s.settings.transfer.blockCheckInUse, 3);
    }
}

// ---- Retry limits ----

TEST(ReceiveMachine, NoSenderGivesSixteenNaksAndAnErrorPacket) {
    ReceiveFixture s;
    EXPECT_TRUE(s.receive({}));
    ASSERT_EQ(s.frames.size(), 17u);
    // Mark, length "#" (35 - 32 = 3: number, type and check), number 0, type N, check "3" and a
    // carriage return. The sum 35 + 32 + 78 = 145 gives (145 + 2) mod 64 = 19, and 19 + 32 is "3".
    for (std::size_t i = 0; i < 16; ++i) EXPECT_EQ(s.frames[i].raw, "\x01# N3\r");
    EXPECT_EQ(s.frames[16].raw, frame('E', 0, "?Unable to receive initiate"));
    EXPECT_EQ(s.field(errorRow), "?Unable to receive initiate");
    EXPECT_EQ(s.field(stateRow), "Failed");
    EXPECT_EQ(s.field(retriesRow), "16");
}

// Waiting for a Send-Init allows 16 tries and the later stages 5. A limit is reached by silence,
// where the repeated answer is a NAK, or by the same packet coming again, where it is the old
// acknowledgment sent once more. Both ways end with an error packet that carries the number
// expected next and the message shown on the screen.
TEST(ReceiveMachine, EachRetryLimitEndsWithItsMessage) {
    struct Case {
        std::string_view name;
        std::vector<std::string> packets;
        std::string repeated;  // our answer while the limit runs out
        std::size_t times;
        std::string error;
        // Empty unless a case says otherwise: a file still open when the limit runs out must be
        // gone.
        std::vector<std::string> files = {};  // left on the disk
    };
    // The lists of 20 and 10 repeats are longer than the limits, so the limit ends the run and not
    // silence. The count includes the first, regular answer: of ten D(2), five get Y2 and the next
    // gets E3, as 3 is expected by then. In the case without a timeout the second character of the
    // field is a space, 32 - 32 = 0 seconds, and the NAKs must still come.
    const Case cases[] = {
        {"no file header", {S(0)}, "N1", 5, "E1:?Unable to receive file name"},
        {"no file header after a Send-Init asking for no timeout", {S(0, "~  @-#Y1~")}, "N1", 5,
         "E1:?Unable to receive file name"},
        {"no data", {S(0), F(1, "a")}, "N2", 5, "E2:?Unable to receive data"},
        {"the Send-Init again and again", std::vector<std::string>(20, S(0)), ourInit, 16,
         "E1:?Unable to receive initiate"},
        {"the same data again and again",
         join({{S(0), F(1, "a")}, std::vector<std::string>(10, D(2, "x"))}), "Y2", 5,
         "E3:?Unable to receive data"},
        {"the same header again and again", join({{S(0)}, std::vector<std::string>(10, F(1, "a"))}),
         "Y1", 5, "E2:?Unable to receive file name"},
        {"the same end of file again and again",
         join({{S(0), F(1, "a")}, std::vector<std::string>(10, Z(2))}),
         "Y2",
         5,
         "E3:?Unable to receive end of file",
         {"a"}},  // complete: kept
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        ReceiveFixture s;
        EXPECT_TRUE(s.receive(c.packets));
        const auto sent = s.summaries();
        EXPECT_EQ(std::count(sent.begin(), sent.end(), c.repeated), c.times);
        EXPECT_EQ(sent.back(), c.error);
        // Skips the type, number and colon, such as "E1:", to leave the text on the screen.
        EXPECT_EQ(s.field(errorRow), c.error.substr(3));
        EXPECT_EQ(s.field(stateRow), "Failed");
        EXPECT_EQ(s.files(), c.files);  // an incomplete file is discarded
    }
}

// ---- Errors, unexpected packets, incomplete files ----

TEST(ReceiveMachine, AnIncompleteFileIsDiscardedOrKeptAsIncompleteSays) {
    // 200 letters are one full record of 128 bytes and 72 more. That tells a file closed in the
    // regular way, which keeps all 200, from one broken off, which keeps only the first 128.
    const std::string first = letters(200);
    struct Case {
        std::string_view name;
        std::vector<std::string> tail;  // after S, F and the data of `first`
        std::string_view status;
        std::string_view error;
        std::string kept;  // what KEEP leaves
    };
    // The data take the numbers 2 to 4, so each tail starts at 5. Only the end of file with "D" is
    // a regular end: the state reads Completed even though the file may be deleted. The other
    // three read Failed, and an unexpected packet leaves the error row at None.
    const Case cases[] = {
        {"the sender asks for a discard", {Z(5, "D"), B(6)}, "Completed", "None", first},
        {"an E packet ends the transfer",
         {E(5, "No ## room")},
         "Failed",
         "No # room",
         first.substr(0, 128)},
        {"an unexpected packet ends it", {S(5)}, "Failed", "None", first.substr(0, 128)},
        {"the sender falls silent", {}, "Failed", "?Unable to receive data", first.substr(0, 128)},
    };
    for (const Case& c : cases) {
        // Each ending runs under both settings; only what stays on the disk may differ between
        // them.
        for (const bool discard : {true, false}) {
            SCOPED_TRACE(std::string(c.name) + (discard ? ", DISCARD" : ", KEEP"));
            ReceiveFixture s;
            s.settings.discardIncomplete = discard;
            EXPECT_TRUE(s.receive(join({{S(0), F(1, "part.dat")}, dataPackets(2, first), c.tail})));
            EXPECT_EQ(s.field(stateRow), c.status);
            EXPECT_EQ(s.field(errorRow), c.error);
            if (discard) {
                EXPECT_TRUE(s.files().empty());
            } else {
                ASSERT_EQ(s.files(), (std::vector<std::string>{"part.dat"}));
                EXPECT_EQ(s.content("part.dat"), c.kept);
            }
        }
    }
}

// Before the Send-Init the text is shown with both # signs, while the E packet in the middle of a
// transfer, tested above, is decoded to one.
TEST(ReceiveMachine, AnErrorPacketBeforeTheSendInitIsShownAsItCame) {
    ReceiveFixture s;
    EXPECT_TRUE(s.receive({E(0, "a ## b")}));
    EXPECT_TRUE(s.frames.empty());
    EXPECT_EQ(s.field(errorRow), "a ## b");
    EXPECT_EQ(s.field(stateRow), "Failed");
}

// Unlike a damaged line, a sound packet of the wrong type gets no NAK while the machine waits for
// the Send-Init: it fails at once and sends nothing.
TEST(ReceiveMachine, AnUnexpectedFirstPacketAbortsWithoutAWord) {
    for (const std::string& packet : {D(0, "x"), F(0, "a"), frame('Y', 0, ""), frame('N', 0, "")}) {
        SCOPED_TRACE(packet);
        ReceiveFixture s;
        EXPECT_TRUE(s.receive({packet}));
        EXPECT_TRUE(s.frames.empty());
        EXPECT_EQ(s.field(stateRow), "Failed");
        EXPECT_EQ(s.field(errorRow), "None");
    }
}

// ---- Keys ----

TEST(ReceiveMachine, InterruptKeysWhileDataArrive) {
    // Two files; the key is pressed while the second data packet of the
    // first file (packet 3) is on its way. The sender answers an "X" or "Z"
    // in an acknowledgment as a sender does: the end of file with "D".
    struct Case {
        std::string_view name;
        std::uint8_t key;
        // Decides whether an interrupted file is deleted or kept, with the same answers on the
        // line.
        bool discard;
        std::vector<std::string> packets;
        std::vector<std::string> answers;
        std::vector<std::string> files;
        std::string_view status, warning;
    };
    // Entries 0 to 2 of each list, so the D(3) that follows is entry 3, where the key is pressed.
    const std::vector<std::string> start = {S(0), F(1, "a.txt"), D(2, "aa")};
    const std::vector<std::string> second = {F(5, "b.txt"), D(6, "bb"), Z(7), B(8)};
    const std::vector<std::string> answered = {ourInit, "Y1", "Y2"};
    // Ctrl-X marks one acknowledgment, Y3:X, and the batch goes on; Ctrl-Z marks each data
    // acknowledgment until the file ends, as Y3:Z and Y4:Z show. After Ctrl-C under KEEP "a.txt"
    // is empty, because its two bytes never filled a record of 128. Return sends N3, which makes
    // the script deliver the second D(3); only one of the two is answered and written, hence
    // "aaxx". The warning row ends blank after Ctrl-X but still reads None after Return.
    const Case cases[] = {
        {"Ctrl-X, DISCARD: nothing more written, the file deleted, the next received",
         testing::ctrlX,
         true,
         join({start, {D(3, "xx"), Z(4, "D")}, second}),
         join({answered, {"Y3:X", "Y4", "Y5", "Y6", "Y7", "Y8"}}),
         {"b.txt=bb"},
         "Completed",
         ""},
        {"Ctrl-X, KEEP: written on and kept, the next received",
         testing::ctrlX,
         false,
         join({start, {D(3, "xx"), Z(4, "D")}, second}),
         join({answered, {"Y3:X", "Y4", "Y5", "Y6", "Y7", "Y8"}}),
         {"a.txt=aaxx", "b.txt=bb"},
         "Completed",
         ""},
        {"Ctrl-Z, DISCARD: the batch ends",
         testing::ctrlZ,
         true,
         join({start, {D(3, "xx"), D(4, "yy"), Z(5, "D"), B(6)}}),
         join({answered, {"Y3:Z", "Y4:Z", "Y5", "Y6"}}),
         {},
         "Interrupted",
         "File group interrupt"},
        {"Ctrl-Z, KEEP",
         testing::ctrlZ,
         false,
         join({start, {D(3, "xx"), Z(4, "D"), B(5)}}),
         join({answered, {"Y3:Z", "Y4", "Y5"}}),
         {"a.txt=aaxx"},
         "Interrupted",
         "File group interrupt"},
        {"Ctrl-E: the sender is told, then one NAK",
         testing::ctrlE,
         true,
         join({start, {D(3, "xx")}}),
         join({answered, {"E2:User intervention", "N3"}}),
         {},
         "Failed",
         "None"},
        {"Ctrl-C: one NAK, nothing else",
         testing::ctrlC,
         false,
         join({start, {D(3, "xx")}}),
         join({answered, {"N3"}}),
         {"a.txt="},
         "Failed",
         "None"},
        {"Return: a NAK at once, then on",
         testing::returnKey,
         true,
         join({start, {D(3, "xx"), D(3, "xx"), Z(4)}, second}),
         join({answered, {"N3", "Y3", "Y4", "Y5", "Y6", "Y7", "Y8"}}),
         {"a.txt=aaxx", "b.txt=bb"},
         "Completed",
         "None"},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        ReceiveFixture s;
        s.settings.timer = 0;  // only a key ends a wait for a packet that never comes
        s.settings.discardIncomplete = c.discard;
        EXPECT_TRUE(s.receive(c.packets, 3, c.key));
        EXPECT_EQ(s.summaries(), c.answers);
        std::vector<std::string> files;
        for (const std::string& name : s.files()) files.push_back(name + "=" + s.content(name));
        EXPECT_EQ(files, c.files);
        EXPECT_EQ(s.field(stateRow), c.status);
        EXPECT_EQ(s.field(warningRow), c.warning);
    }
}

// ---- Destinations ----

TEST(ReceiveMachine, ThePrinterGetsEachFileWithAControlZAndAFormFeed) {
    ReceiveFixture s;
    s.settings.destination = settings::destinationPrinter;
    EXPECT_TRUE(
        s.receive({S(0), F(1, "a"), D(2, "one"), Z(3), F(4, "b"), D(5, "two"), Z(6), B(7)}));
    // Each file is followed by a Control-Z and then a form feed, so two files give two such pairs,
    // and nothing reaches the disk.
    EXPECT_EQ(s.printed, "one\x1a\x0ctwo\x1a\x0c");
    EXPECT_TRUE(s.files().empty());
    EXPECT_EQ(s.field(stateRow), "Completed");
}

// ---- Hostile names ----

TEST(ReceiveMachine, NamesFromTheLineStayInsideTheDrive) {
    struct Case {
        std::string_view name;
        std::string header;  // the F packet's data as sent
        std::string stored;
    };
    // A leading dot gets an x before it and a later dot becomes x, so ".." turns into "x.x" and
    // "../x" into "x.xxx". Slashes, control characters and bytes from 128 up become x as well.
    // Without a dot only eight characters remain: "xetcxpasswd" is cut to "xetcxpas". In the last
    // case the repeat counts are 94, 94 and 20, together 208 letters from nine characters, and the
    // stored name is just "x".
    const Case cases[] = {
        {"a parent directory", "../x", "x.xxx"},
        {"an absolute path", "/etc/passwd", "xetcxpas"},
        {"two dots", "..", "x.x"},
        {"control characters", "a#Ab#?", "axbx"},
        {"bytes of 128 and more", "\xe9t\xe9.t\xffx", "xtx.txx"},
        {"a long name", letters(90), "abcdefgh"},
        {"200 bytes decode to nothing", "~~a~~a~4a", "x"},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        ReceiveFixture s;
        EXPECT_TRUE(s.receive({S(0), F(1, c.header), D(2, "data"), Z(3), B(4)}));
        EXPECT_EQ(s.files(), (std::vector<std::string>{c.stored}));
        // Walks the whole temporary directory, not just "a", so a file that climbed one level up
        // would show as a third entry.
        std::vector<std::string> everything;
        for (const auto& e : std::filesystem::recursive_directory_iterator(s.dir.path()))
            everything.push_back(std::filesystem::relative(e.path(), s.dir.path()).string());
        EXPECT_EQ(everything.size(), 2u);  // "a" and the file in it
        EXPECT_EQ(s.content(c.stored), "data");
    }
}

// ---- A full disk ----

using testing_support::inChild;

// A file size limit stands in for the full disk. Each setting gets its own child, because the
// limit holds for a whole process and a lowered hard limit cannot be raised again without
// privileges.
TEST(ReceiveMachine, AFullDiskTellsTheUserAndTheSender) {
    const std::string content = letters(2000);
    for (const bool discard : {true, false}) {
        SCOPED_TRACE(discard ? "DISCARD" : "KEEP");
        ReceiveFixture s;
        s.settings.discardIncomplete = discard;
        // The signal's default action ends the process; ignored, it lets the write fail with an
        // error the machine can handle. The screen, console and settings are read inside the child
        // and come back as one string, with "|" between the parts.
        const std::string report = inChild([&] {
            ::signal(SIGXFSZ, SIG_IGN);
            // Seven records take 7 * 128 = 896 bytes; an eighth would reach 1024, beyond 1000.
            const rlimit limit{1000, 1000};  // seven records fit, the eighth does not
            if (::setrlimit(RLIMIT_FSIZE, &limit) != 0) return std::string("no limit");
            // 2000 letters make 25 packets, numbered 2 to 26, so the end of file is 27. The break
            // numbered 28 is not answered, as the transfer has already failed.
            const bool result =
                s.receive(join({{S(0), F(1, "big.dat")}, dataPackets(2, content), {Z(27), B(28)}}));
            std::string answers;
            for (const std::string& a : s.summaries()) answers += a + " ";
            // From the last line break on, to catch only the message printed after the transfer
            // screen was left.
            return std::string(result ? "ok" : "failed") + "|" + answers + "|" +
                   s.host.consoleText().substr(s.host.consoleText().rfind("\r\n")) + "|" +
                   (s.settings.receiveToScreen ? "to screen" : "to disk") + "|" +
                   (s.engine.screenUp() ? "screen up" : "screen left") + "|" +
                   s.row(platform::bottomRow);
        });
        // The file's records are written together when it ends: the disk is
        // found full at the end of file (number 27).
        std::string expected = "ok|" + ourInit + " Y1 ";
        // All 25 data packets are acknowledged, because no write has failed yet while they arrive.
        for (int n = 2; n <= 26; ++n) expected += "Y" + std::to_string(n) + " ";
        // The transfer screen is left as after any transfer, the key legend
        // gone.
        expected += "E27:?Unable to receive data |\r\n?Disk full|to disk|screen left|";
        EXPECT_EQ(report, expected);
        // The files are on the disk the two processes share, so they can be checked here: gone
        // under DISCARD, present under KEEP.
        EXPECT_EQ(s.files().empty(), discard);
        if (!discard) {
            // KEEP leaves the seven whole records that fitted, 896 letters, without a part of the
            // eighth.
            EXPECT_EQ(s.content("big.dat"), content.substr(0, 7 * 128));
        }
    }
}

}  // namespace
}  // namespace protocol
