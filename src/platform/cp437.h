// Code page 437, the PC's character set, against Unicode: how a screen cell
// or a console byte is shown on a UTF-8 terminal, and which PC character a
// character typed there stands for.
#pragma once

#include <cstdint>
#include <optional>
#include <string>

namespace platform {

// The character a screen cell holding `byte` shows: 00h is a blank, 01h-1Fh
// and 7Fh are the PC's glyphs (smiling face, hearts, arrows, house), 20h-7Eh
// are ASCII, 80h-FFh the PC's accented letters, box drawing and symbols.
[[nodiscard]] char32_t cp437Glyph(std::uint8_t byte);

// Appends the UTF-8 encoding of `codePoint` (at most 4 bytes) to `out`.
// A value that is no Unicode scalar value (a surrogate, above 10FFFFh)
// appends U+FFFD instead.
void appendUtf8(std::string& out, char32_t codePoint);

// Appends what a screen cell holding `byte` shows: the UTF-8 of cp437Glyph().
// Never appends a control character.
void appendCellUtf8(std::string& out, std::uint8_t byte);

// Appends a byte written to the DOS console in stream mode: 00h-7Fh go out
// unchanged (controls keep their meaning), 80h-FFh as the UTF-8 of their
// code page 437 character.
void appendConsoleUtf8(std::string& out, std::uint8_t byte);

// The code page 437 byte a character typed on the keyboard stands for:
// U+0000-U+007F are themselves; other characters map to 80h-FFh where code
// page 437 has them (a few look-alikes too, such as Greek small mu for the
// micro sign E6h). The glyphs of 01h-1Fh and 7Fh are not taken back, since
// a typed smiling face is no Ctrl-A. nullopt when code page 437 has no such
// character.
[[nodiscard]] std::optional<std::uint8_t> cp437FromUnicode(char32_t codePoint);

// The screen cell byte that shows `codePoint` best: the cell whose glyph it
// is (the glyphs of 01h-1Fh and 7Fh included, since a cell shows them), or
// for a character code page 437 lacks a glyph of the same shape where one is
// close (heavy, rounded and dashed box drawing as the light lines, eighth
// blocks as the half blocks, typographic quotes and dashes as ASCII, a
// Latin-1 letter as its letter without the accent, a check mark as the root
// sign). nullopt when nothing comes close.
[[nodiscard]] std::optional<std::uint8_t> cp437CellFor(char32_t codePoint);

}  // namespace platform
