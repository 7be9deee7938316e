/*
 * Sets the echo position, draws the screen and empties the record buffer before a transfer.
 */
#include "transfer/transfer_screen.h"

#include "protocol/debug_display.h"

namespace transfer {

void showTransferScreen(ProgressScreen& screen, protocol::PacketLayer& layer, TransferFile& file) {
    layer.debugEcho = protocol::echoHome;
    screen.draw();
    file.resetRecordBuffer();
}

}  // namespace transfer
