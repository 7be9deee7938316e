// The two exchanges every remote-server command begins with: a generic
// command letter sent until the server acknowledges it (LOGOUT, BYE,
// FINISH), and the parameter exchange of an I packet (GET, REMOTE). Both
// send packet number 0 with the one-character check and count their tries
// in the engine's counters.
#pragma once

#include <cstdint>
#include <string_view>

#include "protocol/send_window.h"
#include "protocol/transfer_engine.h"

namespace server {

inline constexpr std::string_view logoutFailedText = "?Unable to tell host to logout";
inline constexpr std::string_view finishFailedText =
    "?Unable to tell host that session is finished";

// The G packet of genericExchange and the I packet of sendInitialize are sent
// at most this many times.
inline constexpr std::uint8_t mostGenericSends = 5;
inline constexpr std::uint8_t mostInitializeSends = 16;
// With our extensions on, the I packet is sent as many times more as a
// windowed sender sends its break: a server whose break we acknowledged,
// the acknowledgment lost, sends the break again for every I packet (each
// read as damage, the two checks differing) until it gives up.
inline constexpr std::uint8_t mostExtendedInitializeSends =
    mostInitializeSends + protocol::windowMostSends;
// With our extensions on, answers to packets of the transfer before read
// past for one sending of the I packet, at most (a window's worth and
// their copies).
inline constexpr std::uint16_t mostStaleAnswers = 2 * protocol::sequenceModulus;

class RemoteExchange {
  public:
    explicit RemoteExchange(protocol::TransferEngine& engine) : e_(engine) {}

    // Starts the port and sends a G packet whose data are `letter` until the
    // server answers. True, with the port stopped, when it acknowledged (Y).
    // False, the port stopped and blockCheckInUse as it was, when it
    // answered E (its text printed on a new line), when five sends had no
    // answer or a send failed (`failure` printed on a new line), or when
    // the user aborted the exchange (nothing printed).
    [[nodiscard]] bool genericExchange(std::uint8_t letter, std::string_view failure);

    // Starts the port and sends our parameters in an I packet until the
    // server answers. True when it acknowledged with number 0 (its
    // parameters then read, the room for data computed, the agreed check
    // type kept in savedBlockCheck) or answered E (a server that does not
    // know I packets: nothing changes). False after sixteen sends (with
    // our extensions on, mostExtendedInitializeSends) without either, or
    // when the user aborted; the port is left started and blockCheckInUse as
    // it was, for the caller to stop.
    [[nodiscard]] bool sendInitialize();

  private:
    // Reads the answer to the I packet; false when none came or it was bad.
    // With our extensions on, an acknowledgment or NAK numbered otherwise,
    // under the one-character check or the check in use before
    // (savedBlockCheck, the CRC of either length), answers a packet of the
    // transfer before: after a Ctrl-C, which tells the other side nothing,
    // a window's worth may still be on the line. Up to mostStaleAnswers of
    // them are read past without the I going again for each, which would
    // leave as many answers to it behind them.
    bool readInitAnswer();
    bool readsStale(std::uint8_t check);
    [[nodiscard]] bool staleAnswer() const;
    void printOnNewLine(std::string_view text);
    bool endExchange(bool acknowledged);

    protocol::TransferEngine& e_;
};

}  // namespace server
