#include "platform/key_decoder.h"

#include <cassert>
#include <span>

#include "platform/cp437.h"

namespace platform {
namespace {

constexpr std::uint8_t esc = 0x1B;

// ---------------------------------------------------------------------------
// The US layout: what each key types, unshifted and with Shift.

struct UsKey {
    std::uint8_t scan;
    char normal;
    char shifted;
};

constexpr UsKey usLayout[] = {
    {0x02, '1', '!'},  {0x03, '2', '@'}, {0x04, '3', '#'}, {0x05, '4', '$'}, {0x06, '5', '%'},
    {0x07, '6', '^'},  {0x08, '7', '&'}, {0x09, '8', '*'}, {0x0A, '9', '('}, {0x0B, '0', ')'},
    {0x0C, '-', '_'},  {0x0D, '=', '+'}, {0x10, 'q', 'Q'}, {0x11, 'w', 'W'}, {0x12, 'e', 'E'},
    {0x13, 'r', 'R'},  {0x14, 't', 'T'}, {0x15, 'y', 'Y'}, {0x16, 'u', 'U'}, {0x17, 'i', 'I'},
    {0x18, 'o', 'O'},  {0x19, 'p', 'P'}, {0x1A, '[', '{'}, {0x1B, ']', '}'}, {0x1E, 'a', 'A'},
    {0x1F, 's', 'S'},  {0x20, 'd', 'D'}, {0x21, 'f', 'F'}, {0x22, 'g', 'G'}, {0x23, 'h', 'H'},
    {0x24, 'j', 'J'},  {0x25, 'k', 'K'}, {0x26, 'l', 'L'}, {0x27, ';', ':'}, {0x28, '\'', '"'},
    {0x29, '`', '~'},  {0x2B, '\\', '|'}, {0x2C, 'z', 'Z'}, {0x2D, 'x', 'X'}, {0x2E, 'c', 'C'},
    {0x2F, 'v', 'V'},  {0x30, 'b', 'B'}, {0x31, 'n', 'N'}, {0x32, 'm', 'M'}, {0x33, ',', '<'},
    {0x34, '.', '>'},  {0x35, '/', '?'}, {0x39, ' ', ' '},
};

constexpr std::uint8_t u8(char c) { return static_cast<std::uint8_t>(c); }

// Control characters that are keys of their own rather than Ctrl with a key.
struct ControlKey {
    std::uint8_t byte;
    KeyEvent key;
};

constexpr ControlKey controlKeys[] = {
    {0x00, {0x00, 0x03, shiftCtrl}},  // Ctrl-@: Ctrl-2
    {0x08, {0x08, 0x0E, 0}},          // BS: Backspace
    {0x09, {0x09, 0x0F, 0}},          // HT: Tab
    {0x0D, {0x0D, 0x1C, 0}},          // CR: Enter
    {0x1B, {0x1B, 0x01, 0}},          // ESC: Esc
    {0x1C, {0x1C, 0x2B, shiftCtrl}},  // Ctrl-backslash
    {0x1D, {0x1D, 0x1B, shiftCtrl}},  // Ctrl-]
    {0x1E, {0x1E, 0x07, shiftCtrl}},  // Ctrl-^: Ctrl-6
    {0x1F, {0x1F, 0x0C, shiftCtrl}},  // Ctrl-_: Ctrl-minus
    {0x7F, {0x08, 0x0E, 0}},          // DEL: Backspace, as the PC gives it
};

constexpr std::array<KeyEvent, 128> asciiTable = [] {
    std::array<KeyEvent, 128> table{};
    for (const auto& k : usLayout) {
        table[u8(k.shifted)] = {u8(k.shifted), k.scan, shiftLeft};
        table[u8(k.normal)] = {u8(k.normal), k.scan, 0};  // after: space is both
    }
    for (std::uint8_t c = 0x01; c <= 0x1A; ++c)  // Ctrl-A to Ctrl-Z
        table[c] = {c, table[u8('a') + c - 1u].scan, shiftCtrl};
    for (const auto& k : controlKeys) table[k.byte] = k.key;
    return table;
}();

static_assert([] {
    for (const auto& k : asciiTable)
        if (k.scan == 0) return false;
    return true;
}(), "every ASCII character has a key");

// Alt with a key: no character, the key's scan code; the digit row has
// scan codes of its own with Alt, and so has Tab.
KeyEvent altKey(std::uint8_t byte) {
    KeyEvent key = asciiTable[byte & 0x7Fu];
    if (key.scan >= 0x02 && key.scan <= 0x0D) key.scan += 0x76;  // Alt-1 78h .. Alt-= 83h
    if ((byte & 0x7Fu) == 0x09) key.scan = 0xA5;                  // Alt-Tab
    return KeyEvent{0, key.scan, static_cast<std::uint8_t>(key.shift | shiftAlt)};
}

// ---------------------------------------------------------------------------
// The PC's special keys: character, and scan code unshifted, with Shift, with
// Ctrl and with Alt, as the BIOS reports them.

struct PcKey {
    std::uint8_t ch;
    std::uint8_t plain, withShift, withCtrl, withAlt;
    bool grey = false;  // a separate cursor or editing key, not on the keypad
};

constexpr PcKey f1{0, 0x3B, 0x54, 0x5E, 0x68};
constexpr PcKey f2{0, 0x3C, 0x55, 0x5F, 0x69};
constexpr PcKey f3{0, 0x3D, 0x56, 0x60, 0x6A};
constexpr PcKey f4{0, 0x3E, 0x57, 0x61, 0x6B};
constexpr PcKey f5{0, 0x3F, 0x58, 0x62, 0x6C};
constexpr PcKey f6{0, 0x40, 0x59, 0x63, 0x6D};
constexpr PcKey f7{0, 0x41, 0x5A, 0x64, 0x6E};
constexpr PcKey f8{0, 0x42, 0x5B, 0x65, 0x6F};
constexpr PcKey f9{0, 0x43, 0x5C, 0x66, 0x70};
constexpr PcKey f10{0, 0x44, 0x5D, 0x67, 0x71};
constexpr PcKey f11{0, 0x85, 0x87, 0x89, 0x8B};
constexpr PcKey f12{0, 0x86, 0x88, 0x8A, 0x8C};
constexpr PcKey home{0, 0x47, 0x47, 0x77, 0x97, true};
constexpr PcKey up{0, 0x48, 0x48, 0x8D, 0x98, true};
constexpr PcKey pageUp{0, 0x49, 0x49, 0x84, 0x99, true};
constexpr PcKey left{0, 0x4B, 0x4B, 0x73, 0x9B, true};
constexpr PcKey centre{0, 0x4C, 0x4C, 0x8F, 0x4C};  // keypad 5 without Num Lock
constexpr PcKey right{0, 0x4D, 0x4D, 0x74, 0x9D, true};
constexpr PcKey end{0, 0x4F, 0x4F, 0x75, 0x9F, true};
constexpr PcKey down{0, 0x50, 0x50, 0x91, 0xA0, true};
constexpr PcKey pageDown{0, 0x51, 0x51, 0x76, 0xA1, true};
constexpr PcKey insert{0, 0x52, 0x52, 0x92, 0xA2, true};
constexpr PcKey del{0, 0x53, 0x53, 0x93, 0xA3, true};
constexpr PcKey backTab{0, 0x0F, 0x0F, 0x0F, 0x0F};

// The numeric keypad with Num Lock on.
constexpr PcKey keypadKey(char ch, std::uint8_t scan) { return {u8(ch), scan, scan, scan, scan}; }

// One final byte of a sequence and the key it stands for, with the shift
// flags the sequence implies when it has no modifier parameter.
struct FinalKey {
    char final;
    PcKey key;
    std::uint8_t impliedShift;
};

// ESC [ final (xterm, tmux, the Linux console, rxvt's shifted arrows).
constexpr FinalKey csiFinals[] = {
    {'A', up, 0},    {'B', down, 0},   {'C', right, 0},   {'D', left, 0},
    {'E', centre, 0}, {'F', end, 0},   {'H', home, 0},    {'P', f1, 0},
    {'Q', f2, 0},    {'R', f3, 0},     {'S', f4, 0},      {'Z', backTab, shiftLeft},
    {'a', up, shiftLeft}, {'b', down, shiftLeft}, {'c', right, shiftLeft}, {'d', left, shiftLeft},
};

// ESC O final: cursor keys in application mode, PF1-PF4, the application
// keypad, rxvt's Ctrl arrows.
constexpr FinalKey ss3Finals[] = {
    {'A', up, 0},     {'B', down, 0},  {'C', right, 0},  {'D', left, 0},
    {'E', centre, 0}, {'F', end, 0},   {'H', home, 0},   {'P', f1, 0},
    {'Q', f2, 0},     {'R', f3, 0},    {'S', f4, 0},
    {'a', up, shiftCtrl}, {'b', down, shiftCtrl}, {'c', right, shiftCtrl}, {'d', left, shiftCtrl},
    {'M', keypadKey('\r', 0x1C), 0},  // keypad Enter
    {'j', keypadKey('*', 0x37), 0},   {'k', keypadKey('+', 0x4E), 0},
    {'l', keypadKey('+', 0x4E), 0},   // keypad comma: the PC's keypad + takes its place
    {'m', keypadKey('-', 0x4A), 0},   {'n', keypadKey('.', 0x53), 0},
    {'o', keypadKey('/', 0x35), 0},   {'p', keypadKey('0', 0x52), 0},
    {'q', keypadKey('1', 0x4F), 0},   {'r', keypadKey('2', 0x50), 0},
    {'s', keypadKey('3', 0x51), 0},   {'t', keypadKey('4', 0x4B), 0},
    {'u', keypadKey('5', 0x4C), 0},   {'v', keypadKey('6', 0x4D), 0},
    {'w', keypadKey('7', 0x47), 0},   {'x', keypadKey('8', 0x48), 0},
    {'y', keypadKey('9', 0x49), 0},
};

// ESC [ n ~ (VT220 style; 16 and 22 are gaps in the numbering).
struct NumberedKey {
    int number;
    PcKey key;
};

constexpr NumberedKey tildeKeys[] = {
    {1, home},  {2, insert}, {3, del},  {4, end},  {5, pageUp}, {6, pageDown}, {7, home},
    {8, end},   {11, f1},    {12, f2},  {13, f3},  {14, f4},    {15, f5},      {17, f6},
    {18, f7},   {19, f8},    {20, f9},  {21, f10}, {23, f11},   {24, f12},
};

// ESC [ [ A-E: the Linux console's F1-F5.
constexpr std::array<PcKey, 5> consoleFKeys = {f1, f2, f3, f4, f5};

KeyEvent makeKey(const PcKey& k, std::uint8_t shift) {
    // As the BIOS does: Alt wins over Ctrl, Ctrl over Shift.
    const std::uint8_t scan = (shift & shiftAlt)    ? k.withAlt
                              : (shift & shiftCtrl) ? k.withCtrl
                              : (shift & shiftLeft) ? k.withShift
                                                    : k.plain;
    return KeyEvent{k.ch, scan, shift, k.grey};
}

// The xterm modifier parameter: 1 + (1 Shift, 2 Alt, 4 Ctrl, 8 Meta).
std::uint8_t shiftFromModifier(int modifier) {
    if (modifier < 2) return 0;
    const int bits = modifier - 1;
    std::uint8_t shift = 0;
    if (bits & 1) shift |= shiftLeft;
    if (bits & (2 | 8)) shift |= shiftAlt;
    if (bits & 4) shift |= shiftCtrl;
    return shift;
}

// ---------------------------------------------------------------------------
// Parameters of a held sequence.

struct Params {
    static constexpr std::size_t max = 4;
    static constexpr int maxValue = 9999;
    std::array<int, max> value{};
    std::size_t count = 0;
};

// Reads decimal parameters separated by ';'. False for anything else (private
// markers, sub-parameters, intermediates) or too many parameters: such a
// sequence is no key of ours.
bool parseParams(std::span<const std::uint8_t> text, Params& p) {
    if (text.empty()) return true;
    p.count = 1;
    for (const std::uint8_t c : text) {
        if (c == ';') {
            if (p.count == Params::max) return false;
            ++p.count;
        } else if (c >= '0' && c <= '9') {
            int& v = p.value[p.count - 1];
            v = std::min(v * 10 + (c - '0'), Params::maxValue);
        } else {
            return false;
        }
    }
    return true;
}

const FinalKey* findFinal(std::span<const FinalKey> table, std::uint8_t final) {
    for (const auto& f : table)
        if (u8(f.final) == final) return &f;
    return nullptr;
}

const PcKey* findNumbered(int number) {
    for (const auto& k : tildeKeys)
        if (k.number == number) return &k.key;
    return nullptr;
}

// ESC [ params final. False when the sequence is not a key.
bool decodeCsi(const Params& p, std::uint8_t final, KeyEvent& key) {
    std::uint8_t implied = 0;
    switch (final) {
    case '~': break;
    case '$': implied = shiftLeft; break;              // rxvt Shift
    case '^': implied = shiftCtrl; break;              // rxvt Ctrl
    case '@': implied = shiftCtrl | shiftLeft; break;  // rxvt Ctrl-Shift
    default: {
        const FinalKey* f = findFinal(csiFinals, final);
        if (!f) return false;
        // ESC [ 1 ; m A, or the older ESC [ m A.
        const int modifier = p.count >= 2 ? p.value[1] : p.count == 1 ? p.value[0] : 1;
        key = makeKey(f->key,
                      static_cast<std::uint8_t>(f->impliedShift | shiftFromModifier(modifier)));
        return true;
    }
    }
    if (p.count == 0) return false;
    const PcKey* k = findNumbered(p.value[0]);
    if (!k) return false;
    const int modifier = p.count >= 2 ? p.value[1] : 1;
    key = makeKey(*k, static_cast<std::uint8_t>(implied | shiftFromModifier(modifier)));
    return true;
}

// ESC O params final; a parameter, if any, is the modifier (ESC O 5 P, ESC O 1 ; 5 P).
bool decodeSs3(const Params& p, std::uint8_t final, KeyEvent& key) {
    const FinalKey* f = findFinal(ss3Finals, final);
    if (!f) return false;
    const int modifier = p.count > 0 ? p.value[p.count - 1] : 1;
    key = makeKey(f->key, static_cast<std::uint8_t>(f->impliedShift | shiftFromModifier(modifier)));
    return true;
}

bool isParameterOrIntermediate(std::uint8_t b) { return b >= 0x20 && b <= 0x3F; }
bool isFinal(std::uint8_t b) { return b >= 0x40 && b <= 0x7E; }

// Bytes of a UTF-8 character that starts with `lead`; 0 when `lead` starts none.
std::size_t utf8Length(std::uint8_t lead) {
    if (lead >= 0xC2 && lead <= 0xDF) return 2;
    if (lead >= 0xE0 && lead <= 0xEF) return 3;
    if (lead >= 0xF0 && lead <= 0xF4) return 4;
    return 0;
}

}  // namespace

void DecodedKeys::push(KeyEvent key) {
    assert(count_ < capacity);
    if (count_ < capacity) keys_[count_++] = key;
}

KeyEvent asciiKey(std::uint8_t byte) {
    if (byte >= 0x80) return KeyEvent{byte, 0, 0};
    return asciiTable[byte];
}

KeyEvent streamKey(std::uint8_t byte) {
    KeyEvent key = asciiKey(byte);
    key.ch = byte;
    return key;
}

DecodedKeys KeyDecoder::feed(std::uint8_t byte) {
    DecodedKeys out;
    switch (state_) {
    case State::ground: state_ = onGround(byte, out); break;
    case State::escape: state_ = onEscape(byte, out); break;
    case State::csi: state_ = onCsi(byte, out); break;
    case State::consoleFKey: state_ = onConsoleFKey(byte, out); break;
    case State::ss3: state_ = onSs3(byte, out); break;
    case State::skip: state_ = onSkip(byte, out); break;
    case State::utf8: state_ = onUtf8(byte, out); break;
    }
    return out;
}

DecodedKeys KeyDecoder::flush() {
    DecodedKeys out;
    switch (state_) {
    case State::ground:
    case State::skip: break;
    case State::escape: out.push(asciiKey(esc)); break;
    case State::csi:
    case State::consoleFKey:
    case State::ss3:
        if (heldCount_ == 2) {
            out.push(altKey(held_[1]));  // ESC [ or ESC O typed as Alt-[ or Alt-O
        } else {
            for (std::size_t i = 0; i < heldCount_; ++i) out.push(asciiKey(held_[i]));
        }
        break;
    case State::utf8: out.push(altKey(held_[0])); break;
    }
    heldCount_ = 0;
    state_ = State::ground;
    return out;
}

KeyDecoder::State KeyDecoder::hold(std::uint8_t byte, State next) {
    if (heldCount_ == held_.size()) {  // overlong: skip the rest of it
        heldCount_ = 0;
        return State::skip;
    }
    held_[heldCount_++] = byte;
    return next;
}

// The byte cannot continue what is held: what is held is dropped and the
// byte starts afresh.
KeyDecoder::State KeyDecoder::abandon(std::uint8_t byte, DecodedKeys& out) {
    heldCount_ = 0;
    return onGround(byte, out);
}

KeyDecoder::State KeyDecoder::onGround(std::uint8_t byte, DecodedKeys& out) {
    heldCount_ = 0;
    if (byte == esc) return hold(byte, State::escape);
    if (byte < 0x80) {
        out.push(asciiKey(byte));
        return State::ground;
    }
    if (const std::size_t length = utf8Length(byte)) {
        utf8Length_ = length;
        return hold(byte, State::utf8);
    }
    out.push(altKey(byte));  // a meta byte: the key with bit 7 set
    return State::ground;
}

KeyDecoder::State KeyDecoder::onEscape(std::uint8_t byte, DecodedKeys& out) {
    if (byte == '[') return hold(byte, State::csi);
    if (byte == 'O') return hold(byte, State::ss3);
    if (byte == esc) {  // Esc typed twice: the first is a key, the second may start a sequence
        out.push(asciiKey(esc));
        return State::escape;
    }
    if (byte < 0x80) {
        out.push(altKey(byte));
        heldCount_ = 0;
        return State::ground;
    }
    out.push(asciiKey(esc));
    return abandon(byte, out);
}

KeyDecoder::State KeyDecoder::onCsi(std::uint8_t byte, DecodedKeys& out) {
    if (byte == '[' && heldCount_ == 2) return hold(byte, State::consoleFKey);
    if (byte == '$' || isFinal(byte)) {  // rxvt ends Shift keys with '$'
        Params p;
        KeyEvent key;
        const std::span<const std::uint8_t> text(held_.data() + 2, heldCount_ - 2);
        if (parseParams(text, p) && decodeCsi(p, byte, key)) out.push(key);
        heldCount_ = 0;
        return State::ground;
    }
    if (isParameterOrIntermediate(byte)) return hold(byte, State::csi);
    return abandon(byte, out);
}

KeyDecoder::State KeyDecoder::onConsoleFKey(std::uint8_t byte, DecodedKeys& out) {
    if (isFinal(byte)) {
        if (byte >= 'A' && byte <= 'E') out.push(makeKey(consoleFKeys[byte - 'A'], 0));
        heldCount_ = 0;
        return State::ground;
    }
    if (isParameterOrIntermediate(byte)) {
        heldCount_ = 0;
        return State::skip;
    }
    return abandon(byte, out);
}

KeyDecoder::State KeyDecoder::onSs3(std::uint8_t byte, DecodedKeys& out) {
    if (isFinal(byte)) {
        Params p;
        KeyEvent key;
        const std::span<const std::uint8_t> text(held_.data() + 2, heldCount_ - 2);
        if (parseParams(text, p) && decodeSs3(p, byte, key)) out.push(key);
        heldCount_ = 0;
        return State::ground;
    }
    if (isParameterOrIntermediate(byte)) return hold(byte, State::ss3);
    return abandon(byte, out);
}

KeyDecoder::State KeyDecoder::onSkip(std::uint8_t byte, DecodedKeys& out) {
    if (isFinal(byte)) return State::ground;
    if (isParameterOrIntermediate(byte)) return State::skip;
    return abandon(byte, out);
}

KeyDecoder::State KeyDecoder::onUtf8(std::uint8_t byte, DecodedKeys& out) {
    if (byte < 0x80 || byte > 0xBF) {  // not a continuation: the lead byte was a meta key
        out.push(altKey(held_[0]));
        return abandon(byte, out);
    }
    const State next = hold(byte, State::utf8);
    if (heldCount_ < utf8Length_) return next;
    finishUtf8(out);
    heldCount_ = 0;
    return State::ground;
}

void KeyDecoder::finishUtf8(DecodedKeys& out) {
    char32_t cp = held_[0] & (0x7Fu >> utf8Length_);
    for (std::size_t i = 1; i < utf8Length_; ++i) cp = (cp << 6) | (held_[i] & 0x3Fu);
    constexpr std::array<char32_t, 5> smallest = {0, 0, 0x80, 0x800, 0x10000};
    const bool valid =
        cp >= smallest[utf8Length_] && cp <= 0x10FFFF && !(cp >= 0xD800 && cp <= 0xDFFF);
    if (!valid) return;  // overlong or a surrogate: no character
    const std::optional<std::uint8_t> byte = cp437FromUnicode(cp);
    out.push(KeyEvent{byte.value_or(0), 0, 0, false, cp});
}

}  // namespace platform
