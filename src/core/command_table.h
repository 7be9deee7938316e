// The top-level commands: their keywords, in the order the keyword lookup
// needs, and the command list that HELP prints.
#pragma once

#include <array>
#include <cstdint>
#include <string_view>

#include "parser/keyword_table.h"

namespace core {

enum class Command : std::uint16_t {
    bye, connect, close, define, deleteFiles, directory, doMacro, exit, finish, get, help,
    local, log, logout, push, receive, remote, run, send, server, set, show, space, status, take,
    xfer,
};

constexpr std::uint16_t value(Command c) { return static_cast<std::uint16_t>(c); }

inline constexpr std::array<parser::Keyword, 28> commandTable{{
    {"BYE", value(Command::bye)},
    {"C", value(Command::connect)},  // makes "C" a unique abbreviation of CONNECT
    {"CLOSE", value(Command::close)},
    {"CONNECT", value(Command::connect)},
    {"DEFINE", value(Command::define)},
    {"DELETE", value(Command::deleteFiles)},
    {"DIRECTORY", value(Command::directory)},
    {"DO", value(Command::doMacro)},
    {"EXIT", value(Command::exit)},
    {"FINISH", value(Command::finish)},
    {"GET", value(Command::get)},
    {"HELP", value(Command::help)},
    {"LOCAL", value(Command::local)},
    {"LOG", value(Command::log)},
    {"LOGOUT", value(Command::logout)},
    {"PUSH", value(Command::push)},
    {"QUIT", value(Command::exit)},
    {"RECEIVE", value(Command::receive)},
    {"REMOTE", value(Command::remote)},
    {"RUN", value(Command::run)},
    {"SEND", value(Command::send)},
    {"SERVER", value(Command::server)},
    {"SET", value(Command::set)},
    {"SHOW", value(Command::show)},
    {"SPACE", value(Command::space)},
    {"STATUS", value(Command::status)},
    {"TAKE", value(Command::take)},
    {"XFER", value(Command::xfer)},  // the only X: every other abbreviation stays
}};
static_assert(parser::sortedForLookup(commandTable));

enum class ShowWhat : std::uint16_t { key, macros };

inline constexpr std::array<parser::Keyword, 2> showTable{{
    {"KEY", static_cast<std::uint16_t>(ShowWhat::key)},
    {"MACROS", static_cast<std::uint16_t>(ShowWhat::macros)},
}};
static_assert(parser::sortedForLookup(showTable));

// Seven rows, each introduced by CR LF; every name but the last is followed
// by two TABs, DIRECTORY by one.
inline constexpr std::string_view commandList =
    "\r\nBYE\t\tCLOSE\t\tCONNECT\t\tDEFINE\t\t"
    "\r\nDELETE\t\tDIRECTORY\tDO\t\tEXIT\t\t"
    "\r\nFINISH\t\tGET\t\tHELP\t\tLOCAL\t\t"
    "\r\nLOG\t\tLOGOUT\t\tPUSH\t\tQUIT\t\t"
    "\r\nRECEIVE\t\tREMOTE\t\tRUN\t\tSEND\t\t"
    "\r\nSERVER\t\tSET\t\tSHOW\t\tSPACE\t\t"
    "\r\nSTATUS\t\tTAKE\t\tXFER";

}  // namespace core
