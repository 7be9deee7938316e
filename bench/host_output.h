// Host output of the kinds a session sees, for the benchmarks: plain text,
// colours, cursor addressing and erases, scrolling inside a region, and all
// of them mixed. Generated from a fixed seed, so every run gets the same bytes.
#pragma once

#include <cstddef>
#include <cstdint>
#include <string>

namespace bench {

inline constexpr std::size_t outputSize = 4u << 20;

class Generator {
  public:
    std::uint32_t next(std::uint32_t bound) {
        state_ = state_ * 1664525u + 1013904223u;
        return (state_ >> 8) % bound;
    }
    void word(std::string& out) {
        const std::uint32_t length = 1 + next(9);
        for (std::uint32_t i = 0; i < length; ++i) out += static_cast<char>('a' + next(26));
    }
    void line(std::string& out) {
        const std::size_t start = out.size();
        while (out.size() - start < 60 + next(18)) {
            word(out);
            out += ' ';
        }
        out += "\r\n";
    }
    void number(std::string& out, std::uint32_t from, std::uint32_t to) {
        out += std::to_string(from + next(to - from + 1));
    }

  private:
    std::uint32_t state_ = 20240601u;
};

inline void textChunk(Generator& g, std::string& out) {
    g.line(out);
}

inline void colourChunk(Generator& g, std::string& out) {
    for (int i = 0; i < 8; ++i) {
        out += "\x1b[";
        out += g.next(2) == 0 ? "0;" : "1;";
        g.number(out, 30, 37);
        out += 'm';
        g.word(out);
        out += "\x1b[0m ";
    }
    out += "\r\n";
}

inline void cursorChunk(Generator& g, std::string& out) {
    out += "\x1b[";
    g.number(out, 1, 24);
    out += ';';
    g.number(out, 1, 70);
    out += 'H';
    g.word(out);
    switch (g.next(4)) {
        case 0:
            out += "\x1b[K";
            break;
        case 1:
            out += "\x1b[2A";
            break;
        case 2:
            out += "\x1b[B\x1b[3D";
            break;
        default:
            out += "\x1b[5C";
            break;
    }
}

inline void scrollChunk(Generator& g, std::string& out) {
    out += "\x1b[2;20r\x1b[20;1H";
    for (int i = 0; i < 4; ++i) g.line(out);
    out += "\x1b[2;1H\x1bM\x1bM\x1b[r\x1b[24;1H\n";
}

using Chunk = void (*)(Generator&, std::string&);
constexpr Chunk chunks[] = {textChunk, colourChunk, cursorChunk, scrollChunk};

enum Kind { text, colour, cursor, scroll, mixed };

// One kind of chunk only, or a mix of all.
inline std::string hostOutput(Kind kind, std::size_t size = outputSize) {
    Generator g;
    std::string out;
    out.reserve(size + 1024);
    while (out.size() < size) {
        const Chunk chunk = kind == mixed ? chunks[g.next(4)] : chunks[kind];
        chunk(g, out);
    }
    return out;
}

}  // namespace bench
