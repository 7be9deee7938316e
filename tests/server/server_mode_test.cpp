// Server mode against a scripted client: the answer to every kind of
// request, byte for byte where it is fixed; files received and sent, and
// nothing reached outside drive A; a client that vanishes, a flood of E
// packets, Ctrl-C and a line that hangs up.
#include "server/server_mode.h"

#include <gtest/gtest.h>

#include <filesystem>
#include <memory>

#include "server/server_fixture.h"

namespace server {
namespace {

using testing::frame;
using testing::initField;
using testing::script;
using testing::SentFrame;
using testing::ServerStation;
using testing::Station;
using protocol::testing::summary;

const std::string finish = frame('G', 0, "F");

std::string E(int seq, std::string_view text) {
    return "E" + std::to_string(seq) + ":" + std::string(text);
}

// Files put where the server must never reach: beside drive A's directory.
void plantOutside(const Station& s) {
    s.dir.write("x", "outside");
    s.dir.write("etc/passwd", "root");
}

TEST(ServerMode, AnswersEachRequestWithTheNumberItCameWith) {
    struct Case {
        std::string_view name;
        std::vector<std::string> packets;  // each sent once the server has answered the one before
        std::vector<std::string> answers;
    };
    const std::string unknownGeneric(unknownGenericText);
    const std::string unknownServer(unknownServerText);
    const std::string notFound = "Tolvex-MS: File not found";
    const Case cases[] = {
        {"logout ends server mode", {frame('G', 3, "L")}, {"Y3"}},
        {"finish ends server mode", {frame('G', 9, "F")}, {"Y9"}},
        {"another generic command is refused",
         {frame('G', 0, "D"), finish},
         {E(0, unknownGeneric), "Y0"}},
        {"a generic command without data is refused",
         {frame('G', 2, ""), finish},
         {E(2, unknownGeneric), "Y0"}},
        {"a generic command naming a drive that does not exist",
         {frame('G', 0, "C#Q:\\"), finish},
         {E(0, unknownGeneric), "Y0"}},
        {"a host command is refused, never run",
         {frame('C', 4, "touch ran"), finish},
         {E(4, unknownServer), "Y0"}},
        {"an unknown packet type is refused",
         {frame('Q', 1, "x"), finish},
         {E(1, unknownServer), "Y0"}},
        {"an acknowledgment is no request",
         {frame('Y', 0, ""), finish},
         {E(0, unknownServer), "Y0"}},
        {"an I packet gets our parameters and nothing follows",
         {frame('I', 5, initField), finish},
         {"Y5:~- @-#Y1~", "Y0"}},
        {"an R packet for a missing file",
         {frame('R', 6, "none.txt"), finish},
         {E(6, notFound), "Y0"}},
        {"an R packet naming drive Q:",
         {frame('R', 7, "Q:a.txt"), finish},
         {"E7:Tolvex-MS: Illegal file name", "Y0"}},
        {"an R packet with a relative path",
         {frame('R', 0, "../x"), finish},
         {E(0, notFound), "Y0"}},
        {"an R packet with a DOS path out of the drive",
         {frame('R', 0, "a:\\..\\..\\etc\\passwd"), finish},
         {E(0, notFound), "Y0"}},
        {"an R packet with a host path",
         {frame('R', 0, "/etc/passwd"), finish},
         {E(0, notFound), "Y0"}},
        {"an empty R packet", {frame('R', 0, ""), finish}, {E(0, notFound), "Y0"}},
        {"a line that is no packet gets a NAK numbered 0",
         {"\x01"
          "garbage\r",
          frame('G', 0, "F", 1)},
         {"N0", "Y0"}},
        {"a packet with a wrong check gets a NAK numbered 0",
         {"\x01$%GF?\r", finish},
         {"N0", "Y0"}},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        ServerStation s;
        s.dir.write("a/a.txt", "in drive A");
        plantOutside(s);
        script(s, c.packets);
        EXPECT_TRUE(s.serve());
        EXPECT_EQ(s.summaries(), c.answers);
        EXPECT_FALSE(s.dir.exists("a/ran"));
        EXPECT_EQ(s.files(), (std::vector<std::string>{"a.txt"}));
        EXPECT_EQ(s.dir.read("x"), "outside");
        EXPECT_EQ(s.dir.read("etc/passwd"), "root");
    }
}

TEST(ServerMode, AFloodOfErrorPacketsIsNotAnswered) {
    ServerStation s;
    std::string flood;
    for (int i = 0; i < 500; ++i) flood += frame('E', i % 64, "Tolvex-MS: go away");
    script(s, {flood + finish});
    EXPECT_TRUE(s.serve());
    EXPECT_EQ(s.summaries(), (std::vector<std::string>{"Y0"}));
}

// A client that acknowledges every packet the server sends (parameters for
// the Send-Init), and after the break acknowledged ends server mode.
void clientReceives(Station& s, const SentFrame& f) {
    if (f.type == 'E') return;
    s.reply(frame('Y', f.seq, f.type == 'S' ? initField : ""));
    if (f.type == 'B') s.reply(finish, 20);
}

TEST(ServerMode, AnRPacketSendsOneFileUnderItsOwnName) {
    struct Case {
        std::string_view name, request;
        std::string header;  // the F packet sent
    };
    const Case cases[] = {
        {"a file", "a.txt", "F1:A.TXT"},
        {"a file on drive A", "A:B.TXT", "F1:B.TXT"},
        {"leading separators are skipped", " ,;b.txt", "F1:B.TXT"},
        {"a wildcard sends only the first match, under its own name", "*.txt", "F1:A.TXT"},
        {"a question mark", "?.TXT", "F1:A.TXT"},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        ServerStation s;
        s.dir.write("a/a.txt", "first");
        s.dir.write("a/b.txt", "second");
        s.reply(frame('R', 0, c.request));
        s.peer = clientReceives;
        EXPECT_TRUE(s.serve());
        std::vector<std::string> headers;
        for (const SentFrame& f : s.frames)
            if (f.type == 'F') headers.push_back(protocol::testing::summary(f));
        EXPECT_EQ(headers, std::vector<std::string>{c.header});
        EXPECT_EQ(s.summaries().front(), "S0:~- @-#Y1~");
        EXPECT_EQ(s.summaries().back(), "Y0");  // the finish after the transfer
    }
}

// The name in an R packet comes encoded as the client encodes any data:
// runs, "#" and "~" are prefixed, and the server reads them back.
TEST(ServerMode, AnRPacketsNameIsDecoded) {
    struct Case {
        std::string_view name, request;
        std::string header;
    };
    const Case cases[] = {
        {"a run of three", "x~#1.txt", "F1:X~#1.TXT"},
        {"a control prefix", "a##b.txt", "F1:A##B.TXT"},
        {"a repeat prefix", "a#~b.txt", "F1:A#~B.TXT"},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        ServerStation s;
        for (const char* name : {"x111.txt", "a#b.txt", "a~b.txt"})
            s.dir.write(std::string("a/") + name, "content");
        script(s, {frame('I', 0, initField), frame('R', 0, c.request)});
        s.peer = [next = s.peer](Station& st, const SentFrame& f) {
            if (f.type == 'Y') return next(st, f);  // the answer to the I packet
            clientReceives(st, f);
            if (f.type == 'E') st.reply(finish);
        };
        EXPECT_TRUE(s.serve());
        std::vector<std::string> headers;
        for (const SentFrame& f : s.frames)
            if (f.type == 'F') headers.push_back(protocol::testing::summary(f));
        EXPECT_EQ(headers, std::vector<std::string>{c.header});
    }
}

// The Send-Init that answers an R packet announces the block check the
// user chose; with a client that agrees, every packet of the file after it
// carries that check.
TEST(ServerMode, AnRPacketSendsWithTheBlockCheckSet) {
    ServerStation s;
    auto& t = s.settings.transfer;
    t.blockCheckSetting = t.blockCheckInUse = 3;
    s.ourCheck = 3;
    std::string content;
    for (int i = 0; i < 40; ++i) content += "0123456789";  // no runs: several D packets
    static const std::string clientInit = "~- @-#Y3~";
    s.dir.write("a/a.txt", content);
    script(s, {frame('I', 0, clientInit), frame('R', 0, "a.txt")});
    // The client takes the check the Send-Init announces, as a client would.
    auto agreed = std::make_shared<std::uint8_t>(1);
    s.peer = [next = s.peer, agreed](Station& st, const SentFrame& f) {
        if (f.type == 'Y') return next(st, f);
        if (f.type == 'S') {
            *agreed = f.data.size() > 7 && f.data[7] == '3' ? 3 : 1;
            std::string field = clientInit;
            field[7] = static_cast<char>('0' + *agreed);
            return st.reply(frame('Y', f.seq, field, 1));
        }
        st.reply(frame('Y', f.seq, "", *agreed));
        if (f.type == 'B') st.reply(finish, 20);
    };
    EXPECT_TRUE(s.serve());
    ASSERT_GE(s.frames.size(), 5u);
    EXPECT_EQ(summary(s.frames[0]), "Y0:" + clientInit);
    EXPECT_EQ(summary(s.frames[1]), "S0:" + clientInit);
    std::string types;
    for (const SentFrame& f : s.frames) {
        const bool parameters = f.type == 'S' || (f.type == 'Y' && f.data == clientInit);
        EXPECT_EQ(f.check, parameters || f.type == 'Y' ? 1 : 3) << summary(f);
        types += f.type;
    }
    const std::size_t data = types.size() - 6;
    EXPECT_GE(data, 3u);
    EXPECT_EQ(types, "YSF" + std::string(data, 'D') + "ZBY");
}

// The client awaits the answer to its R packet under the one-character
// check, whatever was agreed: a refusal goes with that check too.
TEST(ServerMode, AnRPacketForAMissingFileIsRefusedWithTheOneCharacterCheck) {
    ServerStation s;
    auto& t = s.settings.transfer;
    t.blockCheckSetting = t.blockCheckInUse = 3;
    script(s, {frame('I', 0, "~- @-#Y3~"), frame('R', 0, "none.txt"), finish});
    EXPECT_TRUE(s.serve());
    EXPECT_EQ(s.summaries(), (std::vector<std::string>{"Y0:~- @-#Y3~",
                                                       E(0, "Tolvex-MS: File not found"), "Y0"}));
    for (const SentFrame& f : s.frames) EXPECT_EQ(f.check, 1) << summary(f);
}

// With the timer on the server's wait always ends: a client asking for no
// timeout leaves the server's own, and a timeout a client announces lasts
// for that client's command only.
TEST(ServerMode, AClientsTimeoutLastsForItsCommandOnly) {
    ServerStation s;
    s.settings.timer = 1;
    // TIME 0, then, after the server's wait has ended in a NAK, TIME 30 and TIME 3.
    const std::vector<std::string> clients = {frame('I', 0, "~  @-#Y1~"), frame('I', 0, "~> @-#Y1~"),
                                              frame('I', 0, "~# @-#Y1~"), finish};
    auto next = std::make_shared<std::size_t>(1);
    auto timeouts = std::make_shared<std::vector<int>>();
    s.reply(clients[0]);
    s.peer = [&clients, next, timeouts](Station& st, const SentFrame& f) {
        timeouts->push_back(st.settings.transfer.sendTimeout);
        if (f.type == 'Y' && *next == 1) return;  // silent after the first client
        if (*next < clients.size()) st.reply(clients[(*next)++]);
    };
    EXPECT_TRUE(s.serve());
    EXPECT_EQ(s.summaries(), (std::vector<std::string>{"Y0:~- @-#Y1~", "N0", "Y0:~- @-#Y1~",
                                                       "Y0:~- @-#Y1~", "Y0"}));
    EXPECT_EQ(*timeouts, (std::vector<int>{8, 8, 30, 3, 8}));
    EXPECT_EQ(s.settings.transfer.sendTimeout, 8);
}

TEST(ServerMode, AnSPacketReceivesTheClientsFilesIntoDriveA) {
    struct Case {
        std::string_view name, field, header;
        std::string answer;  // to the Send-Init
        std::vector<std::string> files;
    };
    const Case cases[] = {
        {"a file", initField, "hello.txt", "Y0:~- @-#Y1~", {"hello.txt"}},
        {"a Send-Init of five fields: the rest at their start-up values",
         "~- @-",
         "hello.txt",
         "Y0:~- @-#Y1 ",
         {"hello.txt"}},
        {"a header with a relative path", initField, "../x", "Y0:~- @-#Y1~", {"x.xxx"}},
        {"a header with a host path", initField, "/etc/passwd", "Y0:~- @-#Y1~", {"xetcxpas"}},
        {"a header with a DOS path", initField, "a:\\..\\x", "Y0:~- @-#Y1~", {"axx.xxx"}},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        ServerStation s;
        plantOutside(s);
        script(s, {frame('S', 0, c.field), frame('F', 1, c.header), frame('D', 2, "Hello"),
                   frame('Z', 3, ""), frame('B', 4, ""), finish});
        EXPECT_TRUE(s.serve());
        EXPECT_EQ(s.summaries(),
                  (std::vector<std::string>{c.answer, "Y1", "Y2", "Y3", "Y4", "Y0"}));
        EXPECT_EQ(s.files(), c.files);
        for (const std::string& name : s.files()) EXPECT_EQ(s.dir.read("a/" + name), "Hello");
        EXPECT_EQ(s.dir.read("x"), "outside");
        EXPECT_EQ(s.dir.read("etc/passwd"), "root");
    }
}

TEST(ServerMode, ALinkOutOfTheDriveIsNeitherReadNorWrittenThrough) {
    ServerStation s;
    plantOutside(s);
    std::filesystem::create_symlink(s.dir.at("x"), s.dir.at("a/link.txt"));
    script(s, {frame('R', 0, "link.txt"), frame('S', 0, initField), frame('F', 1, "link.txt"),
               frame('D', 2, "overwritten"), frame('Z', 3, ""), frame('B', 4, ""), finish});
    EXPECT_TRUE(s.serve());
    // The upload is refused at its header; the rest of it is no request.
    const std::string unknown(unknownServerText);
    EXPECT_EQ(s.summaries(),
              (std::vector<std::string>{E(0, "Tolvex-MS: File not found"), "Y0:~- @-#Y1~",
                                        E(1, "?Unable to create file"), E(2, unknown),
                                        E(3, unknown), E(4, unknown), "Y0"}));
    EXPECT_EQ(s.dir.read("x"), "outside");
}

TEST(ServerMode, AClientThatVanishesMidTransferLeavesTheServerServing) {
    ServerStation s;
    s.dir.write("a/old.txt", "kept");
    script(s, {frame('S', 0, initField), frame('F', 1, "part.txt"), frame('D', 2, "half")});
    // After the data the client is silent; once the server gives up, a
    // client comes back and asks for a file.
    const auto vanished = s.peer;
    s.peer = [vanished](Station& st, const SentFrame& f) {
        if (f.type == 'E' && f.data == "?Unable to receive data") {
            st.reply(frame('R', 0, "old.txt"));
            st.peer = clientReceives;
            return;
        }
        vanished(st, f);
    };
    EXPECT_TRUE(s.serve());
    const std::vector<std::string> answers = s.summaries();
    ASSERT_GE(answers.size(), 9u);
    const std::vector<std::string> first(answers.begin(), answers.begin() + 9);
    EXPECT_EQ(first, (std::vector<std::string>{"Y0:~- @-#Y1~", "Y1", "Y2", "N3", "N3", "N3", "N3",
                                               "N3", "E3:?Unable to receive data"}));
    EXPECT_NE(std::find(answers.begin(), answers.end(), "F1:OLD.TXT"), answers.end());
    EXPECT_EQ(answers.back(), "Y0");
    EXPECT_EQ(s.files(), std::vector<std::string>{"old.txt"});  // the incomplete file is discarded
}

TEST(ServerMode, ServerModeEndsOnCtrlCOrAHungUpLineAndPutsRemoteBack) {
    struct Case {
        std::string_view name;
        bool hungUp;
        bool ctrlCDuringATransfer;
    };
    const Case cases[] = {
        {"Ctrl-C while waiting", false, false},
        {"Ctrl-C during a transfer it serves", false, true},
        {"the line hangs up", true, false},
    };
    for (const Case& c : cases) {
        for (const std::uint8_t remoteBefore : {0, 1}) {
            SCOPED_TRACE(std::string(c.name) + (remoteBefore ? ", remote on" : ", remote off"));
            ServerStation s;
            s.settings.remote = remoteBefore;
            s.lineGoes = c.hungUp;
            if (c.ctrlCDuringATransfer) {
                script(s, {frame('S', 0, initField), frame('F', 1, "a.txt")});
                const auto client = s.peer;
                s.peer = [client](Station& st, const SentFrame& f) {
                    if (f.type == 'Y' && f.seq == 1) st.press(protocol::testing::ctrlC);
                    client(st, f);
                };
            } else if (!c.hungUp) {
                s.press(protocol::testing::ctrlC);
            }
            EXPECT_TRUE(s.serve());
            EXPECT_EQ(s.settings.remote, remoteBefore);
            EXPECT_FALSE(s.portStarted);
            // Nothing is sent after the wait that ended server mode.
            if (!c.ctrlCDuringATransfer) {
                EXPECT_TRUE(s.frames.empty());
            }
        }
    }
}

TEST(ServerMode, TheCommandIsConfirmedFirstAndClearsTheScreen) {
    {
        SCOPED_TRACE("more on the line");
        ServerStation s;
        EXPECT_FALSE(s.run("server now\r"));
        EXPECT_EQ(s.starts, 0);
        EXPECT_TRUE(s.frames.empty());
    }
    {
        SCOPED_TRACE("confirmed");
        ServerStation s;
        s.platform.displayString("old text");
        script(s, {finish});
        EXPECT_TRUE(s.serve());
        EXPECT_EQ(s.row(0), "");
        EXPECT_NE(s.console().find("Entering server mode\r\n"), std::string::npos);
        EXPECT_EQ(s.row(1),
                  "Entering server mode");  // where the cursor was, after the command line
    }
}

}  // namespace
}  // namespace server
