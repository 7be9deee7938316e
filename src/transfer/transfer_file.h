// The one file a transfer reads or writes, a block of records at a time.
//
// The encoder and the decoder see one 128-byte record at a time, as before;
// the file is read and written in blocks of fileBlockRecords records, one
// system call each (DOS 27h and 28h). A received record waits in the block
// until the block is full, the file ends, or the first record held has
// waited fileHoldMs (a slow line's file still grows as it comes); a write
// failure found then fails the transfer as one found at its own record would.
//
// Sending: finds the files of a specification (a wildcard group's directory
// search is kept apart from the open file, so the group goes on where it
// stopped), opens each in turn, reads it a record at a time as the encoder's
// file source, and forms the name announced to the partner.
//
// Receiving: turns the partner's name into a DOS 8.3 name, finds a free name
// with "&" when WARNING is on, creates the file (or takes the printer, or
// shows the data on the console), is the decoder's sink in 128-byte records,
// and gives a kept file its exact size at the end.
//
// Files are reached only through the platform's FCB services, which keep
// every name inside its drive's directory.
#pragma once

#include <array>
#include <cstdint>
#include <span>
#include <string_view>

#include "platform/dos_files.h"
#include "platform/fcb.h"
#include "platform/platform.h"
#include "protocol/packet_layer.h"
#include "settings/settings_record.h"
#include "transfer/byte_stream.h"
#include "transfer/file_names.h"
#include "transfer/progress_screen.h"

namespace transfer {

inline constexpr std::string_view renameFailedText = "Unable to rename file";
inline constexpr std::string_view createFailedText = "?Unable to create file";
inline constexpr std::string_view receiveFailedText = "?Unable to receive data";
inline constexpr std::string_view diskFullText = "?Disk full";
inline constexpr std::string_view recordLengthText = "Record length exceeds size of buffer";

// The name the printer takes as a destination.
inline constexpr platform::FcbName printerName{'P', 'R', 'N', ' ', ' ', ' ',
                                               ' ', ' ', ' ', ' ', ' '};

// How many records a block holds: 32 KB.
inline constexpr std::size_t fileBlockRecords = 256;
// How long a received record may wait in the block before it is written,
// looked at every fileClockRecords records.
inline constexpr std::uint64_t fileHoldMs = 200;
inline constexpr std::size_t fileClockRecords = 8;

inline constexpr std::uint8_t ctrlZ = 26;
inline constexpr std::uint8_t formFeed = 12;

class TransferFile final : public FileSource, public ByteSink {
  public:
    TransferFile(platform::Platform& platform, settings::SettingsRecord& settings,
                 protocol::PacketLayer& layer, ProgressScreen& screen);

    // --- Sending ---------------------------------------------------------

    // Searches for the first file matching `specification` (DOS 11h) and, on
    // a match, makes its name this file's name, on the drive the
    // specification gives; with `wildcardPresent` the group is on and its
    // search is kept for nextGroupFile. A file still open is closed first.
    // False when nothing matches; the name is then left alone.
    [[nodiscard]] bool findFirstSendFile(const platform::Fcb& specification, bool wildcardPresent);
    // Opens the file named in `fcb` at its first record and prepares it for
    // reading: first read pending, the size still to read, the statistics of
    // a new file (percentage base size / 100). An empty file has its data
    // ended at once. False when the host cannot open it (gone since it was
    // found, or unreadable); the file then gives no data.
    [[nodiscard]] bool openSendFile();
    // The encoder's refill: the next record. `more` with its bytes
    // current (128, or what is left in the last one); `exhausted` once the
    // data have ended; `failed` when the file ends sooner than its size said.
    // A full record that is not the last counts in bytesDone and updates the
    // KBytes and percentage fields.
    Refill readNextRecord();
    // Back to the first record, first read pending: for sending the data
    // from the start once the file header is acknowledged.
    void rewindSendFile();
    // The next file of a wildcard group, opened. False, with the group
    // ended, when the batch was cancelled (interruptRequest "Z"), there is
    // no group, or nothing more matches. Files that cannot be opened are
    // passed over.
    [[nodiscard]] bool nextGroupFile();
    // The name announced in the file header: the name part, ".", the
    // extension, blanks left out ("README" -> "README.").
    [[nodiscard]] ShortName outgoingFileName() const { return outgoingName(fcb.name); }

    // --- Receiving -------------------------------------------------------

    // Prepares the destination for a file header whose decoded name is
    // `incoming` (it ends at its first zero byte, if any). With
    // receiveToScreen on, only shows the name on the console. Otherwise
    // converts the name unless a local name was given, shows it in the
    // file-name field (unless remote is on), clears driveGiven and
    // localNameGiven, then takes the printer, or finds a free name with "&"
    // (WARNING on) and creates the file. False, with the reason on the error
    // line (unless remote is on) and in an E packet, when no free name is
    // left or the file cannot be created.
    [[nodiscard]] bool createReceiveFile(std::span<const std::uint8_t> incoming);
    // The decoder's flush: disposes of the bytes held. With receiveToScreen
    // on they go to the console; to the printer, or as one 128-byte record
    // to the file (written with the block it is in). On a failed write the
    // file is closed (and deleted when
    // discardIncomplete is on), receiveToScreen is set so that the file
    // counts as gone, the E packet "?Unable to receive data" is sent, and
    // "?Disk full" (write result 1; "Record length exceeds size of buffer"
    // for any other) is shown on a new line; false then.
    [[nodiscard]] bool writeRecord();
    // Empties the record buffer for receiving and clears nonAsciiWarned.
    void resetRecordBuffer();
    // At a kept file's end of file: a Ctrl-Z appended for the printer, or
    // with eofCtrlZ on when not receiving to the screen; the last record
    // written; the file's size made exactly the bytes received (and the
    // Ctrl-Z); the file closed. False when a write failed (writeRecord has
    // reported it).
    [[nodiscard]] bool finishReceiveFile();
    // A discarded file: closed and deleted. Nothing for the printer, nor
    // while receiveToScreen is on.
    void discardReceiveFile();
    // The form feed after each file for the printer (DOS 05h), when the
    // destination is the printer and receiveToScreen is off.
    void printerFormFeed();

    // --- Both ------------------------------------------------------------

    // Closes the open file as it stands (an abort, or a sent file done): a
    // received file keeps the whole records received.
    void closeFile();
    // Sends an E packet whose data are `text` as it stands, not encoded,
    // with the current Packet.seq; a text longer than one packet holds is cut.
    void sendErrorPacket(std::string_view text);

    // The encoder's file source and the decoder's sink.
    Refill refill() override { return readNextRecord(); }
    [[nodiscard]] bool firstReadPending() const override { return firstReadPending_; }
    [[nodiscard]] bool flush() override { return writeRecord(); }

    // The file: drive (0 = default, 1 = A), name part and extension in the
    // 11-byte name field, and the open file. RECEIVE and GET put a local
    // name here, with driveGiven and localNameGiven.
    platform::Fcb fcb;
    // Sending: the directory search of a wildcard group, and whether there is a group.
    platform::DirectorySearch groupSearch;
    bool wildcardGroup = false;
    // Receiving: a drive, a name given for the incoming file; localNameGiven
    // is also set when the conversion replaced a character.
    bool driveGiven = false;
    bool localNameGiven = false;

    // Sending: bytes of the file not yet read into the buffer; no record is
    // to be read any more.
    [[nodiscard]] std::uint32_t remaining() const { return remaining_; }
    [[nodiscard]] bool dataEnded() const { return dataEnded_; }

  private:
    // Where received data go once the header is accepted.
    enum class Target : std::uint8_t { none, file, printer };

    void showHeaderOnConsole(std::span<const std::uint8_t> incoming);
    void storeIncomingName(std::span<const std::uint8_t> incoming);
    void showStoredName(std::span<const std::uint8_t> incoming);
    [[nodiscard]] bool findFreeName();
    [[nodiscard]] bool exists(const platform::FcbName& name);
    [[nodiscard]] bool createOutput();
    void reportFailure(std::string_view text);
    void writeFailed(std::uint8_t result);
    [[nodiscard]] bool readBlock();
    [[nodiscard]] bool holdRecord();
    [[nodiscard]] std::uint8_t writeHeldRecords();
    [[nodiscard]] std::span<std::uint8_t> blockRecord(std::size_t index);

    platform::Platform& platform_;
    platform::DosFiles& files_;
    settings::SettingsRecord& settings_;
    protocol::PacketLayer& layer_;
    ProgressScreen& screen_;
    std::array<std::uint8_t, fileBlockRecords * platform::fcbRecordSize> block_{};
    // Sending: the records read into the block, the next one to give, and
    // whether the file ended within the last one read.
    std::size_t recordsRead_ = 0;
    std::size_t nextRecord_ = 0;
    bool partialLast_ = false;
    // Receiving: the complete records in the block, not yet written; the
    // decoder fills the one after them.
    std::size_t heldRecords_ = 0;
    std::uint64_t firstHeldAt_ = 0;
    std::uint32_t remaining_ = 0;
    bool dataEnded_ = false;
    bool firstReadPending_ = false;
    Target target_ = Target::none;
};

}  // namespace transfer
