/*
 * Parses the fields of SEND and RECEIVE and starts a machine only once the last of them has
 * parsed, so a mistyped command changes nothing in the engine. The parser's flags work both ways:
 * set beforehand they steer the file-spec parse, and afterwards they tell what it found. The send
 * handler passes its results on as arguments, while the receive handler leaves them in the
 * engine's file record before the machine runs.
 */
#include "protocol/transfer_commands.h"

#include <array>


namespace protocol {

bool sendCommand(parser::Comnd& comnd, SendMachine& sender) {
    comnd.flags.allowEmpty = false;
    comnd.flags.wildcardPresent = false;
    platform::Fcb specification;
    if (!comnd.fileSpec(specification, sendFileHelp)) return false;
    std::array<std::uint8_t, alternateNameCapacity> alternate{};
    std::size_t alternateLength = 0;
    // One name cannot serve a whole group, so alternateLength stays 0 here and each file goes
    // under its own.
    if (comnd.flags.wildcardPresent) {
        if (!comnd.confirm()) return false;
    } else {
        const std::optional<std::size_t> typed = comnd.text(alternate, sendNameHelp);
        if (!typed) return false;
        alternateLength = *typed;
    }
    return sender.sendFiles(specification, comnd.flags.wildcardPresent,
                            std::span<const std::uint8_t>(alternate).first(alternateLength));
}

bool receiveCommand(parser::Comnd& comnd, ReceiveMachine& receiver) {
    comnd.flags.forbidWildcards = true;
    comnd.flags.allowEmpty = true;
    comnd.flags.driveGiven = false;
    comnd.flags.nameGiven = false;
    platform::Fcb local;
    if (!comnd.fileSpec(local, receiveNameHelp)) return false;
    // driveGiven and nameGiven are not cleared with these, as they are still read below.
    comnd.flags.forbidWildcards = false;
    comnd.flags.allowEmpty = false;
    comnd.flags.wildcardPresent = false;
    if (!comnd.confirm()) return false;

    TransferEngine& e = receiver.engine();
    // A drive or name given here is used for the incoming file instead of
    // what the file header says.
    e.file.fcb.drive = local.drive;
    e.file.fcb.name = local.name;
    e.file.driveGiven = comnd.flags.driveGiven;
    e.file.localNameGiven = comnd.flags.nameGiven;
    if (!e.settings.remote && e.settings.destination != settings::destinationScreen) {
        e.port.start();  // what it says about the line goes under the screen
        e.showScreen();
    }
    return receiver.receiveFiles();
}

}  // namespace protocol
