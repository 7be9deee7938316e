#include "terminal/capture_file.h"

#include <string_view>

namespace terminal {
namespace {

constexpr std::string_view alreadyOpen = "\r\n?Capture file already open (use close command)";
constexpr std::string_view noFileOpen = "\r\n?No capture file open";
constexpr std::string_view cannotCreate = "\r\n?Unable to create capture file";
constexpr std::string_view logHelp = " Input file specification for session logging";

constexpr std::uint8_t ctrlZ = 0x1A;
constexpr std::uint8_t loggingOn = 0xFF;

}  // namespace

bool CaptureFile::logCommand() {
    if (isOpen()) {
        platform_.displayString(alreadyOpen);
        return true;
    }
    fcb_ = platform::Fcb{};
    // The name is deleted before it is created: a wildcard would delete
    // every file it matches.
    comnd_.flags.forbidWildcards = true;
    const bool named = comnd_.fileSpec(fcb_, logHelp);
    comnd_.flags.forbidWildcards = false;
    if (!named || !comnd_.confirm()) return false;

    platform::DosFiles& files = platform_.files();
    (void)files.fcbDelete(fcb_);  // there may be none
    if (files.fcbCreate(fcb_) != platform::fcbOk) {
        // Taking the file as open would lose everything logged into it.
        platform_.displayString(cannotCreate);
        return true;
    }
    fcb_.currentRecord = 0;
    empty();
    settings_.sessionLogging = loggingOn;
    return true;
}

bool CaptureFile::closeCommand() {
    if (!isOpen()) {
        platform_.displayString(noFileOpen);
        return true;
    }
    if (!comnd_.confirm()) return false;
    captureClose();
    reportWriteFailure();
    return true;
}

void CaptureFile::captureChar(std::uint8_t c) {
    if (!isOpen()) return;
    buffer_[next_++] = c;
    --free_;
    if (free_ != 0) return;
    if (!writeRecord()) {
        closeAfterFailure();
        return;
    }
    empty();
}

void CaptureFile::captureClose() {
    if (!isOpen()) return;
    captureChar(ctrlZ);
    if (!isOpen()) return;  // the buffer filled and could not be written
    // The free places of a last, partly filled record do not belong to the
    // file: its size is cut back by that many.
    if (free_ != recordSize) {
        if (!writeRecord()) {
            closeAfterFailure();
            return;
        }
        fcb_.fileSize -= static_cast<std::uint32_t>(free_);
    }
    (void)platform_.files().fcbClose(fcb_);
    empty();
    settings_.sessionLogging = 0;
}

void CaptureFile::reportWriteFailure() {
    if (!writeFailed_) return;
    writeFailed_ = false;
    platform_.displayString("\r\n");
    platform_.displayString(writeFailedText);
}

// The records written stay: the file's size covers them and not the one that
// failed. Nothing more is tried on a disk that is full.
void CaptureFile::closeAfterFailure() {
    (void)platform_.files().fcbClose(fcb_);
    empty();
    settings_.sessionLogging = 0;
    writeFailed_ = true;
}

bool CaptureFile::writeRecord() {
    return platform_.files().fcbWriteSequential(fcb_, platform::ConstRecord(buffer_)) ==
           platform::fcbOk;
}

void CaptureFile::empty() {
    next_ = 0;
    free_ = recordSize;
}

}  // namespace terminal
