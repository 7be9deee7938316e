// The send machine against a scripted receiver: the packets it sends, byte
// for byte where they are fixed, its answers to NAKs, stale acknowledgments,
// errors and the interrupt keys, and what the progress screen says at the end.
#include "protocol/send_machine.h"

#include <gtest/gtest.h>

#include <map>

#include "protocol/machine_fixture.h"
#include "support/letters.h"

namespace protocol {
namespace {

using testing::acknowledgeAll;
using testing::bytes;
using testing::frame;
using testing::SentFrame;
using testing::spec;
using testing::Station;

// The Send-Init with the start-up parameters, as the packet layer's worked example gives it.
const std::string defaultSendInit = "\x01,\x20S~- @-#Y1~\"\r";

// Screen rows for field() and row(); they have to match the layout the progress screen draws.
constexpr int stateRow = 4, percentRow = 3, retriesRow = 7, errorRow = 8, warningRow = 9;
constexpr int fileNameRow = 1;

// A receiver that answers as acknowledgeAll does, except for the frames
// (counted from 0) in `answers`: those get the given characters instead,
// and when a key is given it is pressed before the answer is on its way.
struct Override {
    // An empty answer leaves the sender waiting, so something else, such as a key, has to end the
    // wait.
    std::string answer;
    // 0 means that no key is pressed.
    std::uint8_t key = 0;
};
// Builds a peer that departs from plain acknowledgment at chosen frames. Resent packets count as
// frames too, so an override strikes once: with a NAK at index 2, the repeated packet is frame 3
// and gets the normal answer. The map is captured by value because the peer outlives the argument.
Station::Peer receiverWith(std::map<std::size_t, Override> overrides) {
    return [overrides](Station& s, const SentFrame& f) {
        // The current frame is already in s.frames when the peer is called, hence the - 1.
        const auto it = overrides.find(s.frames.size() - 1);
        if (it == overrides.end()) return acknowledgeAll(s, f);
        if (it->second.key != 0) s.press(it->second.key);
        s.reply(it->second.answer);
    };
}

struct SendFixture : Station {
    // name11 is the name in 8+3 form, padded with blanks and without a dot, as in "HI      TXT".
    // The result says whether files were found, not how the transfer went: the tests below expect
    // true even where the screen ends on "Failed". An empty alternate means the file goes out
    // under its own name.
    bool send(std::string_view name11, bool wildcard = false, std::string_view alternate = "") {
        return sender.sendFiles(spec(name11), wildcard, bytes(alternate));
    }
};

// ---- What goes out for the files ----

TEST(SendMachine, EachFileGoesOutAsHeaderDataAndEndOfFile) {
    struct Case {
        std::string_view name;
        std::vector<std::pair<std::string, std::string>> files;  // host name, content
        std::string_view specification;
        bool wildcard;
        std::string_view alternate;
        // Each entry is type and number, then a colon and the data if there is any: "Z2" has none,
        // "D2:hello" has five characters.
        std::vector<std::string> packets;
        std::string_view shownName;
    };
    // Numbers run on through the whole group and do not restart with a file: three packets per
    // file give F1, F4 and F7, and the single break gets 10. An empty file skips its D packet, so
    // Z moves up to 2.
    const Case cases[] = {
        {"an empty file: no data packet",
         {{"EMPTY.TXT", ""}},
         "EMPTY   TXT",
         false,
         "",
         {"S0:~- @-#Y1~", "F1:EMPTY.TXT", "Z2", "B3"},
         "EMPTY.TXT"},
        {"one short file",
         {{"HI.TXT", "hello"}},
         "HI      TXT",
         false,
         "",
         {"S0:~- @-#Y1~", "F1:HI.TXT", "D2:hello", "Z3", "B4"},
         "HI.TXT"},
        {"a name without extension keeps its dot",
         {{"README", "x"}},
         "README     ",
         false,
         "",
         {"S0:~- @-#Y1~", "F1:README.", "D2:x", "Z3", "B4"},
         "README."},
        {"an alternate name goes out in upper case",
         {{"HI.TXT", "hello"}},
         "HI      TXT",
         false,
         "other.name",
         {"S0:~- @-#Y1~", "F1:OTHER.NAME", "D2:hello", "Z3", "B4"},
         "HI.TXT  as  OTHER.NAME"},
        {"a wildcard group of three, one break",
         {{"A.TXT", "a"}, {"B.TXT", "b"}, {"C.TXT", "c"}, {"D.DAT", "d"}},
         "????????TXT",
         true,
         "",
         {"S0:~- @-#Y1~", "F1:A.TXT", "D2:a", "Z3", "F4:B.TXT", "D5:b", "Z6", "F7:C.TXT", "D8:c",
          "Z9", "B10"},
         "C.TXT"},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        SendFixture s;
        for (const auto& [name, content] : c.files) s.dir.write("a/" + name, content);
        s.peer = acknowledgeAll;
        EXPECT_TRUE(s.send(c.specification, c.wildcard, c.alternate));
        EXPECT_EQ(s.summaries(), c.packets);
        // The raw bytes, traced: ',' is 44 - 32 = 12 characters to follow, namely number, type,
        // nine fields and check. The characters from ',' to the last '~' add up to 770; its low
        // six bits are 2, bits 6 and 7 add nothing, and 2 + 32 is '"'.
        EXPECT_EQ(s.frames.front().raw, defaultSendInit);
        EXPECT_EQ(s.field(fileNameRow), c.shownName);
        // The empty file has to reach 100% as well, although it has no bytes to count.
        EXPECT_EQ(s.row(percentRow).substr(0, 26), " Percent transferred: 100%");
        EXPECT_EQ(s.field(stateRow), "Completed");
        EXPECT_EQ(s.row(stateRow).substr(0, 21), "             Sending:");
        EXPECT_EQ(s.field(retriesRow), "0");
        // Two for the whole send, not for each file: the group of three expects the same number.
        EXPECT_EQ(s.host.bells(), 2);
        EXPECT_EQ(s.row(24), "");  // blanked, in normal video
        EXPECT_EQ(s.platform.screen().cursor(), (platform::Position{24, 0}));
        // The port is started once and kept through the group, and stopped once at the end.
        EXPECT_EQ(s.starts, 1);
        EXPECT_EQ(s.freshStarts, 1);  // nothing from before can answer our Send-Init
        EXPECT_EQ(s.stops, 1);
        EXPECT_EQ(s.engine.layer.transferState, TransferState::complete);
    }
}

// The search comes before the port is touched, so a miss leaves nothing to stop and only the
// console message to check.
TEST(SendMachine, NoMatchingFileSendsNothingAndFails) {
    SendFixture s;
    s.peer = acknowledgeAll;
    EXPECT_FALSE(s.send("NONE    TXT"));
    EXPECT_TRUE(s.sent.empty());
    EXPECT_EQ(s.starts, 0);
    EXPECT_EQ(s.host.consoleText(), "\r\n?Unable to find file");
}

// The same miss takes another path when a partner is waiting: an E packet goes out in place of the
// console message, and the state becomes abort.
TEST(SendMachine, NoMatchingFileForAServerRequestTellsTheClient) {
    SendFixture s;
    // This state is what marks the send as the answer to a partner's request; the test before
    // leaves it alone and gets the console message.
    s.engine.layer.transferState = TransferState::receiveInit;
    EXPECT_FALSE(s.send("NONE    TXT"));
    EXPECT_EQ(s.summaries(), (std::vector<std::string>{"E0:Tolvex-MS: File not found"}));
    EXPECT_EQ(s.engine.layer.transferState, TransferState::abort);
    EXPECT_EQ(s.host.consoleText(), "");
}

TEST(SendMachine, BellOffRingsNothingAndRemoteDrawsNothing) {
    SendFixture s;
    s.dir.write("a/HI.TXT", "hello");
    s.settings.bell = 0;
    s.settings.remote = 1;
    s.peer = acknowledgeAll;
    EXPECT_TRUE(s.send("HI      TXT"));
    // Still S, F, D, Z and B: silence on the screen must not change what goes over the line.
    EXPECT_EQ(s.summaries().size(), 5u);
    EXPECT_EQ(s.host.bells(), 0);
    EXPECT_EQ(s.host.consoleText(), "");
}

// ---- Answers other than the plain acknowledgment ----

TEST(SendMachine, AnswersDecideWhatIsSentNext) {
    // Frames of HI.TXT: 0 S, 1 F, 2 D, 3 Z, 4 B, as long as all is well.
    struct Case {
        std::string_view name;
        std::map<std::size_t, Override> overrides;
        std::vector<std::string> packets;
        std::string_view status;
        std::string_view retries;
        std::string_view error;
    };
    const std::string init = "S0:~- @-#Y1~";
    // Retries count NAKs and failed reads, but not a stale or misnumbered acknowledgment, although
    // that repeats the packet too. In the wrong-check case the characters '#', ' ' and 'Y' add up
    // to 156, which calls for the check '>'; '?' is one off. Its number 0 would otherwise make it
    // a stale acknowledgment of the Send-Init, so the count of 1 shows that the check is judged
    // first.
    const Case cases[] = {
        {"a NAK for the next packet acknowledges this one",
         {{2, {frame('N', 3, "")}}},
         {init, "F1:HI.TXT", "D2:hello", "Z3", "B4"},
         "Completed",
         "1",
         "None"},
        {"a NAK for this packet sends it again, counted",
         {{2, {frame('N', 2, "")}}},
         {init, "F1:HI.TXT", "D2:hello", "D2:hello", "Z3", "B4"},
         "Completed",
         "1",
         "None"},
        {"an acknowledgment of the packet before sends it again, not counted",
         {{2, {frame('Y', 1, "")}}},
         {init, "F1:HI.TXT", "D2:hello", "D2:hello", "Z3", "B4"},
         "Completed",
         "0",
         "None"},
        {"a wrong check is a failed read: counted, sent again",
         {{1, {"\x01# Y?\r"}}},
         {init, "F1:HI.TXT", "F1:HI.TXT", "D2:hello", "Z3", "B4"},
         "Completed",
         "1",
         "None"},
        {"a truncated answer times out: counted, sent again",
         {{3, {"\x01# "}}},
         {init, "F1:HI.TXT", "D2:hello", "Z3", "Z3", "B4"},
         "Completed",
         "1",
         "None"},
        {"garbage without a mark times out",
         {{4, {"\x7f\x80garbage\r\r"}}},
         {init, "F1:HI.TXT", "D2:hello", "Z3", "B4", "B4"},
         "Completed",
         "1",
         "None"},
        {"a NAK to the Send-Init is counted and it goes again",
         {{0, {frame('N', 0, "")}}},
         {init, init, "F1:HI.TXT", "D2:hello", "Z3", "B4"},
         "Completed",
         "1",
         "None"},
        {"a Send-Init acknowledged with another number goes again",
         {{0, {frame('Y', 5, "~- @-#Y1~")}}},
         {init, init, "F1:HI.TXT", "D2:hello", "Z3", "B4"},
         "Completed",
         "0",
         "None"},
        {"an E packet ends the transfer, its text decoded",
         {{2, {frame('E', 2, "Disk ## full")}}},
         {init, "F1:HI.TXT", "D2:hello"},
         "Failed",
         "0",
         "Disk # full"},
        {"an E packet answering the Send-Init",
         {{0, {frame('E', 0, "No ## way")}}},
         {init},
         "Failed",
         "0",
         "No # way"},
        {"an unexpected type ends it without a word",
         {{1, {frame('Q', 1, "")}}},
         {init, "F1:HI.TXT"},
         "Failed",
         "0",
         "None"},
        {"an acknowledgment carrying X ends the file with a discard",
         {{2, {frame('Y', 2, "X")}}},
         {init, "F1:HI.TXT", "D2:hello", "Z3:D", "B4"},
         "Interrupted",
         "0",
         "None"},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        SendFixture s;
        s.dir.write("a/HI.TXT", "hello");
        s.peer = receiverWith(c.overrides);
        // True in the "Failed" cases too, because the file was found.
        EXPECT_TRUE(s.send("HI      TXT"));
        EXPECT_EQ(s.summaries(), c.packets);
        EXPECT_EQ(s.field(stateRow), c.status);
        EXPECT_EQ(s.field(retriesRow), c.retries);
        EXPECT_EQ(s.field(errorRow), c.error);
        // However the transfer ends, the port has to be stopped exactly once.
        EXPECT_EQ(s.stops, 1);
    }
}

// With the CRC agreed, an answer damaged into a line typed S is a failed
// read like any other: the packet goes again under the CRC.
TEST(SendMachine, TheAgreedCheckTypeHoldsThroughADamagedAnswer) {
    SendFixture s;
    // Both members are needed: the one in use is announced in our Send-Init, and the setting is
    // what the partner's CHKT is compared with. With only one of them at 3 the two sides would
    // settle on type 1.
    s.settings.transfer.blockCheckSetting = s.settings.transfer.blockCheckInUse = 3;
    s.ourCheck = 3;
    s.dir.write("a/HI.TXT", "hello");
    std::string damaged = frame('S', 2, "ab");
    // The frame ends with its check character and a carriage return, so size - 2 is the check.
    // Flipping its lowest bit is sure to make it wrong.
    damaged[damaged.size() - 2] ^= 1;
    s.peer = [&damaged](Station& st, const SentFrame& f) {
        // The answer to the Send-Init still has the one-character check, since type 3 takes effect
        // only after this exchange.
        if (f.type == 'S') return st.reply(frame('Y', f.seq, "~- @-#Y3~"));
        // The third frame is the first sending of D2. Its repeat is the fourth, so it falls
        // through to the proper answer below.
        if (st.frames.size() == 3) return st.reply(damaged);
        st.reply(frame('Y', f.seq, "", 3));
    };
    EXPECT_TRUE(s.send("HI      TXT"));
    EXPECT_EQ(s.summaries(), (std::vector<std::string>{"S0:~- @-#Y3~", "F1:HI.TXT", "D2:hello",
                                                       "D2:hello", "Z3", "B4"}));
    std::vector<int> checks;
    for (const SentFrame& f : s.frames) checks.push_back(f.check);
    // Only the Send-Init goes out with type 1. A line typed S must not put the check back to 1, or
    // the repeated D2 would show it here.
    EXPECT_EQ(checks, (std::vector<int>{1, 3, 3, 3, 3, 3}));
    EXPECT_EQ(s.field(stateRow), "Completed");
}

// Stopping the answers at a chosen frame drives each state in turn to its limit. The limit is 16
// sendings for the Send-Init and 5 for the others, the first one included, and the E packet that
// follows carries the number of the packet that failed.
TEST(SendMachine, TheRetryLimitsSendAnErrorPacket) {
    struct Case {
        std::string_view name;
        std::size_t silentFrom;  // the peer stops answering at this frame
        std::string resent;
        int sends;
        std::string error;
    };
    const Case cases[] = {
        {"Send-Init", 0, "S0:~- @-#Y1~", 16, "E0:Unable to send init packet"},
        {"file header", 1, "F1:HI.TXT", 5, "E1:Unable to send file header"},
        {"data", 2, "D2:hello", 5, "E2:Unable to send data"},
        {"end of file", 3, "Z3", 5, "E3:Unable to send end-of-file packet"},
        {"break", 4, "B4", 5, "E4:Unable to send break packet"},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        SendFixture s;
        s.dir.write("a/HI.TXT", "hello");
        s.peer = [&c](Station& st, const SentFrame& f) {
            if (st.frames.size() - 1 < c.silentFrom) acknowledgeAll(st, f);
        };
        EXPECT_TRUE(s.send("HI      TXT"));
        const auto sent = s.summaries();
        // The answered frames, the sendings of the silent one and the E packet. For data that is 2
        // + 5 + 1 = 8.
        ASSERT_EQ(sent.size(), c.silentFrom + c.sends + 1);
        EXPECT_EQ(std::count(sent.begin(), sent.end(), c.resent), c.sends);
        EXPECT_EQ(sent.back(), c.error);
        // The screen shows one message for all five states; only the E packet tells which one
        // failed.
        EXPECT_EQ(s.field(errorRow), "?Unable to receive an acknowledgment from the host");
        EXPECT_EQ(s.field(stateRow), "Failed");
        // Each sending ends in a timeout that is counted, the last one too, so retries equal
        // sendings rather than sendings less one.
        EXPECT_EQ(s.field(retriesRow), std::to_string(c.sends));
    }
}

TEST(SendMachine, ARefusedCharacterAbortsExceptInTheDataState) {
    {
        SCOPED_TRACE("Send-Init");
        SendFixture s;
        s.dir.write("a/HI.TXT", "hello");
        s.peer = acknowledgeAll;
        // Falls inside the Send-Init, so no complete frame comes about and the list stays empty.
        s.refuseAt = 3;
        s.refuseCount = 1;
        EXPECT_TRUE(s.send("HI      TXT"));
        EXPECT_TRUE(s.frames.empty());
        EXPECT_EQ(s.field(stateRow), "Failed");
    }
    {
        SCOPED_TRACE("data: counted and sent again");
        SendFixture s;
        s.dir.write("a/HI.TXT", "hello");
        s.peer = acknowledgeAll;
        // Skips the whole Send-Init and file header, so that the refusal lands a few characters
        // into the D packet.
        s.refuseAt = defaultSendInit.size() + frame('F', 1, "HI.TXT").size() + 3;
        s.refuseCount = 1;
        EXPECT_TRUE(s.send("HI      TXT"));
        // D2 appears once although it was started twice: the cut-off attempt never became a frame.
        // The retry count of 1 is its only trace.
        EXPECT_EQ(s.summaries(),
                  (std::vector<std::string>{"S0:~- @-#Y1~", "F1:HI.TXT", "D2:hello", "Z3", "B4"}));
        EXPECT_EQ(s.field(retriesRow), "1");
        EXPECT_EQ(s.field(stateRow), "Completed");
    }
}

// ---- Keys and interrupts ----

TEST(SendMachine, InterruptKeysEndTheFileTheBatchOrTheTransfer) {
    // Three files; the key is pressed while the first data packet of B.TXT
    // (frame 5) awaits its answer.
    struct Case {
        std::string_view name;
        std::uint8_t key;
        // Empty where the key alone has to end the wait.
        std::string reply;  // what the receiver answers to frame 5
        std::vector<std::string> packets;
        std::string_view status, warning;
    };
    // These are frames 0 to 5, the same for all cases since the key comes only at the last one. A
    // case adds just what follows.
    const std::vector<std::string> upToB = {"S0:~- @-#Y1~", "F1:A.TXT", "D2:a",
                                            "Z3",           "F4:B.TXT", "D5:b"};
    auto with = [&upToB](std::vector<std::string> rest) {
        std::vector<std::string> all = upToB;
        all.insert(all.end(), rest.begin(), rest.end());
        return all;
    };
    // The numbers go on from 5 in each case. The discard packet Z6:D leads to B7 when the group
    // ends, but to F7 when only the file does. Ctrl-E sends its E packet under the number of the
    // open packet, while Return repeats D5 itself without using up a number.
    const Case cases[] = {
        {"Ctrl-Z: this file discarded, then the break", testing::ctrlZ, frame('Y', 5, ""),
         with({"Z6:D", "B7"}), "Interrupted", "File group interrupt"},
        {"Ctrl-X: this file discarded, the next one sent in full", testing::ctrlX,
         frame('Y', 5, ""), with({"Z6:D", "F7:C.TXT", "D8:c", "Z9", "B10"}), "Completed", ""},
        {"the receiver's Z: the same as Ctrl-Z", 0, frame('Y', 5, "Z"), with({"Z6:D", "B7"}),
         "Interrupted", "None"},
        {"Ctrl-E: the partner is told", testing::ctrlE, frame('Y', 5, ""),
         with({"E5:User intervention"}), "Failed", "None"},
        {"Ctrl-C: nothing more is sent", testing::ctrlC, "", upToB, "Failed", "None"},
        {"Return: the packet goes again at once", testing::returnKey, "",
         with({"D5:b", "Z6", "F7:C.TXT", "D8:c", "Z9", "B10"}), "Completed", "None"},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        SendFixture s;
        // Adding 32 turns the capital into its small letter, so A.TXT holds "a" and the data shows
        // which file a packet came from.
        for (const char* name : {"A.TXT", "B.TXT", "C.TXT"})
            s.dir.write(std::string("a/") + name, std::string(1, static_cast<char>(name[0] + 32)));
        s.settings.timer = 0;  // only the key can end a wait that gets no answer
        s.peer = receiverWith({{5, {c.reply, c.key}}});
        EXPECT_TRUE(s.send("????????TXT", true));
        EXPECT_EQ(s.summaries(), c.packets);
        EXPECT_EQ(s.field(stateRow), c.status);
        EXPECT_EQ(s.field(warningRow), c.warning);
        // Compares two truth values, so it also demands that a failed or interrupted transfer does
        // not claim 100%.
        EXPECT_EQ(s.row(percentRow).starts_with(" Percent transferred: 100%"),
                  c.status == "Completed");
        EXPECT_EQ(s.stops, 1);
    }
}

// Numbers have six bits. The 70 data packets start at 2, reach 63 with the 62nd, go on with 0 and
// end at 7; the Z packet then has 8 and the break 9.
TEST(SendMachine, PacketNumbersWrapAfterSixtyThree) {
    SendFixture s;
    // 88 is the data length both sides reach with start-up values (94 - 4 - 2), so the text fills
    // exactly 70 packets. Another length or prefix would change that count.
    const std::string content = testing_support::letters(70 * 88);
    s.dir.write("a/BIG.TXT", content);
    s.peer = acknowledgeAll;
    EXPECT_TRUE(s.send("BIG     TXT"));
    std::vector<int> dataNumbers;
    std::string data;
    for (const SentFrame& f : s.frames) {
        if (f.type != 'D') continue;
        dataNumbers.push_back(f.seq);
        // Collected in sending order, so the comparison below would catch a block lost or repeated
        // at the wrap from 63 to 0.
        data += f.data;
    }
    ASSERT_EQ(dataNumbers.size(), 70u);
    for (std::size_t i = 0; i < dataNumbers.size(); ++i)
        EXPECT_EQ(dataNumbers[i], static_cast<int>((2 + i) % 64));
    EXPECT_EQ(data, content);  // letters only: nothing to encode
    EXPECT_EQ(s.frames.back().type, 'B');
    EXPECT_EQ(s.frames.back().seq, (2 + 70 + 1) % 64);
}

}  // namespace
}  // namespace protocol
