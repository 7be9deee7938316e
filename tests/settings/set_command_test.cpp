#include <gtest/gtest.h>

#include <algorithm>
#include <string>
#include <string_view>

#include "platform/drive_map.h"
#include "platform/serial_driver.h"
#include "settings/settings_commands.h"
#include "support/parser_fixture.h"
#include "support/program_fixture.h"
#include "support/temp_dir.h"

namespace settings {
namespace {

using testing_support::ProgramFixture;

const std::string prompt = "\r\nTolvex-MS>";

std::string n(int v) {
    return std::to_string(v);
}

// What a case reads back from the settings, both sides or all related
// fields at once, so that a write to the wrong one shows.
using Read = std::string (*)(const SettingsRecord&);

const Read packetLengths = [](const SettingsRecord& s) {
    return n(s.transfer.sendPacketLength) + " " + n(s.transfer.receivePacketLength);
};
const Read padChars = [](const SettingsRecord& s) {
    return n(s.transfer.sendPadChar) + " " + n(s.transfer.receivePadChar);
};
const Read paddings = [](const SettingsRecord& s) {
    return n(s.transfer.sendPadding) + " " + n(s.transfer.receivePadding);
};
const Read quotes = [](const SettingsRecord& s) {
    return n(s.transfer.sendQuote) + " " + n(s.transfer.receiveQuote);
};
const Read startsOfPacket = [](const SettingsRecord& s) {
    return n(s.transfer.sendStartOfPacket) + " " + n(s.transfer.receiveStartOfPacket);
};
const Read timeouts = [](const SettingsRecord& s) {
    return n(s.transfer.sendTimeout) + " " + n(s.transfer.receiveTimeout);
};
const Read endsOfLine = [](const SettingsRecord& s) {
    return n(s.transfer.sendEol) + " " + n(s.transfer.receiveEol);
};
const Read parity = [](const SettingsRecord& s) {
    return n(s.currentPort().parity) + " " +
           std::string(1, static_cast<char>(s.transfer.eightBitQuote));
};
const Read lineControl = [](const SettingsRecord& s) {
    const PortRecord& p = s.currentPort();
    return "flow " + n(p.flowControl) + " handshake " + n(p.handshake) + " char " +
           n(p.handshakeChar) + " xoff " + n(p.xoffChar) + " xon " + n(p.xonChar);
};
const Read destination = [](const SettingsRecord& s) {
    return n(s.destination) + " " + n(s.receiveToScreen);
};
const Read blockCheck = [](const SettingsRecord& s) {
    return n(s.transfer.blockCheckSetting) + " " + n(s.transfer.blockCheckInUse);
};
// bell debug heath19 remote takeEcho timer warning eofCtrlZ discardIncomplete
const Read flags = [](const SettingsRecord& s) {
    return n(s.bell) + n(s.debug) + n(s.heath19) + n(s.remote) + n(s.takeEcho) + n(s.timer) +
           n(s.warning) + n(s.eofCtrlZ) + n(s.discardIncomplete);
};
const Read portFlags = [](const SettingsRecord& s) {
    return n(s.currentPort().localEcho) + " " + n(s.currentPort().modeLine);
};
const Read baudIndex = [](const SettingsRecord& s) { return n(s.currentPort().baudIndex); };
const Read portNumber = [](const SettingsRecord& s) { return n(s.portNumber); };
const Read escapeChar = [](const SettingsRecord& s) { return n(s.escapeChar); };
const Read characterSet = [](const SettingsRecord& s) { return n(s.characterSet); };

struct SetCase {
    std::string_view name;
    std::string_view setup;    // commands run first, their output not looked at
    std::string_view keys;     // one line, echoed as typed
    std::string_view message;  // what follows the echoed line, before the next prompt
    Read read;
    std::string_view expected;
};

const SetCase setCases[] = {
    // Number options: range, messages, side.
    {"packet length below the range", "", "set send packet-length 19\r",
     "\r\nIllegal packet length", packetLengths, "80 94"},
    {"packet length at the bottom", "", "set send packet-length 20\r", "", packetLengths, "20 94"},
    {"packet length at the top", "", "set send packet-length 94\r", "", packetLengths, "94 94"},
    {"packet length above a byte", "", "set send packet-length 300\r", "\r\nIllegal packet length",
     packetLengths, "80 94"},
    {"306 does not wrap into a byte", "", "set send packet-length 306\r",
     "\r\nIllegal packet length", packetLengths, "80 94"},
    {"4294967346 does not wrap into 32 bits", "", "set send packet-length 4294967346\r",
     "\r\nIllegal packet length", packetLengths, "80 94"},
    {"twenty digits are refused", "", "set send packet-length 99999999999999999999\r",
     "\r\nIllegal packet length", packetLengths, "80 94"},
    {"leading zeros are digits like any other", "",
     "set send packet-length 00000000000000000000050\r", "", packetLengths, "50 94"},
    {"receive packet length is the receive side", "", "set receive packet-length 50\r", "",
     packetLengths, "80 50"},
    {"pad character 65 is printable", "", "set receive padchar 65\r", "\r\nIllegal pad character",
     padChars, "0 0"},
    {"pad character 127 is DEL", "", "set receive padchar 127\r", "", padChars, "0 127"},
    {"pad character 200 is out of range", "", "set receive padchar 200\r",
     "\r\nIllegal pad character", padChars, "0 0"},
    {"pad character 31 is a control character", "", "set send padchar 31\r", "", padChars, "31 0"},
    {"pad character 32 is a blank", "", "set send padchar 32\r", "\r\nIllegal pad character",
     padChars, "0 0"},
    {"padding 99", "", "set send padding 99\r", "", paddings, "99 0"},
    {"padding 100", "", "set receive padding 100\r", "\r\nIllegal number of pad characters",
     paddings, "0 0"},
    {"quote 32 is below the range", "", "set send quote 32\r",
     "\r\nIllegal control character prefix", quotes, "35 35"},
    {"quote 126 is the top", "", "set send quote 126\r", "", quotes, "126 35"},
    {"quote 33 is the bottom", "", "set receive quote 33\r", "", quotes, "35 33"},
    {"start-of-packet 31", "", "set receive start-of-packet 31\r", "", startsOfPacket, "1 31"},
    {"start-of-packet 32", "", "set send start-of-packet 32\r",
     "\r\nIllegal start-of-packet character", startsOfPacket, "1 1"},
    {"timeout 0", "", "set receive timeout 0\r", "", timeouts, "8 0"},
    {"timeout 95", "", "set send timeout 95\r", "\r\nIllegal timeout value", timeouts, "8 13"},
    {"timeout with a blank before the return", "", "set send timeout 10 \r", "\r\n?Not confirmed",
     timeouts, "8 13"},
    {"timeout without a number", "", "set send timeout\r", "\r\n?Not confirmed", timeouts, "8 13"},
    {"timeout with a letter after the digits", "", "set send timeout 1x\r", "\r\n?Not confirmed",
     timeouts, "8 13"},
    {"timeout with a sign", "", "set send timeout -1\r", "\r\n?Not confirmed", timeouts, "8 13"},
    {"a line feed does not end a number", "", "set send timeout 12\n", "\r\n?Not confirmed",
     timeouts, "8 13"},
    {"end-of-line 31", "", "set end-of-line 31\r", "", endsOfLine, "31 13"},
    {"end-of-line 32", "", "set end-of-line 32\r", "\r\nIllegal end-of-line character", endsOfLine,
     "13 13"},

    // Keyword options and their side effects.
    {"bell off", "", "set bell off\r", "", flags, "001000101"},
    {"more after the value changes nothing and says nothing", "set bell off\r", "set bell on x\r",
     "", flags, "001000101"},
    {"debug on", "", "set debug on\r", "", flags, "111000101"},
    {"heath19 emulation off", "", "set heath19-emulation off\r", "", flags, "100000101"},
    {"remote on", "", "set remote on\r", "", flags, "101100101"},
    {"take-echo on", "", "set take-echo on\r", "", flags, "101010101"},
    {"timer on", "", "set timer on\r", "", flags, "101001101"},
    {"warning off", "", "set warning off\r", "", flags, "101000001"},
    {"eof ctrl-z", "", "set eof ctrl-z\r", "", flags, "101000111"},
    {"incomplete keep", "", "set incomplete keep\r", "", flags, "101000100"},
    {"local echo on", "", "set local-echo on\r", "", portFlags, "1 1"},
    {"mode line off", "", "set mode-line off\r", "", portFlags, "0 0"},
    {"parity even needs the 8-bit prefix", "", "set parity even\r", "", parity, "0 &"},
    {"parity none drops it again", "set parity even\r", "set parity none\r", "", parity, "2 Y"},
    {"parity mark", "", "set parity mark\r", "", parity, "1 &"},
    {"handshake CR turns flow control off", "", "set handshake cr\r", "", lineControl,
     "flow 0 handshake 1 char 13 xoff 19 xon 17"},
    {"flow control XON/XOFF turns the handshake off", "set handshake cr\r",
     "set flow-control xon/xoff\r", "", lineControl, "flow 1 handshake 0 char 13 xoff 19 xon 17"},
    {"handshake none leaves flow control", "set handshake cr\rset flow-control xon/xoff\r",
     "set handshake none\r", "", lineControl, "flow 1 handshake 0 char 13 xoff 19 xon 17"},
    {"handshake none leaves flow control off", "set handshake cr\r", "set handshake none\r", "",
     lineControl, "flow 0 handshake 0 char 13 xoff 19 xon 17"},
    {"flow control none clears both characters", "", "set flow-control none\r", "", lineControl,
     "flow 0 handshake 0 char 17 xoff 0 xon 0"},
    {"flow control none leaves the handshake", "set handshake bell\r", "set flow-control none\r",
     "", lineControl, "flow 0 handshake 1 char 7 xoff 0 xon 0"},
    {"flow control comes back with its characters", "set flow-control none\r",
     "set flow-control xon/xoff\r", "", lineControl, "flow 1 handshake 0 char 17 xoff 19 xon 17"},
    {"destination screen", "", "set destination screen\r", "", destination, "2 1"},
    {"destination disk after screen", "set destination screen\r", "set destination disk\r", "",
     destination, "1 0"},
    {"destination printer after screen", "set destination screen\r", "set destination printer\r",
     "", destination, "0 0"},
    {"block check 2", "", "set block-check-type 2\r", "", blockCheck, "2 2"},
    {"block check by its whole name", "", "set block-check-type 3-character-crc-ccitt\r", "",
     blockCheck, "3 3"},
    {"baud 9600", "", "set baud 9600\r", "", baudIndex, "13"},
    {"baud 134.5", "", "set baud 134.5\r", "", baudIndex, "4"},
    {"baud 19200", "", "set baud 19200\r", "", baudIndex, "14"},
    {"baud 115200", "", "set baud 115200\r", "", baudIndex, "17"},
    {"baud 921600", "", "set baud 921600\r", "", baudIndex, "20"},
    {"baud 12 is still 1200", "", "set baud 12\r", "", baudIndex, "8"},
    {"port 2", "", "set port 2\r", "", portNumber, "0"},
    {"port COM2", "", "set port com2\r", "", portNumber, "0"},
    {"port COM1 after 2", "set port 2\r", "set port com1\r", "", portNumber, "1"},
    {"port 3 is no port", "", "set port 3\r", "\r\n?Invalid command", portNumber, "1"},
    {"a value that is not in the table", "", "set bell maybe\r", "\r\n?Invalid command", flags,
     "101000101"},
    {"no value", "", "set bell\r", "\r\n?Invalid command or operand", flags, "101000101"},
    {"an option that is not there", "", "set colour red\r", "\r\n?Invalid command", flags,
     "101000101"},
    {"character set UTF-8", "", "set character-set utf-8\r", "", characterSet, "1"},
    {"character set CP437 after UTF-8, abbreviated", "set character-set utf-8\r",
     "set char cp\r", "", characterSet, "0"},
    {"a character set that is not in the table", "", "set character-set latin-1\r",
     "\r\n?Invalid command", characterSet, "0"},
    {"escape character as typed", "", "set escape !\r", "", escapeChar, "33"},
    {"escape with two characters", "", "set escape ab\r", "\r\n?Not confirmed", escapeChar, "29"},
    {"escape without a character", "", "set escape\r", "\r\n?Not confirmed", escapeChar, "29"},
};

TEST(SetCommand, StoresWhatIsValidAndSaysWhyNot) {
    for (const SetCase& c : setCases) {
        SCOPED_TRACE(c.name);
        ProgramFixture f;
        const std::string shown = f.run(std::string(c.setup) + std::string(c.keys));
        const std::string expected = prompt + std::string(c.keys) + std::string(c.message) + prompt;
        const std::size_t tail = std::min(shown.size(), expected.size());
        EXPECT_EQ(shown.substr(shown.size() - tail), expected);
        EXPECT_EQ(c.read(f.program.settings()), c.expected);
    }
}

// Whole console texts: help, redisplay, control characters echoed as blanks.
struct ConsoleCase {
    std::string_view name;
    std::string_view keys;
    std::string shown;  // after the start-up messages
    Read read = nullptr;
    std::string_view expected{};
};

const std::string optionHelp =
    "\r\nBAUD rate\r\nBELL\r\nBLOCK-CHECK-TYPE\r\nCHARACTER-SET of the host\r\nDEBUG\r\nDEFAULT-DISK\r\nDESTINATION"
    "\r\nEND-OF-LINE character\r\nEOF CTRL-Z or NOCTRL-Z\r\nESCAPE character change"
    "\r\nEXTENSIONS of the transfer protocol"
    "\r\nFLOW-CONTROL\r\nHANDSHAKE\r\nHEATH-19\r\nINCOMPLETE file\r\nKEY"
    "\r\nLOCAL-ECHO echoing (half-duplex)\r\nMODE-LINE in terminal mode\r\nPARITY type"
    "\r\nPORT for communication\r\nPROMPT\r\nRECEIVE parameter\r\nREMOTE on/off"
    "\r\nSEND parameter\r\nTAKE-ECHO\r\nTIMER\r\nWARNING";

const ConsoleCase consoleCases[] = {
    {"question for the option lists every option", "set ?",
     prompt + "set ?" + optionHelp + prompt + "set "},
    {"question after a unique abbreviation lists the values", "set par?ity odd\r",
     prompt + "set par? One of the following:\r\n\tEVEN\tMARK\tNONE\tODD\tSPACE" + prompt +
         "set parity odd\r" + prompt,
     parity, "3 &"},
    {"question for a parameter lists the parameters", "set receive ?",
     prompt +
         "set receive ? One of the following:\r\n"
         "\tPACKET-LENGTH\tPADCHAR\tPADDING\tQUOTE\tSTART-OF-PACKET\tTIMEOUT" +
         prompt + "set receive "},
    {"question in a number shows its range and typing goes on", "set send timeout 1?0\r",
     prompt + "set send timeout 1?\r\nDecimal number between 0 and 94" + prompt +
         "set send timeout 10\r" + prompt,
     timeouts, "10 13"},
    {"question for a pad character", "set send padchar ?",
     prompt + "set send padchar ?\r\nDecimal number between 0 and 31 or 127" + prompt +
         "set send padchar "},
    {"control-C in a number stores nothing and says nothing",
     "set send timeout 1\x03"
     "exit\r",
     prompt + "set send timeout 1 ^C" + prompt + "exit\r", timeouts, "8 13"},
    {"escape character Ctrl-A typed literally", "set escape \x01\r",
     prompt + "set escape  \r" + prompt, escapeChar, "1"},
    {"escape character Ctrl-] typed literally", "set escape !\rset escape \x1d\r",
     prompt + "set escape !\r" + prompt + "set escape  \r" + prompt, escapeChar, "29"},
    {"question for the escape character", "set escape ?\x02\r",
     prompt + "set escape ?\r\nEnter literal value (ex: Cntrl ])  " + prompt + "set escape  \r" +
         prompt,
     escapeChar, "2"},
    {"a new prompt from the next line on, blanks kept", "set prompt Hi> \rset prompt\r",
     prompt + "set prompt Hi> \r" + "\r\nHi> " + "set prompt\r" + prompt},
    {"question first in the prompt text", "set prompt ?Hi>\r",
     prompt + "set prompt ? Enter new prompt string " + prompt + "set prompt Hi>\r" + "\r\nHi>"},
    {"a prompt longer than 29 characters is cut", "set prompt 123456789012345678901234567890123>\r",
     prompt + "set prompt 123456789012345678901234567890123>\r" +
         "\r\n12345678901234567890123456789"},
    {"SET KEY reads nothing more for now", "set key f1 anything\r",
     prompt + "set key f1 anything\r" + prompt},
};

TEST(SetCommand, ShowsHelpAndTakesLiteralText) {
    for (const ConsoleCase& c : consoleCases) {
        SCOPED_TRACE(c.name);
        ProgramFixture f;
        EXPECT_EQ(f.run(c.keys), c.shown);
        if (c.read != nullptr) {
            EXPECT_EQ(c.read(f.program.settings()), c.expected);
        }
    }
}

TEST(SetCommand, AnAbandonedLineInACommandFileGoesOnWithTheNext) {
    ProgramFixture f;
    // The arguments run as a command file: no prompts, and after a refused
    // number the next command still runs.
    EXPECT_EQ(f.run("", "set send packet-length 19,set send timeout 1 ,set bell off"),
              "\r\nIllegal packet length\r\n?Not confirmed");
    EXPECT_EQ(f.program.settings().bell, 0);
    EXPECT_EQ(f.program.settings().transfer.sendTimeout, 8);
}

TEST(SetCommand, CharacterSetFromTheInitFile) {
    ProgramFixture f;
    f.driveA.write("MSTOLVEX.INI", "set character-set utf-8\r");
    f.run("");
    EXPECT_EQ(f.program.settings().characterSet, characterSetUtf8);
}

TEST(SetCommand, EachPortKeepsItsOwnValues) {
    ProgramFixture f;
    f.run(
        "set local-echo on\rset parity even\rset handshake cr\rset baud 1200\r"
        "set port 2\rset mode-line off\rset flow-control none\r"
        "set port 1\r");
    const SettingsRecord& s = f.program.settings();
    EXPECT_EQ(s.portNumber, 1);
    const PortRecord& com1 = s.ports[0];
    const PortRecord& com2 = s.ports[1];
    EXPECT_EQ(com1.localEcho, 1);
    EXPECT_EQ(com1.parity, platform::parityEven);
    EXPECT_EQ(com1.modeLine, 1);
    EXPECT_EQ(com1.handshake, 1);
    EXPECT_EQ(com1.handshakeChar, 13);
    EXPECT_EQ(com1.flowControl, 0);
    EXPECT_EQ(com1.xonChar, 17);
    EXPECT_EQ(com1.baudIndex, 8);
    EXPECT_EQ(com2.localEcho, 0);
    EXPECT_EQ(com2.parity, platform::parityNone);
    EXPECT_EQ(com2.modeLine, 0);
    EXPECT_EQ(com2.handshake, 0);
    EXPECT_EQ(com2.flowControl, 0);
    EXPECT_EQ(com2.xoffChar, 0);
    EXPECT_EQ(com2.xonChar, 0);
    EXPECT_EQ(com2.baudIndex, platform::baudUnknown);
}

// Drive B: is a second temporary directory.
class TwoDrives : public ProgramFixture {
  public:
    TwoDrives() {
        platform::DriveOption option;
        std::string message;
        EXPECT_TRUE(platform::parseDriveOption("B:" + driveB.path(), option, message)) << message;
        platform.files().mapDrive(option);
    }
    testing_support::TempDir driveB;
};

TEST(SetCommand, DefaultDiskTakesADriveAlone) {
    struct Case {
        std::string_view name, keys;
        std::string message;
        int defaultDisk;
    };
    const Case cases[] = {
        {"a drive with its colon", "set default-disk b:\r", "", 2},
        {"no colon", "set default-disk b\r", "\r\nInvalid drive specification", 1},
        {"a name after the drive", "set default-disk b:foo\r", "\r\nInvalid drive specification",
         1},
        {"nothing at all", "set default-disk\r", "\r\nInvalid drive specification", 1},
        {"a drive DOS does not have", "set default-disk q:\r", "\r\n?Invalid drive specificaton",
         1},
        {"more after the drive", "set default-disk b: x\r", "", 1},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        TwoDrives f;
        EXPECT_EQ(f.run(c.keys), prompt + std::string(c.keys) + c.message + prompt);
        EXPECT_EQ(f.program.settings().defaultDisk, c.defaultDisk);
    }
}

TEST(SetCommand, DefaultDiskHelpIsOnANewLine) {
    TwoDrives f;
    EXPECT_EQ(f.run("set default-disk ?b:\r"),
              prompt + "set default-disk ?\r\nDefault disk drive to use, such as A:" + prompt +
                  "set default-disk b:\r" + prompt);
    EXPECT_EQ(f.program.settings().defaultDisk, 2);
}

// SET on its own, over a command line, to see what the command loop's exit
// path would undo (the disk selected) and what the terminal will plug in.
class SetOnly : public testing_support::ParserFixture {
  public:
    SettingsRecord settings;
    platform::SerialDriver serial{platform, settings.ports, settings.portNumber};
    SettingsCommands commands{platform, line, comnd, settings, serial};

    bool set(std::string_view keys) {
        return parseLine(keys, [this] { return commands.setCommand(); });
    }
};

TEST(SetCommand, DefaultDiskSelectsTheDrive) {
    SetOnly f;
    platform::DriveOption option;
    std::string message;
    testing_support::TempDir driveB;
    ASSERT_TRUE(platform::parseDriveOption("B:" + driveB.path(), option, message)) << message;
    f.platform.files().mapDrive(option);
    EXPECT_TRUE(f.set("default-disk b:\r"));
    EXPECT_EQ(f.platform.currentDisk(), 1);
    EXPECT_EQ(f.settings.defaultDisk, 2);
}

TEST(SetCommand, ReportsSuccessWhateverTheOptionSays) {
    for (const std::string_view keys :
         {"bell on x\r", "escape ab\r", "send padchar 65\r", "key\r"}) {
        SCOPED_TRACE(keys);
        SetOnly f;
        EXPECT_TRUE(f.set(keys));
    }
}

class RecordingKeyDefiner : public KeyDefiner {
  public:
    bool setKey(parser::Comnd& comnd, parser::CommandLine&) override {
        std::array<std::uint8_t, 20> text{};
        const std::optional<std::size_t> n = comnd.text(text, "");
        if (n) rest.assign(text.begin(), text.begin() + static_cast<std::ptrdiff_t>(*n));
        return false;
    }
    std::string rest;
};

TEST(SetCommand, KeyHandsTheRestOfTheLineToTheKeyDefinitions) {
    SetOnly f;
    RecordingKeyDefiner keys;
    f.commands.attachKeyDefiner(&keys);
    EXPECT_TRUE(f.set("key f1\r"));
    EXPECT_EQ(keys.rest, "f1");
}

}  // namespace
}  // namespace settings
