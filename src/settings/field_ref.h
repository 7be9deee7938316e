// A reference to one byte-wide setting: a field of the settings record, of
// the current port's record, or of the transfer parameters. Option and
// status descriptors name their setting with one, so that SET and STATUS
// read and write through the same description.
#pragma once

#include <cassert>
#include <cstdint>

#include "settings/settings_record.h"

namespace settings {

class FieldRef {
  public:
    constexpr FieldRef() = default;
    constexpr FieldRef(std::uint8_t SettingsRecord::*field) : record_(field) {}
    constexpr FieldRef(std::uint8_t PortRecord::*field) : port_(field) {}
    constexpr FieldRef(std::uint8_t TransferParams::*field) : transfer_(field) {}

    [[nodiscard]] constexpr bool empty() const { return !record_ && !port_ && !transfer_; }

    // The field in `s`; a port field is the one of the current port.
    [[nodiscard]] std::uint8_t& in(SettingsRecord& s) const {
        assert(!empty());
        if (record_) return s.*record_;
        if (port_) return s.currentPort().*port_;
        return s.transfer.*transfer_;
    }
    [[nodiscard]] std::uint8_t in(const SettingsRecord& s) const {
        assert(!empty());
        if (record_) return s.*record_;
        if (port_) return s.currentPort().*port_;
        return s.transfer.*transfer_;
    }

  private:
    std::uint8_t SettingsRecord::*record_ = nullptr;
    std::uint8_t PortRecord::*port_ = nullptr;
    std::uint8_t TransferParams::*transfer_ = nullptr;
};

}  // namespace settings
