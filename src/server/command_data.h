// What the remote-server commands send: the command buffer that holds the
// text typed after GET or REMOTE, the REMOTE subcommands with the letter and
// packet type of each, and the layout of a generic command's data (letter,
// then each field as a length character and its text).
#pragma once

#include <algorithm>
#include <array>
#include <cassert>
#include <cstddef>
#include <cstdint>
#include <optional>
#include <span>
#include <string_view>

#include "parser/keyword_table.h"
#include "protocol/packet.h"

namespace server {

inline constexpr std::size_t commandBufferCapacity = 131;
// A generic command's argument is stored after its letter and length character.
inline constexpr std::size_t argumentOffset = 2;
// The longest field a length character can count: tochar(94) is "~". Longer
// text typed for a field is dropped, as the text operation drops what does
// not fit, so that every length character stays printable.
inline constexpr std::size_t longestField = protocol::maxTocharValue;

// The text typed after GET or REMOTE and, for REMOTE, the command data built
// from it. It may hold a password: wiped after every command, and when the
// buffer goes.
class CommandBuffer {
  public:
    CommandBuffer() = default;
    CommandBuffer(const CommandBuffer&) = delete;
    CommandBuffer& operator=(const CommandBuffer&) = delete;
    ~CommandBuffer() { wipe(); }

    std::span<std::uint8_t> all() { return bytes_; }
    [[nodiscard]] std::span<const std::uint8_t> first(std::size_t n) const {
        return std::span<const std::uint8_t>(bytes_).first(std::min(n, bytes_.size()));
    }
    std::uint8_t& operator[](std::size_t i) {
        assert(i < bytes_.size());
        return bytes_[i];
    }
    void wipe() {
        // volatile: a buffer that dies right after is still cleared.
        volatile std::uint8_t* p = bytes_.data();
        for (std::size_t i = 0; i < bytes_.size(); ++i) p[i] = 0;
    }

  private:
    std::array<std::uint8_t, commandBufferCapacity> bytes_{};
};

enum class Subcommand : std::uint16_t { cwd, deleteFile, directory, help, host, space, type };

// The letter a generic subcommand sends first, and the packet type it goes in.
struct SubcommandSends {
    std::uint8_t letter;  // 0 for HOST: its data are the text itself
    std::uint8_t packetType;
};

// Indexed by Subcommand.
inline constexpr std::array<SubcommandSends, 7> subcommandSends{{
    {'C', 'G'},  // CWD
    {'E', 'G'},  // DELETE
    {'D', 'G'},  // DIRECTORY
    {'H', 'G'},  // HELP
    {0, 'C'},    // HOST
    {'U', 'G'},  // SPACE
    {'T', 'G'},  // TYPE
}};

constexpr std::uint16_t value(Subcommand s) {
    return static_cast<std::uint16_t>(s);
}

inline constexpr std::array<parser::Keyword, 7> remoteTable{{
    {"CWD", value(Subcommand::cwd)},
    {"DELETE", value(Subcommand::deleteFile)},
    {"DIRECTORY", value(Subcommand::directory)},
    {"HELP", value(Subcommand::help)},
    {"HOST", value(Subcommand::host)},
    {"SPACE", value(Subcommand::space)},
    {"TYPE", value(Subcommand::type)},
}};
static_assert(parser::sortedForLookup(remoteTable));

inline constexpr std::string_view remoteHelp =
    "\r\nCWD connect to a directory"
    "\r\nDELETE a file"
    "\r\nDIRECTORY listing"
    "\r\nHELP"
    "\r\nHOST command"
    "\r\nSPACE in a directory"
    "\r\nTYPE a file";

// The data of a generic command whose argument, `argumentLength` bytes,
// already stands at argumentOffset in `buffer`: the letter at 0, and
// tochar(length) at 1 when the argument is not empty. Gives the data's length.
std::size_t placeGenericCommand(CommandBuffer& buffer, std::uint8_t letter,
                                std::size_t argumentLength);

// Where CWD's password goes in `buffer`, after an argument of
// `argumentLength` bytes and one byte left free for its length character:
// at most longestField bytes, and never past the buffer.
std::span<std::uint8_t> passwordRoom(CommandBuffer& buffer, std::size_t argumentLength);

// Completes CWD's data with a password of `passwordLength` bytes, already
// in passwordRoom: tochar(length) in the byte before it. Gives the data's
// length, argument and password included.
std::size_t placePassword(CommandBuffer& buffer, std::size_t argumentLength,
                          std::size_t passwordLength);

}  // namespace server
