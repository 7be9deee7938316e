// The progress screen as a transfer starts: drawn, with what a new screen
// resets in the packet layer and the transfer file.
#pragma once

#include "protocol/packet_layer.h"
#include "transfer/progress_screen.h"
#include "transfer/transfer_file.h"

namespace transfer {

// Puts the packet layer's debug echo at row 15, column 0, draws the screen
// (ProgressScreen::draw), and empties the record buffer (resetRecordBuffer).
// SEND calls it when remote is off; RECEIVE and GET when remote is off and
// the destination is not SCREEN.
void showTransferScreen(ProgressScreen& screen, protocol::PacketLayer& layer, TransferFile& file);

}  // namespace transfer
