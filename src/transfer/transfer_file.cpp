/*
 * Moves file data between the DOS FCB services and the packet data code, record by record, with a
 * block of records in memory to save file calls. Sending goes from findFirstSendFile to
 * openSendFile, then readNextRecord until the source is exhausted, and nextGroupFile for the next
 * match. Receiving goes from createReceiveFile through writeRecord for each record to
 * finishReceiveFile, or to discardReceiveFile. Both directions share fcb, block_ and target_, so
 * only one transfer file can be in use at a time; target_ tells whether there is a file to close.
 * Progress is counted in the screen's stats.
 */
#include "transfer/transfer_file.h"

#include <algorithm>

#include "protocol/block_check.h"

namespace transfer {
namespace {

constexpr std::uint32_t recordSize = platform::fcbRecordSize;
constexpr std::uint32_t percentDivisor = 100;

// The block reads and writes start at randomRecord and move it on. An FCB open does not set it, so
// this has to follow the open and come before the first read.
void toFirstRecord(platform::Fcb& fcb) {
    fcb.currentBlock = 0;
    fcb.currentRecord = 0;
    fcb.randomRecord = 0;
}

}  // namespace

TransferFile::TransferFile(platform::Platform& platform, settings::SettingsRecord& settings,
                           protocol::PacketLayer& layer, ProgressScreen& screen)
    : platform_(platform),
      files_(platform.files()),
      settings_(settings),
      layer_(layer),
      screen_(screen) {
    // Received bytes are stored straight into block_: the sink's buffer is one of its records, and
    // writeRecord moves it on as they fill.
    ByteSink::setBuffer(blockRecord(0));
}

std::span<std::uint8_t> TransferFile::blockRecord(std::size_t index) {
    return std::span<std::uint8_t>(block_).subspan(index * recordSize, recordSize);
}

// ---- Sending ----

bool TransferFile::findFirstSendFile(const platform::Fcb& specification, bool wildcardPresent) {
    platform::Fcb found;
    // The search comes before anything is changed, so when nothing matches, the current file and
    // fcb stay as they were.
    if (files_.fcbSearchFirst(specification, found) != platform::fcbOk) return false;
    closeFile();
    fcb = platform::Fcb{};
    fcb.drive = specification.drive;  // as the user gave it
    fcb.name = found.name;
    wildcardGroup = wildcardPresent;
    // Kept so that nextGroupFile can take up the search from this match.
    if (wildcardPresent) groupSearch = files_.currentSearch();
    return true;
}

bool TransferFile::openSendFile() {
    firstReadPending_ = true;
    dataEnded_ = false;
    ByteSource::restart();
    target_ = Target::none;
    if (files_.fcbOpen(fcb) != platform::fcbOk) {
        remaining_ = 0;
        // A failed open leaves an ended source: readNextRecord then answers exhausted and does not
        // read through an FCB that is not open.
        dataEnded_ = true;
        return false;
    }
    target_ = Target::file;
    toFirstRecord(fcb);
    recordsRead_ = nextRecord_ = 0;
    remaining_ = fcb.fileSize;
    screen_.stats.startFile(fcb.fileSize / percentDivisor);
    if (remaining_ == 0) dataEnded_ = true;  // the file gives no data packet
    return true;
}

Refill TransferFile::readNextRecord() {
    if (dataEnded_) return Refill::exhausted;
    // A file of 300 bytes goes out as 128, 128 and 44: remaining_ falls from 300 to 172 to 44, and
    // the third record is the last. bytesDone ends at 256.
    const bool lastRecord = remaining_ <= recordSize;
    // Shorter than its size at opening (cut since, or unreadable): it cannot be sent whole.
    const bool read = nextRecord_ < recordsRead_ || readBlock();
    // A short record is right only at the expected end. If a file opened at 1000 bytes is cut to
    // 300, the block gives three records, the third partial; 744 bytes are still due by then, so
    // the read fails rather than sending the filling as data.
    if (!read || (partialLast_ && nextRecord_ + 1 == recordsRead_ && !lastRecord)) {
        dataEnded_ = true;
        return Refill::failed;
    }
    const std::span<const std::uint8_t> record = blockRecord(nextRecord_++);
    std::size_t count = recordSize;
    if (lastRecord) {
        // The last, partial record does not count in bytesDone.
        dataEnded_ = true;
        count = remaining_;
    } else {
        remaining_ -= recordSize;
        screen_.stats.bytesDone += recordSize;
        screen_.updateFigures();
    }
    ByteSource::setBuffer(record.first(count));
    firstReadPending_ = false;
    return Refill::more;
}

// The next block: the records still to send, as many as it holds. False
// when the file gives none of them.
bool TransferFile::readBlock() {
    // Rounded up so that a partial record is asked for as well: 300 bytes give 427 / 128 = 3
    // records.
    const std::size_t left = (remaining_ + recordSize - 1) / recordSize;
    auto count = static_cast<std::uint16_t>(std::min(left, fileBlockRecords));
    // `count` goes in as the number of records wanted and comes back as the number read, which may
    // be less.
    const std::uint8_t result = files_.fcbRandomBlockRead(fcb, block_, count);
    recordsRead_ = count;
    nextRecord_ = 0;
    partialLast_ = result == platform::readPartial;
    return count > 0;
}

// The file stays open and only the positions go back. The block in memory is given up, so the
// first record is read from the file again. With no file open the source is left ended.
void TransferFile::rewindSendFile() {
    toFirstRecord(fcb);
    recordsRead_ = nextRecord_ = 0;
    firstReadPending_ = true;
    remaining_ = target_ == Target::file ? fcb.fileSize : 0;
    dataEnded_ = remaining_ == 0;
    screen_.stats.bytesDone = 0;
    ByteSource::restart();
}

bool TransferFile::nextGroupFile() {
    while (wildcardGroup && layer_.interruptRequest != protocol::InterruptRequest::cancelBatch) {
        // The saved position is put back before each step and saved again after it, so FCB
        // searches made during a transfer do not disturb the group.
        files_.resumeSearch(groupSearch);
        platform::Fcb found;
        if (files_.fcbSearchNext(found) != platform::fcbOk) break;
        groupSearch = files_.currentSearch();
        fcb.name = found.name;  // the drive stays as the user gave it
        // A match that cannot be opened is passed over and the loop tries the next one.
        if (openSendFile()) return true;
    }
    wildcardGroup = false;
    return false;
}

// ---- Receiving ----

bool TransferFile::createReceiveFile(std::span<const std::uint8_t> incoming) {
    // The name ends at the first zero byte, or at the end of the data when there is none.
    incoming = incoming.first(static_cast<std::size_t>(
        std::find(incoming.begin(), incoming.end(), 0) - incoming.begin()));
    if (settings_.receiveToScreen) {
        showHeaderOnConsole(incoming);
        return true;
    }
    if (!localNameGiven) storeIncomingName(incoming);
    if (!settings_.remote) showStoredName(incoming);
    // The user's drive and name hold for one file only. They are cleared after showStoredName,
    // which still needs them.
    driveGiven = false;
    localNameGiven = false;
    // The printer needs no free name, since createOutput replaces the name with the device's.
    if (settings_.destination != settings::destinationPrinter && settings_.warning &&
        !findFreeName())
        return false;
    return createOutput();
}

void TransferFile::showHeaderOnConsole(std::span<const std::uint8_t> incoming) {
    if (!incoming.empty()) {
        platform_.displayString("\r\n\r\n");
        screen_.print(incoming);
    }
    platform_.displayString("\r\n");
}

void TransferFile::storeIncomingName(std::span<const std::uint8_t> incoming) {
    const IncomingName converted = convertIncomingName(incoming, platform_.dosMajorVersion());
    if (!driveGiven) fcb.drive = 0;
    fcb.name = converted.name;
    // The flag is borrowed here to make showStoredName print both names, joined by " AS ";
    // createReceiveFile clears it straight after.
    if (converted.replaced) localNameGiven = true;
}

void TransferFile::showStoredName(std::span<const std::uint8_t> incoming) {
    screen_.moveTo(Field::fileName);
    if (driveGiven && fcb.drive != 0) {
        // An FCB numbers drives from 1, so 3 gives "C:"; 0 is the default drive and is not shown.
        const std::array<char, 2> drive{static_cast<char>('A' + fcb.drive - 1), ':'};
        screen_.print(std::string_view(drive.data(), drive.size()));
    }
    if (localNameGiven) {
        screen_.print(incoming);
        screen_.print(" AS ");
    }
    screen_.print(shownName(fcb.name).bytes());
}

bool TransferFile::findFreeName() {
    if (!exists(fcb.name)) return true;
    if (!settings_.remote) screen_.showText(Field::warningLine, renamingNotice);
    // "&" at the last character of the name part, then at each position
    // after it as well, up to the eighth: FO&, FO&&, ... FO&&&&&&.
    for (std::size_t position = std::max<std::size_t>(namePartLength(fcb.name), 1);
         position <= platform::fcbBaseLength; ++position) {
        // Marks set in earlier turns stay, so a longer name has fewer tries: LONGFILE gets only
        // LONGFIL&, and if that exists too the search fails. A failed search leaves the marks in
        // fcb.name.
        fcb.name[position - 1] = collisionChar;
        if (exists(fcb.name)) continue;
        if (!settings_.remote) screen_.print(fcb.name);
        return true;
    }
    reportFailure(renameFailedText);
    return false;
}

bool TransferFile::exists(const platform::FcbName& name) {
    // A separate FCB is opened so that the test leaves the state of fcb alone. Whatever the
    // reason, a failed open counts as "not there".
    platform::Fcb probe;
    probe.drive = fcb.drive;
    probe.name = name;
    if (files_.fcbOpen(probe) != platform::fcbOk) return false;
    (void)files_.fcbClose(probe);
    return true;
}

bool TransferFile::createOutput() {
    toFirstRecord(fcb);
    screen_.stats.startFile(0);  // no percentage while receiving
    if (settings_.destination == settings::destinationPrinter) {
        // The printer device: no file of the name is deleted or created.
        fcb.drive = 0;
        fcb.name = printerName;
        target_ = Target::printer;
        return true;
    }
    (void)files_.fcbDelete(fcb);
    // The delete before this may have found nothing; only the create decides.
    if (files_.fcbCreate(fcb) == platform::fcbOk) {
        target_ = Target::file;
        return true;
    }
    target_ = Target::none;
    reportFailure(createFailedText);
    return false;
}

void TransferFile::reportFailure(std::string_view text) {
    if (!settings_.remote) screen_.showText(Field::errorLine, text);
    sendErrorPacket(text);
}

bool TransferFile::writeRecord() {
    if (settings_.receiveToScreen) {
        // On the screen nothing is held: the bytes are shown and the same buffer is used again.
        screen_.print(stored());
        ByteSink::empty();
        return true;
    }
    std::uint8_t result = platform::fcbOk;
    if (target_ == Target::printer) {
        for (const std::uint8_t c : stored()) platform_.printerChar(c);
    } else if (holdRecord()) {
        result = writeHeldRecords();
    }
    if (result != platform::fcbOk) {
        writeFailed(result);
        return false;
    }
    // A record counts as done once it is held, which may be before it reaches the file.
    screen_.stats.bytesDone += recordSize;
    screen_.updateFigures();
    // The next record is stored behind the held ones; right after a block write that is record 0
    // again.
    ByteSink::setBuffer(blockRecord(heldRecords_));
    return true;
}

// Holds the record just completed; true when the block is to be written now.
bool TransferFile::holdRecord() {
    if (heldRecords_++ == 0) firstHeldAt_ = platform_.monotonicMs();
    // A full block has to be written now, because the next record would lie beyond its end.
    if (heldRecords_ == fileBlockRecords) return true;
    // The clock is read only at every fileClockRecords-th record, to keep it out of the work for
    // each one. Records held longer than fileHoldMs therefore wait for such a record, or for the
    // end of the file.
    return heldRecords_ % fileClockRecords == 0 &&
           platform_.monotonicMs() - firstHeldAt_ >= fileHoldMs;
}

// The records held go to the file, whole; the block is empty again.
std::uint8_t TransferFile::writeHeldRecords() {
    auto count = static_cast<std::uint16_t>(heldRecords_);
    // Cleared before the write, so a block that fails is not written a second time by a later
    // close.
    heldRecords_ = 0;
    // In DOS a block write of 0 records is not an empty call: it sets the file's size from the
    // random record.
    if (count == 0) return platform::fcbOk;
    return files_.fcbRandomBlockWrite(fcb, block_, count);
}

void TransferFile::writeFailed(std::uint8_t result) {
    heldRecords_ = 0;
    (void)files_.fcbClose(fcb);
    if (settings_.discardIncomplete) (void)files_.fcbDelete(fcb);
    // With no target, a later closeFile or discardReceiveFile leaves this file alone.
    target_ = Target::none;
    settings_.receiveToScreen = 1;  // the receive machine now treats the file as gone
    sendErrorPacket(receiveFailedText);
    platform_.displayString("\r\n");
    platform_.displayString(result == platform::writeDiskFull ? diskFullText : recordLengthText);
}

void TransferFile::resetRecordBuffer() {
    // Held records are dropped here without being written, so this may only be called when none of
    // them is still wanted.
    heldRecords_ = 0;
    ByteSink::setBuffer(blockRecord(0));
    layer_.nonAsciiWarned = false;
}

bool TransferFile::finishReceiveFile() {
    if (settings_.destination == settings::destinationPrinter ||
        (settings_.eofCtrlZ && !settings_.receiveToScreen)) {
        // When the last record is exactly full, it is written first to make room for the Ctrl-Z,
        // which then begins a new record.
        if (!hasRoom() && !writeRecord()) return false;
        store(ctrlZ);
    }
    // The last record is written whole; the file's size then drops the bytes
    // of it that were never received.
    const auto unused = static_cast<std::uint32_t>(recordSize - stored().size());
    // `unused` is worked out before this call, because writeRecord moves the sink on and stored()
    // no longer shows the last record.
    if (!writeRecord()) return false;
    if (settings_.receiveToScreen) return true;
    if (target_ == Target::file) {
        // The held records have to be in the file before its size is cut, since writing them
        // raises the size.
        if (const std::uint8_t result = writeHeldRecords(); result != platform::fcbOk) {
            writeFailed(result);
            return false;
        }
        // For 300 bytes received, three records make 384 and `unused` is 84, so the close records
        // 300. When nothing came at all, 128 less 128 leaves an empty file.
        fcb.fileSize -= std::min(unused, fcb.fileSize);
        (void)files_.fcbClose(fcb);
    }
    target_ = Target::none;
    return true;
}

void TransferFile::discardReceiveFile() {
    if (settings_.receiveToScreen) return;
    // What is still held need not reach a file that is about to be deleted.
    heldRecords_ = 0;
    if (target_ == Target::file) {
        (void)files_.fcbClose(fcb);
        (void)files_.fcbDelete(fcb);
    }
    target_ = Target::none;
}

void TransferFile::printerFormFeed() {
    if (settings_.destination == settings::destinationPrinter && !settings_.receiveToScreen)
        platform_.printerChar(formFeed);
}

// ---- Both ----

void TransferFile::closeFile() {
    // Closing an FCB that is not open changes nothing. The transfer is
    // ending already: a write failing now has nothing more to tell.
    if (target_ == Target::file) {
        (void)writeHeldRecords();
        (void)files_.fcbClose(fcb);
    }
    // A file being sent has no held records, so the write above does nothing for it and one close
    // serves both directions.
    heldRecords_ = 0;
    target_ = Target::none;
}

void TransferFile::sendErrorPacket(std::string_view text) {
    // The layer's own packet is used, so whatever it held is overwritten. The text does not pass
    // through the encoder and must hold no character that needs a prefix.
    protocol::Packet& packet = layer_.packet;
    const auto& t = settings_.transfer;
    const std::size_t check = protocol::checkLength(protocol::checkTypeInForce(
        std::clamp<std::uint8_t>(t.blockCheckInUse, 1, protocol::maxCheckLength),
        t.longCheck != 0));
    // The length field also counts the sequence number, the type and the check: a one-character
    // check leaves maxLenValue - 3 for the text, and anything longer is cut.
    const std::size_t length = std::min(text.size(), protocol::maxLenValue - 2 - check);
    std::copy_n(text.begin(), length, packet.data.begin());
    packet.data[length] = 0;
    packet.dataLength = static_cast<std::uint16_t>(length);
    // The transfer ends whether or not the E packet went out.
    static_cast<void>(layer_.Spack('E'));
}

}  // namespace transfer
