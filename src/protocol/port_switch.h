// Starting and stopping the serial port around a protocol command: every
// command that talks the protocol starts the port before its first packet
// and stops it after its last. Implemented over the serial driver; the tests
// count the calls.
#pragma once

namespace protocol {

class PortSwitch {
  public:
    virtual ~PortSwitch() = default;
    // Installs reception and programs the line (portStart); does nothing
    // when the port is already started.
    virtual void start() = 0;
    // Starts the port for a command that speaks first (SEND, GET, REMOTE,
    // FINISH, BYE): what the line received while the port was stopped is
    // dropped, since none of it can answer what we are about to send (an
    // idle server's timeout NAKs would). A receiver keeps it: its partner's
    // first packet may have come before it started.
    virtual void startAfresh() { start(); }
    // Removes reception (portStop); does nothing when the port is not started,
    // or while it is held started.
    virtual void stop() = 0;
    // While held, stop() leaves the port started: server mode keeps it started
    // from its first command to its end, so that a command the client sends
    // right after a transfer is not emptied out of the ring by the next start.
    virtual void holdStarted(bool /*on*/) {}
    // Whether the port has a line at all; a port without one can carry no
    // packet. Changes nothing.
    [[nodiscard]] virtual bool hasLine() { return true; }
    // While the transfer screen is up, what the port has to say about its
    // line (that it closed) waits, so that it lands on no row of the
    // screen; released once the screen is left, on the row the cursor is on.
    virtual void holdNotices(bool /*on*/) {}
};

}  // namespace protocol
