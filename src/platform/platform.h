// The DOS and BIOS services the program calls, over a Host. This is the one
// way from the program to the machine: console text, keyboard, BIOS video on
// the screen buffer, the equipment list, the DOS version and environment.
// Each service gives its caller the results DOS and the BIOS gave; the
// comment on each names the function it stands for.
#pragma once

#include <cstdint>
#include <functional>
#include <optional>
#include <string>
#include <string_view>
#include <vector>

#include "platform/ansi_console.h"
#include "platform/dos_files.h"
#include "platform/exec.h"
#include "platform/host.h"
#include "platform/screen_buffer.h"
#include "platform/serial_hardware.h"

namespace platform {

struct PlatformConfig {
    // The DOS major version reported by function 30h; below 2 it reports 0, as DOS 1 did.
    int dosVersion = 3;
    // The environment as NAME=value strings, already in DOS form (PATH with ";").
    std::vector<std::string> environment;
    // The directory of drive A:; empty: the current directory.
    std::string driveA;
};

// What the Control-C handler (INT 23h) tells DOS to do.
enum class ControlCAction : std::uint8_t { resume, terminate };

struct VideoMode {
    std::uint8_t mode = 3;  // 80 x 25 colour text
    std::uint8_t columns = screenColumns;
    std::uint8_t page = 0;
};

class Platform {
public:
    Platform(Host& host, PlatformConfig config);

    Host& host() { return host_; }
    ScreenBuffer& screen() { return screen_; }
    const ScreenBuffer& screen() const { return screen_; }
    AnsiConsole& console() { return console_; }

    // --- DOS console (INT 21h) ---
    // 02h: one character through the console driver.
    // The output calls do not look for a waiting Control-C as DOS did: keys
    // typed ahead (all of them, in stream mode) would lose the Control-C that
    // the command line and the transfer's key check handle themselves.
    void displayChar(std::uint8_t ch);
    // 09h: a text (the "$" terminator is not part of it).
    void displayString(std::string_view text);
    // 06h with FFh: the next key's character if one is waiting (an extended
    // key gives 0, then its scan code on the next call); no Control-C check.
    std::optional<std::uint8_t> directConsoleRead();
    // 06h with any other value: writes it unchanged, "$" included.
    void directConsoleWrite(std::uint8_t ch);
    // 07h: waits for a key and gives its character (0 then the scan code for
    // an extended key); no Control-C check. nullopt: no key can ever come (the
    // input has ended or the program was told to end).
    std::optional<std::uint8_t> readKeyNoEcho();
    // 08h: as 07h, but a Control-C is acted on as DOS does: "^C" is echoed and
    // the Control-C handler is called; if it says terminate, nullopt.
    std::optional<std::uint8_t> readKeyCheckControlC();
    // 25h for interrupt 23h: the handler DOS calls when it sees Control-C.
    void setControlCHandler(std::function<ControlCAction()> handler);
    // True once no key can come: the input has ended, or a Control-C handler
    // chose to end the program. The program then ends as EXIT does.
    [[nodiscard]] bool inputEnded();
    [[nodiscard]] bool terminationRequested() const { return terminationRequested_; }

    // 30h: the major version, 0 for DOS 1.
    [[nodiscard]] std::uint8_t dosMajorVersion() const;
    // The environment strings the program segment prefix names (empty under DOS 1).
    [[nodiscard]] const std::vector<std::string>& environment() const;
    // The host path of the user's own file `name` of this program:
    // $XDG_CONFIG_HOME/tolvex/NAME, or ~/.config/tolvex/NAME when that is
    // not set or not an absolute path ($HOME). Empty when neither is known.
    [[nodiscard]] std::string userConfigFile(std::string_view name) const;

    // --- disks and files: the drives, FCB and handle services ---
    DosFiles& files() { return files_; }
    // INT 11h: the equipment word; bit 0 = diskette drives present.
    [[nodiscard]] std::uint16_t equipmentList() const { return files_.equipmentList(); }
    // 19h: the default drive, 0 = A.
    [[nodiscard]] std::uint8_t currentDisk() const { return files_.currentDisk(); }
    // 0Eh: makes a mapped `drive` (0 = A) the default; gives the number of drive letters in use.
    std::uint8_t selectDisk(std::uint8_t drive) { return files_.selectDisk(drive); }

    // --- printer ---
    // 05h: one character to the printer (PRN), handed to the printer sink;
    // dropped while no sink is set (no printer attached).
    void printerChar(std::uint8_t ch);
    // Where printed characters go: a file or a print command set up at start,
    // or a recorder in the tests.
    void setPrinterSink(std::function<void(std::uint8_t)> sink);

    // --- programs: EXEC (4Bh) and the programs provided in place of DOS's ---
    ProgramRunner& programs() { return programs_; }

    // --- BIOS video (INT 10h), page 0 ---
    void videoSetCursor(Position p) { screen_.setCursor(p); }                       // 02h
    [[nodiscard]] Position videoReadCursor() const { return screen_.cursor(); }     // 03h
    void videoScrollUp(int lines, std::uint8_t attr, Window w) { screen_.scrollUp(lines, attr, w); }      // 06h
    void videoScrollDown(int lines, std::uint8_t attr, Window w) { screen_.scrollDown(lines, attr, w); }  // 07h
    void videoWriteCharAttr(std::uint8_t ch, std::uint8_t attr) { screen_.writeCharAttr(ch, attr); }      // 09h
    void videoTeletype(std::uint8_t ch);                                            // 0Eh
    [[nodiscard]] VideoMode videoGetMode() const { return VideoMode{}; }            // 0Fh

    // --- BIOS keyboard (INT 16h) ---
    // 00h: waits for a key; nullopt when no key can ever come.
    std::optional<KeyEvent> keyRead();
    // 01h: the next key, left waiting; nullopt when none is waiting.
    std::optional<KeyEvent> keyStatus();
    // 02h: the shift flags of the key read last.
    [[nodiscard]] std::uint8_t keyShiftFlags() const { return lastShift_; }
    // Whether characters typed that code page 437 lacks come as keys (ch 0,
    // scan code 0, their `unicode`): only for a terminal session that sends
    // them on as UTF-8. Off, they are dropped, as a PC never gives such a key.
    void setKeysBeyondCodePage(bool on) { keysBeyondCodePage_ = on; }

    // --- time ---
    // Waits `ms` milliseconds, showing the screen first.
    void delayMs(int ms);
    [[nodiscard]] std::uint64_t monotonicMs() { return host_.monotonicMs(); }
    [[nodiscard]] TimeOfDay timeOfDay() { return host_.timeOfDay(); }  // DOS 2Ch
    // The speaker's beep.
    void beep() { host_.bell(); }

    // --- the serial ports: COM1's and COM2's UARTs and their lines ---
    PcSerialHardware& serialHardware() { return serialHardware_; }

private:
    bool runControlCHandler();
    // The next key for the DOS character reads: its character, or 0 and
    // then its scan code for an extended key.
    std::uint8_t dosCharacter(KeyEvent key);
    std::optional<KeyEvent> waitKey();
    // The host's next key, taken or left waiting, past the keys the PC does not have.
    std::optional<KeyEvent> takeHostKey();
    std::optional<KeyEvent> peekHostKey();

    Host& host_;
    PlatformConfig config_;
    DosFiles files_;
    ProgramRunner programs_{*this, config_.environment};
    ScreenBuffer screen_;
    AnsiConsole console_{screen_};
    std::function<ControlCAction()> controlCHandler_;
    std::function<void(std::uint8_t)> printerSink_;
    std::optional<std::uint8_t> pendingScan_;  // second half of an extended key
    std::uint8_t lastShift_ = 0;
    bool terminationRequested_ = false;
    bool keysBeyondCodePage_ = false;
    PcSerialHardware serialHardware_;  // last: its reader threads end first
};

}  // namespace platform
