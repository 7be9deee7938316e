/*
 * Checks the screen text of the STATUS command and the short form in which the escape character is
 * shown. Most tests type commands into a whole program, cut the last status text out of the
 * captured output and compare one line of it with an expected row. Expected rows are built by the
 * same helper for the start-up list and for the case table, so both follow one column layout. The
 * later tests skip the command loop: they fill a settings record by hand and call the text builder
 * or the escape character display directly.
 */
#include <gtest/gtest.h>

#include <string>
#include <string_view>
#include <vector>

#include "platform/serial_driver.h"
#include "settings/status_text.h"
#include "support/parser_fixture.h"
#include "support/program_fixture.h"

namespace settings {
namespace {

using testing_support::ProgramFixture;
using testing_support::startupWarning;

// The prompt brings its own leading CR LF. That is why the expected status text carries no line
// end after its last row: the break seen on screen there belongs to the prompt.
const std::string prompt = "\r\nTolvex-MS>";

// One line of the status text: a blank, the left entry padded to 40, the right entry.
std::string row(std::string_view left, std::string_view right) {
    std::string line = " " + std::string(left);
    // 41 is the leading blank plus 40 columns. "Mode line On" has 12 characters, so the line is 13
    // long and gets 28 blanks before the right entry. A left entry over 40 characters would be cut
    // here. An empty right entry leaves the padding in place, so the last row still ends in
    // blanks.
    line.resize(41, ' ');
    return line + std::string(right);
}

// The order matters: EntryCase::line counts these rows from 0, so 0 is the HEATH-19 row and 16 the
// Extensions row. Adding or moving a row means renumbering the cases below it. The blank after
// XON/XOFF is part of the expected text.
const std::vector<std::string> startupStatus = {
    row("HEATH-19 emulation On", "Local echo Off"),
    row("Mode line On", "Baud rate is unknown"),
    row("Parity NONE", "Escape character: ^]"),
    row("Session logging Off", "Flow control: XON/XOFF "),
    row("Handshake used: none", "File destination: DISK"),
    row("Default disk: A:", "Warning On"),
    row("Ring bell after transfer", "Discard incomplete file"),
    row("EOF mode: NOCTRL-Z", "Send cntrl char prefix: #"),
    row("Receive cntrl char prefix: #", "Receive start-of-packet char: ^A"),
    row("Send start-of-packet char: ^A", "Receive timeout (seconds): 13"),
    row("Send timeout (seconds): 8", "Receive packet size: 94"),
    row("Send packet size: 80", "# of send pad chars: 0"),
    row("# of receive pad chars: 0", "Timer Off"),
    row("8-bit quoting done only on request", "End-of-line character: ^M"),
    row("Block check used: 1-CHARACTER-CHECKSUM", "Communications port: 1"),
    row("Debug mode Off", "Character set: CP437"),
    row("Extensions On", ""),
};

std::string joined(const std::vector<std::string>& lines) {
    std::string text;
    // CR LF goes between rows and not after the last, so 17 rows give 16 line ends.
    for (std::size_t i = 0; i < lines.size(); ++i) text += (i == 0 ? "" : "\r\n") + lines[i];
    return text;
}

// The lines of the status text STATUS printed last.
std::vector<std::string> lastStatusLines(const std::string& shown) {
    // The typed CR, STATUS's CR LF and the warning together form the search key. The text is
    // therefore found only when the warning came directly before it, and the first line starts
    // right behind the warning.
    const std::string start = "status\r\r\n" + std::string(startupWarning);
    const std::size_t at = shown.rfind(start);
    // No match gives an empty list, which the caller's check of the line count turns into a test
    // failure.
    if (at == std::string::npos) return {};
    // The last prompt is the one printed after the text. An earlier one stands before the typed
    // command, so a forward search from the beginning would find the wrong place.
    const std::size_t end = shown.rfind(prompt);
    std::string text = shown.substr(at + start.size(), end - at - start.size());
    std::vector<std::string> lines;
    // The loop has no condition because it ends from inside. When no CR LF is left, the length
    // passed to substr is far too large and is clamped to the rest of the text, so the final row
    // is kept although no line end follows it.
    for (std::size_t from = 0;;) {
        const std::size_t crlf = text.find("\r\n", from);
        lines.push_back(text.substr(from, crlf - from));
        if (crlf == std::string::npos) return lines;
        from = crlf + 2;
    }
}

TEST(Status, AtStartUpShowsTheStartUpValuesWhole) {
    ProgramFixture f;
    // The driver re-reads the speed before the baud rate entry: with no UART
    // it warns, after STATUS's own CR LF and before the text is printed.
    EXPECT_EQ(f.run("status\r"), prompt + "status\r" + "\r\n" + std::string(startupWarning) +
                                     joined(startupStatus) + prompt);
}

// The whole output is compared, so this also shows that neither the warning nor a status row is
// printed when the command is refused.
TEST(Status, MoreOnTheLineIsNotConfirmed) {
    ProgramFixture f;
    EXPECT_EQ(f.run("status x\r"), prompt + "status x\r\r\n?Not confirmed" + prompt);
}

struct EntryCase {
    std::string_view name;
    std::string_view keys;                       // run before STATUS
    void (*prepare)(SettingsRecord&) = nullptr;  // for values no command sets
    // Index into the lines of the status text, counted from 0 as in startupStatus.
    std::size_t line = 0;
    // The full row, so the neighbouring entry on the same line is checked along with the one the
    // case is about.
    std::string expected;
};

// Each case states only what differs from the start-up values. Character codes are typed in
// decimal: 36 is the dollar sign, and 30 shows as ^^ because 30 + 64 = 94 is the code of the
// caret. Keys may hold several commands, each ended by CR. The lambdas capture nothing, which lets
// them convert to the plain function pointer in EntryCase.
const EntryCase entryCases[] = {
    {"a dollar sign is shown, not taken for the end", "set send quote 36\r", nullptr, 7,
     row("EOF mode: NOCTRL-Z", "Send cntrl char prefix: $")},
    {"escape character Ctrl-A", "set escape \x01\r", nullptr, 2,
     row("Parity NONE", "Escape character: ^A")},
    {"a printable escape character as itself", "set escape !\r", nullptr, 2,
     row("Parity NONE", "Escape character: !")},
    {"handshake XON turns flow control off", "set handshake xon\r", nullptr, 3,
     row("Session logging Off", "No flow control used")},
    {"handshake XON shows as ^Q", "set handshake xon\r", nullptr, 4,
     row("Handshake used: ^Q", "File destination: DISK")},
    {"parity even and its 8-bit prefix", "set parity even\r", nullptr, 2,
     row("Parity EVEN", "Escape character: ^]")},
    {"8-bit prefix after parity", "set parity odd\r", nullptr, 13,
     row("8-bit quoting will be done with: &", "End-of-line character: ^M")},
    {"8-bit prefix negotiated in a transfer", "",
     [](SettingsRecord& s) { s.transfer.eightBitQuote = '&'; }, 13,
     row("8-bit quoting will be done with: &", "End-of-line character: ^M")},
    {"no 8-bit prefixing shows its N", "",
     [](SettingsRecord& s) { s.transfer.eightBitQuote = 'N'; }, 13,
     row("8-bit quoting will be done with: N", "End-of-line character: ^M")},
    {"a speed once set", "set baud 9600\r", nullptr, 1, row("Mode line On", "Baud rate is 9600")},
    {"the lowest speed", "set baud 50\r", nullptr, 1, row("Mode line On", "Baud rate is 50")},
    {"the highest speed", "set baud 921600\r", nullptr, 1, row("Mode line On", "Baud rate is 921600")},
    {"an unimplemented speed keeps the old one", "set baud 45.5\r", nullptr, 1, row("Mode line On", "Baud rate is unknown")},
    {"a destination no keyword has", "", [](SettingsRecord& s) { s.destination = 7; }, 4,
     row("Handshake used: none", "File destination: ?Unrecognized value")},
    {"destination screen", "set destination screen\r", nullptr, 4,
     row("Handshake used: none", "File destination: SCREEN")},
    {"a log file open", "", [](SettingsRecord& s) { s.sessionLogging = 0xFF; }, 3,
     row("Session logging On", "Flow control: XON/XOFF ")},
    {"bell off and keep incomplete files", "set bell off\rset incomplete keep\r", nullptr, 6,
     row("No bell after transfer", "Keep incomplete file")},
    {"heath-19 and local echo", "set heath19-emulation off\rset local-echo on\r", nullptr, 0,
     row("HEATH-19 emulation Off", "Local echo On")},
    {"mode line off, on this port only", "set mode-line off\r", nullptr, 1,
     row("Mode line Off", "Baud rate is unknown")},
    {"warning off and disk", "set warning off\r", nullptr, 5,
     row("Default disk: A:", "Warning Off")},
    {"eof ctrl-z", "set eof ctrl-z\r", nullptr, 7,
     row("EOF mode: CTRL-Z", "Send cntrl char prefix: #")},
    {"start-of-packet characters", "set receive start-of-packet 30\rset send start-of-packet 0\r",
     nullptr, 8, row("Receive cntrl char prefix: #", "Receive start-of-packet char: ^^")},
    {"send start-of-packet NUL", "set send start-of-packet 0\rset receive timeout 0\r", nullptr, 9,
     row("Send start-of-packet char: ^@", "Receive timeout (seconds): 0")},
    {"numbers in decimal", "set send timeout 94\rset receive packet-length 20\r", nullptr, 10,
     row("Send timeout (seconds): 94", "Receive packet size: 20")},
    {"a receive packet length beyond 94, as set", "set receive packet-length 9024\r", nullptr,
     10, row("Send timeout (seconds): 8", "Receive packet size: 9024")},
    {"with the extensions off too", "set extensions off\rset receive packet-length 95\r", nullptr,
     10, row("Send timeout (seconds): 8", "Receive packet size: 95")},
    {"and back to a plain one", "set receive packet-length 5000\rset receive packet-length 94\r",
     nullptr, 10, row("Send timeout (seconds): 8", "Receive packet size: 94")},
    {"pad counts", "set send padding 99\rset send packet-length 94\r", nullptr, 11,
     row("Send packet size: 94", "# of send pad chars: 99")},
    {"receive pad count and timer", "set receive padding 7\rset timer on\r", nullptr, 12,
     row("# of receive pad chars: 7", "Timer On")},
    {"end-of-line Ctrl-J", "set end-of-line 10\r", nullptr, 13,
     row("8-bit quoting done only on request", "End-of-line character: ^J")},
    {"block check 3 and port 2", "set block-check-type 3\rset port 2\r", nullptr, 14,
     row("Block check used: 3-CHARACTER-CRC-CCITT", "Communications port: 2")},
    {"the character set on the line before the last", "set debug on\rset character-set utf-8\r",
     nullptr, 15, row("Debug mode On", "Character set: UTF-8")},
    {"extensions on the last line, padded, without a line end", "set extensions off\r", nullptr,
     16, row("Extensions Off", "")},
    {"the other port's settings are not shown", "set local-echo on\rset parity mark\rset port 2\r",
     nullptr, 0, row("HEATH-19 emulation On", "Local echo Off")},
    {"and come back with their port", "set local-echo on\rset port 2\rset port 1\r", nullptr, 0,
     row("HEATH-19 emulation On", "Local echo On")},
};

TEST(Status, ShowsEachSettingAsItsKindSays) {
    for (const EntryCase& c : entryCases) {
        SCOPED_TRACE(c.name);
        // A new program for each case keeps one case's settings from reaching the next.
        ProgramFixture f;
        // Must come before the run, since the status text is printed during it.
        if (c.prepare != nullptr) c.prepare(f.program.settings());
        const std::vector<std::string> lines =
            lastStatusLines(f.run(std::string(c.keys) + "status\r"));
        // ASSERT rather than EXPECT: it leaves the test on a wrong count, so the index below is
        // not used on a short or empty list. The cases after the failing one are then not run.
        ASSERT_EQ(lines.size(), startupStatus.size());
        EXPECT_EQ(lines[c.line], c.expected);
    }
}

// A status text over the settings alone, without a command loop.
struct StatusOnly : testing_support::ParserFixture {
    // Must stay declared before the serial driver, whose initializer uses its ports and port
    // number; members are initialized in the order of their declaration.
    SettingsRecord settings;
    platform::SerialDriver serial{platform, settings.ports, settings.portNumber};
};

TEST(Status, TextEndsInAZeroByteAndHoldsTheWidestValues) {
    StatusOnly f;
    SettingsRecord& s = f.settings;
    // Every value at its widest: keywords unknown, three-digit numbers, control characters.
    s.currentPort().parity = 9;
    s.destination = 9;
    s.eofCtrlZ = 9;
    s.transfer.blockCheckInUse = 9;
    // 255 takes three digits, the most an 8-bit number can need.
    s.transfer.sendTimeout = s.transfer.receiveTimeout = 255;
    s.transfer.sendPacketLength = s.transfer.receivePacketLength = 255;
    s.transfer.sendPadding = s.transfer.receivePadding = 255;
    s.currentPort().handshake = 1;
    s.transfer.eightBitQuote = '&';
    s.characterSet = 9;
    const StatusText text = buildStatusText(s, f.serial);
    EXPECT_EQ(text.withTerminator().back(), '\0');
    // The terminator adds exactly one byte and is not counted in text(), so the comparisons below
    // work on the visible characters alone.
    EXPECT_EQ(text.withTerminator().size(), text.text().size() + 1);
    // The final row must end in its padding, with no CR LF behind it.
    EXPECT_TRUE(text.text().ends_with(row("Extensions On", ""))) << text.text();
    EXPECT_NE(text.text().find(row("Debug mode Off", "Character set: ?Unrecognized value")),
              std::string::npos);
    EXPECT_NE(text.text().find(row("Parity ?Unrecognized value", "Escape character: ^]")),
              std::string::npos);
    EXPECT_NE(
        text.text().find(row("Block check used: ?Unrecognized value", "Communications port: 1")),
        std::string::npos);
    EXPECT_NE(text.text().find(row("Send timeout (seconds): 255", "Receive packet size: 255")),
              std::string::npos);
}

TEST(Status, EscapeCharacterAsTheConnectBannerShowsIt) {
    struct Case {
        std::uint8_t escapeChar;
        std::string_view shown;
    };
    // Control characters are shown by adding 64 to the code: 29 gives 93, the closing bracket, 1
    // gives A and 0 gives the at sign. Printable characters appear unchanged, and the dollar sign
    // must come through like any other.
    const Case cases[] = {
        {29, "Control-]"}, {1, "Control-A"}, {0, "Control-@"}, {'!', "!"}, {'$', "$"}};
    for (const Case& c : cases) {
        SCOPED_TRACE(c.shown);
        // A fresh console per case, because the comparison takes everything written to it so far.
        testing_support::ParserFixture f;
        SettingsRecord s;
        s.escapeChar = c.escapeChar;
        showEscapeChar(f.platform, s);
        EXPECT_EQ(f.host.consoleText(), c.shown);
    }
}

TEST(Status, ConnectBannerShowsTheEscapeCharacterSet) {
    ProgramFixture f;
    f.run("set escape \x01\r");
    // A second console receives the display, so its text holds only that and not the prompts and
    // echo of the program run above. The settings still come from the program, which ties the SET
    // command to what is shown.
    testing_support::ParserFixture console;
    showEscapeChar(console.platform, f.program.settings());
    EXPECT_EQ(console.host.consoleText(), "Control-A");
}

}  // namespace
}  // namespace settings
