/*
 * Lays out a generic command's data in the caller's buffer: the argument and password are put
 * straight into place as they are typed, and these functions add the letter and length characters
 * around them.
 */
#include "server/command_data.h"

namespace server {

std::size_t placeGenericCommand(CommandBuffer& buffer, std::uint8_t letter,
                                std::size_t argumentLength) {
    assert(argumentLength <= longestField);
    buffer[0] = letter;
    if (argumentLength == 0) return 1;
    buffer[1] = protocol::tochar(static_cast<std::uint8_t>(argumentLength));
    return argumentOffset + argumentLength;
}

std::span<std::uint8_t> passwordRoom(CommandBuffer& buffer, std::size_t argumentLength) {
    // Capping start keeps the subtraction below from wrapping; an argument of 94 bytes puts start
    // at 97 and leaves room for 34.
    const std::size_t start = std::min(argumentOffset + argumentLength + 1, commandBufferCapacity);
    const std::size_t room = std::min(longestField, commandBufferCapacity - start);
    return buffer.all().subspan(start, room);
}

std::size_t placePassword(CommandBuffer& buffer, std::size_t argumentLength,
                          std::size_t passwordLength) {
    const std::size_t lengthAt = argumentOffset + argumentLength;
    assert(passwordLength <= passwordRoom(buffer, argumentLength).size());
    buffer[lengthAt] = protocol::tochar(static_cast<std::uint8_t>(passwordLength));
    return lengthAt + 1 + passwordLength;
}

}  // namespace server
