// The remote-server commands against a scripted server: the packets they
// send, byte for byte; what they make of every kind of answer, nonsense
// and silence included, after which the next command works as before; the
// password of REMOTE CWD, which shows nowhere and stays nowhere; GET's two
// prompts with their own restart points; BYE ending the program only when
// the server acknowledged.
#include "server/remote_commands.h"

#include <gtest/gtest.h>

#include <memory>

#include "platform/pc_services.h"
#include "server/password.h"
#include "server/server_fixture.h"

namespace server {
namespace {

using testing::frame;
using testing::initField;
using testing::SentFrame;
using testing::ServerStation;
using testing::Station;

constexpr int stateRow = 4, errorRow = 8;
const std::string ourInit = "I0:" + std::string(initField);

// A server that answers our I packet with its parameters (or with
// `initAnswer` when given) and every later packet with the next of
// `answers`; an empty answer, or none left, is silence.
Station::Peer serverAnswering(std::vector<std::string> answers, std::string initAnswer = {}) {
    auto queue = std::make_shared<std::deque<std::string>>(answers.begin(), answers.end());
    return [queue, initAnswer](Station& s, const SentFrame& f) {
        if (f.type == 'E') return;
        if (f.type == 'I') {
            s.reply(initAnswer.empty() ? frame('Y', f.seq, initField) : initAnswer);
            return;
        }
        if (queue->empty()) return;
        const std::string next = queue->front();
        queue->pop_front();
        if (!next.empty()) s.reply(next);
    };
}

// The frames of `type` the station sent.
std::vector<std::string> sentOfType(const Station& s, char type) {
    std::vector<std::string> found;
    for (const SentFrame& f : s.frames)
        if (f.type == type) found.push_back(protocol::testing::summary(f));
    return found;
}

bool contains(std::string_view text, std::string_view part) {
    return text.find(part) != std::string_view::npos;
}

// ---- REMOTE ----

TEST(RemoteCommand, SendsTheCommandDataOfEachSubcommand) {
    struct Case {
        std::string_view name;
        std::string keys;
        std::string sent;  // the command packet, its data as encoded
        bool asksPassword = false;
    };
    const Case cases[] = {
        {"directory without an argument", "remote directory\r", "G0:D"},
        {"directory with an argument: its length, then the encoder quotes the #",
         "remote directory *.C\r", "G0:D##*.C"},
        {"cwd with a password of three characters", "remote cwd /usr\rabc\r", "G0:C$/usr##abc",
         true},
        {"cwd with an empty password", "remote cwd /usr\r\r", "G0:C$/usr", true},
        {"cwd without a directory asks for no password", "remote cwd\r", "G0:C"},
        {"delete", "remote delete old.txt\r", "G0:E'old.txt"},
        {"help", "remote help\r", "G0:H"},
        {"space", "remote space\r", "G0:U"},
        {"type", "remote type a.txt\r", "G0:T%a.txt"},
        {"host without text: a C packet without data", "remote host\r", "C0"},
        {"host: the text as typed", "remote host ls -l *\r", "C0:ls -l *"},
        {"an abbreviated subcommand", "remote dir x\r", "G0:D!x"},
        {"an argument longer than a length character counts is cut at 94",
         "remote type " + std::string(100, 'a') + "\r", "G0:T#~~~a"},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        ServerStation s;
        s.peer = serverAnswering({frame('Y', 0, "")});
        EXPECT_TRUE(s.run(c.keys));
        EXPECT_EQ(s.summaries(), (std::vector<std::string>{ourInit, c.sent}));
        EXPECT_EQ(contains(s.console(), passwordPrompt), c.asksPassword);
        EXPECT_FALSE(s.portStarted);
    }
}

TEST(RemoteCommand, ShowsWhatTheServerAnswers) {
    struct Case {
        std::string_view name;
        std::vector<std::string> answers;  // to our command packet and after
        std::string shown;                 // the console after the command line
        std::vector<std::string> ours;     // what we sent after the I packet
    };
    const std::string unable = "\r\n?Unable to tell host to execute command";
    const std::string g = "G0:D";
    const Case cases[] = {
        {"a short text in the acknowledgment",
         {frame('Y', 0, "3 files#M#J")},
         "\r\n3 files\r\n",
         {g}},
        {"an acknowledgment without text", {frame('Y', 0, "")}, "", {g}},
        {"an error packet", {frame('E', 0, "No such directory")}, "\r\nNo such directory", {g}},
        {"a text that follows",
         {frame('X', 0, "Listing"), frame('D', 1, "a.txt#M#Jb.txt"), frame('Z', 2, ""),
          frame('B', 3, "")},
         "\r\n\r\nListing\r\na.txt\r\nb.txt",
         {g, "Y0", "Y1", "Y2", "Y3"}},
        {"a file transfer that follows",
         {frame('S', 0, initField), frame('F', 1, "DIR.LST"), frame('D', 2, "x y"),
          frame('Z', 3, ""), frame('B', 4, "")},
         "\r\n\r\nDIR.LST\r\nx y",
         {g, "Y0:~- @-#Y1~", "Y1", "Y2", "Y3", "Y4"}},
        {"a NAK: sent again", {frame('N', 0, ""), frame('Y', 0, "ok")}, "\r\nok", {g, g}},
        {"nonsense five times", std::vector<std::string>(5, frame('Q', 0, "?")), unable,
         std::vector<std::string>(5, g)},
        {"silence", {}, unable, std::vector<std::string>(5, g)},
        {"garbage lines", std::vector<std::string>(5, "\x01garbage\r"), unable,
         std::vector<std::string>(5, g)},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        ServerStation s;
        s.peer = serverAnswering(c.answers);
        EXPECT_TRUE(s.run("remote directory\r"));
        const std::string echoed = "\r\nP>remote directory\r";
        ASSERT_TRUE(s.console().starts_with(echoed));
        EXPECT_EQ(s.console().substr(echoed.size()), c.shown);
        std::vector<std::string> ours = s.summaries();
        ours.erase(ours.begin());  // the I packet
        EXPECT_EQ(ours, c.ours);
        EXPECT_EQ(s.settings.receiveToScreen, 0);

        // The next command works as if nothing had happened.
        s.host.clearConsoleText();
        s.frames.clear();
        s.peer = serverAnswering({frame('Y', 0, "fine")});
        EXPECT_TRUE(s.run("remote help\r"));
        EXPECT_EQ(s.summaries(), (std::vector<std::string>{ourInit, "G0:H"}));
        EXPECT_TRUE(s.console().ends_with("\r\nfine"));
        EXPECT_FALSE(s.portStarted);
    }
}

// An answer written on the bottom row stays there, with the cursor after
// it: a REMOTE command draws no transfer screen to leave.
TEST(RemoteCommand, TheAnswerStaysWhereItWasWritten) {
    ServerStation s;
    s.peer = serverAnswering({frame('E', 0, "No such directory")});
    platform::setCursor(s.platform, platform::bottomRow, 0);
    EXPECT_TRUE(s.run("remote directory\r"));
    EXPECT_EQ(s.row(platform::bottomRow), "No such directory");
    EXPECT_EQ(s.platform.screen().cursor(), (platform::Position{platform::bottomRow, 17}));
}

TEST(RemoteCommand, TheParameterExchangeBeforeTheCommand) {
    {
        SCOPED_TRACE("a server that does not know I packets is still sent the command");
        ServerStation s;
        const std::uint8_t room = s.settings.transfer.maxDataLength;
        s.peer = serverAnswering({frame('Y', 0, "")}, frame('E', 0, "Unknown server command"));
        EXPECT_TRUE(s.run("remote help\r"));
        EXPECT_EQ(s.summaries(), (std::vector<std::string>{ourInit, "G0:H"}));
        EXPECT_EQ(s.settings.transfer.maxDataLength, room);
    }
    {
        SCOPED_TRACE("no answer to sixteen I packets: no command");
        ServerStation s;
        EXPECT_TRUE(s.run("remote help\r"));
        EXPECT_EQ(s.summaries(), std::vector<std::string>(16, ourInit));
        EXPECT_TRUE(s.console().ends_with("\r\n?Unable to tell host to execute command"));
        EXPECT_FALSE(s.portStarted);
    }
    {
        SCOPED_TRACE("after a NAK the command goes again with a one-character check");
        ServerStation s;
        auto& t = s.settings.transfer;
        t.blockCheckSetting = t.blockCheckInUse = 3;
        s.peer =
            serverAnswering({frame('N', 0, ""), frame('Y', 0, "", 1)}, frame('Y', 0, "~- @-#Y3~"));
        EXPECT_TRUE(s.run("remote help\r"));
        const std::vector<std::string> commands = sentOfType(s, 'G');
        ASSERT_EQ(commands.size(), 2u);
        for (const SentFrame& f : s.frames) {
            if (f.type == 'G') {
                EXPECT_EQ(f.raw, frame('G', 0, "H", 1));
            }
        }
        EXPECT_EQ(t.blockCheckInUse, 3);  // the agreed type afterwards
    }
}

// ---- The password ----

TEST(RemoteCommand, ThePasswordShowsNowhereAndStaysNowhere) {
    ServerStation s;
    s.settings.debug = 1;
    // A line that echoes: our own packet comes back before the answer.
    s.peer = [](Station& st, const SentFrame& f) {
        if (f.type == 'I') st.reply(frame('Y', 0, initField));
        if (f.type == 'G') st.reply(f.raw + frame('Y', 0, ""));
    };
    EXPECT_TRUE(s.run("remote cwd /usr\rsecret\r"));
    const std::vector<std::string> commands = sentOfType(s, 'G');
    EXPECT_EQ(commands, std::vector<std::string>{"G0:C$/usr&secret"});

    EXPECT_FALSE(contains(s.console(), "secret"));
    EXPECT_FALSE(contains(s.console(), "ecre"));
    for (int r = 0; r < platform::screenRows; ++r) EXPECT_FALSE(contains(s.row(r), "ecre")) << r;
    // The frame in the debug display: the directory, then stars for the
    // password's length character, the password and the check.
    EXPECT_TRUE(contains(s.console(), "GC$/usr********")) << s.console();
    EXPECT_TRUE(contains(s.console(), "\n\r Password: "));

    const auto& data = s.engine.layer.packet.data;
    EXPECT_EQ(std::search(data.begin(), data.end(), commands[0].begin() + 10, commands[0].end()),
              data.end());
    const std::string_view secret = "secret";
    const auto& out = s.engine.encoder.output;
    EXPECT_EQ(std::search(out.begin(), out.end(), secret.begin(), secret.end()), out.end());
    EXPECT_FALSE(s.engine.layer.debugMaskFrom.has_value());
}

TEST(RemoteCommand, TheMaskStartsWhereAnEncodedRunReachesIntoThePassword) {
    // tochar(65) is "a": the directory's last "aa" and the length character
    // make one run, encoded as a repeat, whose count tells the length.
    ServerStation s;
    s.settings.debug = 1;
    s.peer = serverAnswering({frame('Y', 0, "")});
    const std::string password(65, 'p');
    EXPECT_TRUE(s.run("remote cwd /aa\r" + password + "\r"));
    EXPECT_EQ(sentOfType(s, 'G'), std::vector<std::string>{"G0:C##/~#a~ap"});
    EXPECT_TRUE(contains(s.console(), "GC##/******")) << s.console();
    EXPECT_FALSE(contains(s.console(), "~ap"));
}

TEST(ReadPassword, KeysEditTheHiddenText) {
    struct Case {
        std::string_view name, keys;
        std::optional<std::string> password;
        std::string shown;  // on the console
    };
    const std::string bel = "\a";
    const Case cases[] = {
        {"plain", "abc\r", "abc", ""},
        {"backspace and delete take back a character",
         "abx\bc\x7f"
         "d\r",
         "abd", ""},
        {"nothing to take back rings the bell", "\ba\r", "a", bel},
        {"Ctrl-U starts again", "wrong\x15right\r", "right", "\r Password: "},
        {"a control character is kept",
         "a\x03"
         "b\r",
         std::string("a\x03"
                     "b"),
         ""},
        {"the input ends", "abc", std::nullopt, ""},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        Station s;
        s.host.typeText(c.keys);
        std::array<std::uint8_t, 10> buffer{};
        const std::optional<std::size_t> n = readPassword(s.platform, buffer);
        ASSERT_EQ(n.has_value(), c.password.has_value());
        if (n) {
            EXPECT_EQ(std::string(buffer.begin(), buffer.begin() + static_cast<std::ptrdiff_t>(*n)),
                      *c.password);
        }
        EXPECT_EQ(std::count(buffer.begin() + static_cast<std::ptrdiff_t>(n.value_or(0)),
                             buffer.end(), 0),
                  static_cast<std::ptrdiff_t>(buffer.size() - n.value_or(0)));
        EXPECT_EQ(s.host.consoleText().substr(0, c.shown.size()), c.shown);
    }
}

TEST(ReadPassword, ExtendedKeysAndAFullBuffer) {
    Station s;
    s.host.typeText("abc");
    s.host.typeKey({0, 75, 0});  // Left arrow: takes back
    s.host.typeKey({0, 72, 0});  // Up arrow: ignored
    s.host.typeKey({0, 83, 0});  // Del: takes back
    s.host.typeText("xyz\r");
    std::array<std::uint8_t, 3> buffer{};
    EXPECT_EQ(readPassword(s.platform, buffer), std::optional<std::size_t>(3));
    EXPECT_EQ(std::string(buffer.begin(), buffer.end()), "axy");
    EXPECT_EQ(s.host.consoleText(), "\a");  // "z" found the buffer full
}

// ---- GET ----

// A server that answers the I packet, then the R packet with a Send-Init
// and the packets of one file.
Station::Peer serverSending(std::string_view name, std::string_view data) {
    return serverAnswering({frame('S', 0, initField), frame('F', 1, name), frame('D', 2, data),
                            frame('Z', 3, ""), frame('B', 4, "")});
}

TEST(GetCommand, AsksForAFileAndReceivesIt) {
    struct Case {
        std::string_view name, keys;
        std::string request;               // the R packet
        std::vector<std::string> files;    // on drive A
        std::vector<std::string> prompts;  // shown, in order
    };
    const std::string source(remoteSourcePrompt), local(localDestinationPrompt);
    const Case cases[] = {
        {"the remote name on the command line", "get a.txt\r", "R0:a.txt", {"a.txt"}, {}},
        {"a remote name with a path is the server's business",
         "get ../dir/a.txt\r",
         "R0:../dir/a.txt",
         {"a.txt"},
         {}},
        {"the two prompts, the first until a name is typed",
         "get\r\rb.txt\rlocal.txt\r",
         "R0:b.txt",
         {"local.txt"},
         {source, source, local}},
        {"help at each prompt comes back to that prompt",
         "get\r?b.txt\r?local.txt\r",
         "R0:b.txt",
         {"local.txt"},
         {source, std::string(remoteSourceHelp) + "\r\n" + source, local,
          std::string(localDestinationHelp) + "\r\n" + local}},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        ServerStation s;
        s.peer = serverSending("A.TXT", "hi");
        EXPECT_TRUE(s.run(c.keys));
        EXPECT_EQ(s.summaries(), (std::vector<std::string>{ourInit, c.request, "Y0:~- @-#Y1~", "Y1",
                                                           "Y2", "Y3", "Y4"}));
        EXPECT_EQ(s.files(), c.files);
        for (const std::string& f : s.files()) EXPECT_EQ(s.dir.read("a/" + f), "hi");
        EXPECT_EQ(s.field(stateRow), "Completed");
        std::size_t at = 0;
        for (const std::string& p : c.prompts) {
            at = s.console().find(p, at);
            ASSERT_NE(at, std::string::npos) << p;
            at += p.size();
        }
        EXPECT_FALSE(s.portStarted);
    }
}

TEST(GetCommand, FailedRequestsEndAtThePrompt) {
    struct Case {
        std::string_view name;
        std::vector<std::string> answers;  // to the R packet and after
        bool answerInit;
        std::string error;     // on the error line
        std::size_t requests;  // R packets sent
    };
    const Case cases[] = {
        {"the server has no such file",
         {frame('E', 0, "Tolvex-MS: File not found")},
         true,
         "Tolvex-MS: File not found",
         1},
        {"no answer to six R packets", {}, true, std::string(receiveInitFailedText), 6},
        {"no answer to the I packets", {}, false, std::string(receiveInitFailedText), 0},
        {"nonsense instead of a Send-Init", {frame('Q', 0, "?")}, true, "None", 1},
        {"a file header instead of a Send-Init", {frame('F', 0, "A.TXT")}, true, "None", 1},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        ServerStation s;
        if (c.answerInit) s.peer = serverAnswering(c.answers);
        EXPECT_TRUE(s.run("get a.txt\r"));
        EXPECT_EQ(s.field(errorRow), c.error);
        EXPECT_EQ(sentOfType(s, 'R').size(), c.requests);
        if (c.requests != 0 && !c.answers.empty()) {
            EXPECT_EQ(s.field(stateRow), "Failed");
        }
        EXPECT_TRUE(s.files().empty());
        EXPECT_FALSE(s.portStarted);
        EXPECT_FALSE(s.receiver.initAlreadyReceived);
        // As after a transfer: the key legend is gone and the prompt comes on the bottom row.
        EXPECT_EQ(s.row(platform::bottomRow), "");
        EXPECT_EQ(s.platform.screen().cursor(), (platform::Position{platform::bottomRow, 0}));

        s.frames.clear();
        s.peer = serverSending("B.TXT", "ok");
        EXPECT_TRUE(s.run("get b.txt\r"));
        EXPECT_EQ(s.files(), std::vector<std::string>{"b.txt"});
    }
}

// A server that answers our I packet with its parameters, each R packet
// with the next of `toRequests` (an empty one is silence), and each
// acknowledgment with the next packet of one file; a NAK it leaves
// unanswered, as a server awaiting a command does.
Station::Peer serverAnsweringRequests(std::vector<std::string> toRequests) {
    auto requests = std::make_shared<std::deque<std::string>>(toRequests.begin(), toRequests.end());
    auto file = std::make_shared<std::deque<std::string>>(std::deque<std::string>{
        frame('F', 1, "A.TXT"), frame('D', 2, "hi"), frame('Z', 3, ""), frame('B', 4, "")});
    return [requests, file](Station& s, const SentFrame& f) {
        std::deque<std::string>* queue = f.type == 'R' ? requests.get() : nullptr;
        if (f.type == 'I') {
            s.reply(frame('Y', f.seq, initField));
            return;
        }
        if (f.type == 'Y') queue = file.get();
        if (queue == nullptr || queue->empty()) return;
        const std::string next = queue->front();
        queue->pop_front();
        if (!next.empty()) s.reply(next);
    };
}

// With our extensions on, a NAK or a late answer to the I packet where the
// Send-Init is awaited means the server did not take the R: it goes again.
// With them off, such a packet ends the GET as before.
TEST(GetCommand, ARequestNotTakenIsSentAgainWithExtensions) {
    struct Case {
        std::string_view name;
        std::string first;  // the answer to the first R
        bool extensions;
        std::size_t requests;
        std::string outcome;
    };
    const std::string nak = frame('N', 0, ""), lateInit = frame('Y', 0, initField);
    const Case cases[] = {
        {"a NAK, extensions on", nak, true, 2, "Completed"},
        {"a late answer to the I packet, extensions on", lateInit, true, 2, "Completed"},
        {"silence, extensions on", "", true, 2, "Completed"},
        {"a NAK, extensions off", nak, false, 1, "Failed"},
        {"silence, extensions off", "", false, 2, "Completed"},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        ServerStation s;
        s.settings.transfer.extensions = c.extensions ? 1 : 0;
        s.peer = serverAnsweringRequests({c.first, frame('S', 0, initField)});
        EXPECT_TRUE(s.run("get a.txt\r"));
        EXPECT_EQ(sentOfType(s, 'R').size(), c.requests);
        EXPECT_EQ(s.field(stateRow), c.outcome);
        const bool arrived = c.outcome == "Completed";
        EXPECT_EQ(s.files(), arrived ? std::vector<std::string>{"a.txt"} : std::vector<std::string>{});
        if (arrived) {
            EXPECT_EQ(s.dir.read("a/a.txt"), "hi");
        }
        EXPECT_FALSE(s.portStarted);
    }
}

// A server still sending the break of the transfer before (our
// acknowledgment lost) answers each I packet with it, under the CRC of that
// transfer, as often as a windowed sender sends a break; then it takes
// commands again. With our extensions on, the GET outlasts it.
TEST(GetCommand, OutlastsTheServersRepeatedBreakWithExtensions) {
    for (const bool extensions : {true, false}) {
        SCOPED_TRACE(extensions ? "extensions on" : "extensions off");
        ServerStation s;
        s.settings.transfer.extensions = extensions ? 1 : 0;
        auto breaksLeft = std::make_shared<int>(protocol::windowMostSends);
        const Station::Peer rest = serverSending("A.TXT", "hi");
        s.peer = [breaksLeft, rest](Station& st, const SentFrame& f) {
            if (f.type == 'I' && *breaksLeft > 0) {
                --*breaksLeft;
                st.reply(frame('B', 7, "", 3));
                return;
            }
            rest(st, f);
        };
        EXPECT_TRUE(s.run("get a.txt\r"));
        EXPECT_EQ(sentOfType(s, 'I').size(),
                  extensions ? protocol::windowMostSends + 1u : std::size_t{mostInitializeSends});
        EXPECT_EQ(s.files(), extensions ? std::vector<std::string>{"a.txt"} : std::vector<std::string>{});
        EXPECT_EQ(s.field(errorRow), extensions ? "None" : std::string(receiveInitFailedText));
    }
}

TEST(GetCommand, CtrlCAtAPromptEndsTheCommandWithoutAPacket) {
    for (const std::string_view keys : {"get\r\x03", "get\ra.txt\r\x03"}) {
        SCOPED_TRACE(keys);
        ServerStation s;
        EXPECT_FALSE(s.run(keys));
        EXPECT_EQ(s.engine.layer.interruptRequest, protocol::InterruptRequest::quit);
        EXPECT_TRUE(s.frames.empty());
        EXPECT_EQ(s.starts, 0);
    }
}

// ---- BYE, LOGOUT, FINISH ----

TEST(GenericCommands, SendTheirLetterAndSayWhatCameBack) {
    struct Case {
        std::string_view name, keys;
        std::vector<std::string> answers;
        std::vector<std::string> sent;
        std::string shown;
        bool exits;
    };
    const std::string logoutFailed = "\r\n" + std::string(logoutFailedText);
    const Case cases[] = {
        {"bye acknowledged ends the program", "bye\r", {frame('Y', 0, "")}, {"G0:L"}, "", true},
        {"bye refused: the text, and the program stays",
         "bye\r",
         {frame('E', 0, "Not logged in")},
         {"G0:L"},
         "\r\nNot logged in",
         false},
        {"bye unanswered", "bye\r", {}, std::vector<std::string>(5, "G0:L"), logoutFailed, false},
        {"bye after a NAK and nonsense",
         "bye\r",
         {frame('N', 0, ""), frame('Q', 0, ""), frame('Y', 0, "")},
         {"G0:L", "G0:L", "G0:L"},
         "",
         true},
        {"logout", "logout\r", {frame('Y', 0, "")}, {"G0:L"}, "", false},
        {"logout unanswered",
         "logout\r",
         {},
         std::vector<std::string>(5, "G0:L"),
         logoutFailed,
         false},
        {"finish", "finish\r", {frame('Y', 0, "")}, {"G0:F"}, "", false},
        {"finish unanswered",
         "finish\r",
         {},
         std::vector<std::string>(5, "G0:F"),
         "\r\n" + std::string(finishFailedText),
         false},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        ServerStation s;
        // No parameter exchange comes first: the answers go to the G packets.
        auto answers =
            std::make_shared<std::deque<std::string>>(c.answers.begin(), c.answers.end());
        s.peer = [answers](Station& st, const SentFrame&) {
            if (answers->empty()) return;
            st.reply(answers->front());
            answers->pop_front();
        };
        EXPECT_TRUE(s.run(c.keys));
        EXPECT_EQ(s.summaries(), c.sent);
        const std::string echoed = "\r\nP>" + std::string(c.keys);
        EXPECT_EQ(s.console().substr(echoed.size()), c.shown);
        EXPECT_EQ(s.exitRequested, c.exits);
        EXPECT_FALSE(s.portStarted);
    }
}

TEST(GenericCommands, MoreOnTheLineIsNotConfirmedAndNothingIsSent) {
    for (const std::string_view keys : {"bye now\r", "logout x\r", "finish x\r"}) {
        SCOPED_TRACE(keys);
        ServerStation s;
        EXPECT_FALSE(s.run(keys));
        EXPECT_TRUE(s.frames.empty());
        EXPECT_FALSE(s.exitRequested);
    }
}

}  // namespace
}  // namespace server
