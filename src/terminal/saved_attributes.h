// SavedAttributes: the last attribute sequence the host sent, which the
// emulator sends again after each line feed and erase so that the host's
// attributes outlast the console resets those need.
#pragma once

#include <array>
#include <cstddef>
#include <cstdint>
#include <string_view>

namespace terminal {

class SavedAttributes {
  public:
    static constexpr std::size_t capacity = 9;

    // Keeps `sequence` (ESC [ ... m). One longer than nine characters keeps
    // ESC [, the parameters that fit whole in front of the final "m", and the
    // "m": a parameter cut short would select another attribute.
    void keep(std::string_view sequence);
    [[nodiscard]] std::string_view view() const {
        return {reinterpret_cast<const char*>(chars_.data()), length_};
    }

  private:
    void copy(std::string_view text);

    std::array<std::uint8_t, capacity> chars_{0x1B, '[', '0', 'm'};
    std::size_t length_ = 4;
};

}  // namespace terminal
