/*
 * Turns a plain description of a Lua function into the bytes of a binary chunk without validating
 * it, so a test can write a broken chunk as easily as a valid one. Chunk puts a header before the
 * encoded main function, and Function calls itself for nested functions. Multi-byte values go
 * through Word or Double, which share the byte order chosen at construction; Header announces that
 * same order in its endianness byte.
 */
#pragma once
// Builds binary chunks byte by byte for loader and checker tests.

#include <cstdint>
#include <cstring>
#include <string>
#include <utility>
#include <vector>

#include "Lua50/Opcodes.h"

namespace Lua50Test {

struct ChunkConstant {
    ChunkConstant(int t, double n = 0, std::string s = "") : type(t), number(n), text(std::move(s)) {}
    int type;  // 0 nil, 3 number, 4 string; anything else to test rejection
    double number;
    std::string text;
};

struct ChunkFunction {
    std::string source;  // empty: inherit (size 0)
    int lineDefined = 0;
    int nups = 0;
    int numparams = 0;
    int isVararg = 0;
    int maxStack = 2;
    std::vector<int> lines;
    std::vector<ChunkConstant> constants;
    std::vector<ChunkFunction> functions;
    std::vector<uint32_t> code;
    // Written with its own count, independent of nups, so a test can make the two disagree.
    std::vector<std::string> upvalueNames;
};

class ChunkBuilder {
public:
    explicit ChunkBuilder(bool bigEndian = false) : big_(bigEndian) {}

    std::string Header(int numberSize = 8, double test = 31415926.0) {
        std::string h = "\x1bLua";
        h += static_cast<char>(0x50);
        h += static_cast<char>(big_ ? 0 : 1);
        // Sizes of int, size_t and instruction, then the bit widths of OP, A, B and C, at offsets
        // 6 to 12 of a 22-byte header.
        h += std::string("\x04\x04\x04\x06\x08\x09\x09", 7);
        // Another numberSize changes this byte alone; the test number after it still takes 8
        // bytes.
        h += static_cast<char>(numberSize);
        Double(h, test);
        return h;
    }

    std::string Function(const ChunkFunction& f) {
        std::string out;
        String(out, f.source);
        Int(out, f.lineDefined);
        out += static_cast<char>(f.nups);
        out += static_cast<char>(f.numparams);
        out += static_cast<char>(f.isVararg);
        out += static_cast<char>(f.maxStack);
        Int(out, static_cast<int>(f.lines.size()));
        for (int l : f.lines) Int(out, l);
        Int(out, 0);  // no locals
        Int(out, static_cast<int>(f.upvalueNames.size()));
        for (const std::string& n : f.upvalueNames) String(out, n);
        Int(out, static_cast<int>(f.constants.size()));
        for (const ChunkConstant& k : f.constants) {
            out += static_cast<char>(k.type);
            if (k.type == 3) Double(out, k.number);
            if (k.type == 4) String(out, k.text);
        }
        Int(out, static_cast<int>(f.functions.size()));
        for (const ChunkFunction& p : f.functions) out += Function(p);
        Int(out, static_cast<int>(f.code.size()));
        for (uint32_t i : f.code) Word(out, i);
        return out;
    }

    std::string Chunk(const ChunkFunction& main) { return Header() + Function(main); }

    void Word(std::string& out, uint32_t x) const {
        for (int i = 0; i < 4; i++) {
            // 0x01020304 goes out as 01 02 03 04 when big_, since the first shift is then 24, and
            // as 04 03 02 01 otherwise.
            int shift = big_ ? 8 * (3 - i) : 8 * i;
            out += static_cast<char>((x >> shift) & 0xFF);
        }
    }
    void Int(std::string& out, int x) const { Word(out, static_cast<uint32_t>(x)); }
    void Double(std::string& out, double d) const {
        uint64_t bits;
        memcpy(&bits, &d, 8);
        for (int i = 0; i < 8; i++) {
            int shift = big_ ? 8 * (7 - i) : 8 * i;
            out += static_cast<char>((bits >> shift) & 0xFF);
        }
    }
    void String(std::string& out, const std::string& s) const {
        // The length counts the closing zero, so "name" is written as 5 and five bytes, which
        // leaves 0 free to mean no string.
        if (s.empty()) {
            Word(out, 0);
            return;
        }
        Word(out, static_cast<uint32_t>(s.size() + 1));
        out += s;
        out += '\0';
    }

private:
    bool big_;
};

// `return K(0)` as a main function.
inline ChunkFunction ReturnConstant(const ChunkConstant& k) {
    ChunkFunction f;
    f.source = "=test";
    f.constants = {k};
    f.code = {Lua50::CreateABx(Lua50::OP_LOADK, 0, 0), Lua50::CreateABC(Lua50::OP_RETURN, 0, 2, 0),
              Lua50::CreateABC(Lua50::OP_RETURN, 0, 1, 0)};
    // One entry per instruction: a test that changes the number of instructions must resize this
    // too, or the checker rejects the chunk for the mismatch.
    f.lines = {1, 1, 1};
    return f;
}

}  // namespace Lua50Test
