/*
 * Packs and unpacks 32-bit instruction words. The SIZE_ constants give the field widths, the POS_
 * and MAXARG_ constants are derived from them, and the Get, Set and Create helpers build on those.
 * Two tables indexed by opcode describe the operands and give printable names. The helpers do no
 * range checks, so a caller must keep each argument within its MAXARG_ limit.
 */
#pragma once
// The Lua 5.0 instruction set: 35 opcodes in a 32-bit word with fields
// OP (bits 0-5), C (6-14), B (15-23), A (24-31); Bx spans B and C.
// Shared by the compiler, the code checker, the chunk reader and the virtual machine.

#include <cstdint>

namespace Lua50 {

using Instruction = uint32_t;

// The order fixes the numbers stored in bits 0-5 and the index into kOpProperties and kOpNames, so
// a new or moved entry must change all three together with NUM_OPCODES.
enum OpCode : uint8_t {
    OP_MOVE, OP_LOADK, OP_LOADBOOL, OP_LOADNIL, OP_GETUPVAL, OP_GETGLOBAL, OP_GETTABLE,
    OP_SETGLOBAL, OP_SETUPVAL, OP_SETTABLE, OP_NEWTABLE, OP_SELF, OP_ADD, OP_SUB, OP_MUL,
    OP_DIV, OP_POW, OP_UNM, OP_NOT, OP_CONCAT, OP_JMP, OP_EQ, OP_LT, OP_LE, OP_TEST,
    OP_CALL, OP_TAILCALL, OP_RETURN, OP_FORLOOP, OP_TFORLOOP, OP_TFORPREP, OP_SETLIST,
    OP_SETLISTO, OP_CLOSE, OP_CLOSURE
};

// Six bits can hold 0 to 63 but only 0 to 34 are opcodes, so an opcode taken from unchecked code
// must be compared with this before it indexes a table.
constexpr int NUM_OPCODES = 35;

enum OpMode : uint8_t { iABC, iABx, iAsBx };

constexpr int SIZE_OP = 6;
constexpr int SIZE_A = 8;
constexpr int SIZE_B = 9;
constexpr int SIZE_C = 9;
constexpr int SIZE_Bx = SIZE_B + SIZE_C;
constexpr int POS_C = SIZE_OP;
constexpr int POS_B = POS_C + SIZE_C;
constexpr int POS_A = POS_B + SIZE_B;
constexpr int POS_Bx = POS_C;

constexpr int MAXARG_A = (1 << SIZE_A) - 1;
constexpr int MAXARG_B = (1 << SIZE_B) - 1;
constexpr int MAXARG_C = (1 << SIZE_C) - 1;
constexpr int MAXARG_Bx = (1 << SIZE_Bx) - 1;
// Half of 262143, rounded down: 131071. A signed argument is stored with this added, so sBx runs
// from -131071 (Bx 0) to 131072 (Bx 262143).
constexpr int MAXARG_sBx = MAXARG_Bx >> 1;
constexpr int NO_REG = MAXARG_A;

// Registers and constants share operand space: values at or above MAXSTACK name constants.
constexpr int MAXSTACK = 250;
// SETLIST carries only the table and the index of the last item, so whatever executes it has to
// use the same batch size as the parser.
constexpr int LFIELDS_PER_FLUSH = 32;

constexpr OpCode GetOpCode(Instruction i) { return static_cast<OpCode>(i & 0x3F); }
constexpr int GetArgA(Instruction i) { return static_cast<int>(i >> POS_A); }
constexpr int GetArgB(Instruction i) { return static_cast<int>((i >> POS_B) & MAXARG_B); }
constexpr int GetArgC(Instruction i) { return static_cast<int>((i >> POS_C) & MAXARG_C); }
constexpr int GetArgBx(Instruction i) { return static_cast<int>((i >> POS_Bx) & MAXARG_Bx); }
constexpr int GetArgsBx(Instruction i) { return GetArgBx(i) - MAXARG_sBx; }

// Arguments are not masked. A b of 512 would land on bit 24 and change A, and a b of -1 would set
// every bit from B upward.
constexpr Instruction CreateABC(OpCode op, int a, int b, int c) {
    return static_cast<Instruction>(op) | (static_cast<Instruction>(a) << POS_A) |
           (static_cast<Instruction>(b) << POS_B) | (static_cast<Instruction>(c) << POS_C);
}
constexpr Instruction CreateABx(OpCode op, int a, int bx) {
    return static_cast<Instruction>(op) | (static_cast<Instruction>(a) << POS_A) |
           (static_cast<Instruction>(bx) << POS_Bx);
}
constexpr Instruction CreateAsBx(OpCode op, int a, int sbx) { return CreateABx(op, a, sbx + MAXARG_sBx); }

// The field is cleared first, since OR alone would keep old bits. This lets the parser fill in the
// sizes of NEWTABLE after the instruction has been emitted.
constexpr Instruction SetArgA(Instruction i, int a) {
    return (i & ~(static_cast<Instruction>(MAXARG_A) << POS_A)) | (static_cast<Instruction>(a) << POS_A);
}
constexpr Instruction SetArgB(Instruction i, int b) {
    return (i & ~(static_cast<Instruction>(MAXARG_B) << POS_B)) | (static_cast<Instruction>(b) << POS_B);
}
constexpr Instruction SetArgC(Instruction i, int c) {
    return (i & ~(static_cast<Instruction>(MAXARG_C) << POS_C)) | (static_cast<Instruction>(c) << POS_C);
}
constexpr Instruction SetArgBx(Instruction i, int bx) {
    return (i & ~(static_cast<Instruction>(MAXARG_Bx) << POS_Bx)) | (static_cast<Instruction>(bx) << POS_Bx);
}
constexpr Instruction SetArgsBx(Instruction i, int sbx) { return SetArgBx(i, sbx + MAXARG_sBx); }

// B and C hold up to 511, which leaves the 262 values from 250 to 511 for constants.
constexpr bool IsConstant(int rk) { return rk >= MAXSTACK; }

// Properties the code checker reads: operand kinds, whether R(A) is written, test instructions.
struct OpProperties {
    OpMode mode;
    // With both B flags false, B is a plain number or unused, as in LOADBOOL.
    bool bIsRegister;
    bool bIsRK;
    bool cIsRK;
    // False for CALL and TFORLOOP, where the registers written depend on C too, so a reader of
    // this table has to handle them by opcode.
    bool setsA;
    // True for LOADK and the two global opcodes. CLOSURE also uses Bx, but as the index of a
    // nested function.
    bool bxIsConstant;
    // A test is paired with the jump that follows it. TFORLOOP counts as one, and the parser emits
    // a jump right after it.
    bool isTest;
};

constexpr OpProperties kOpProperties[NUM_OPCODES] = {
    /* MOVE      */ {iABC, true, false, false, true, false, false},
    /* LOADK     */ {iABx, false, false, false, true, true, false},
    /* LOADBOOL  */ {iABC, false, false, false, true, false, false},
    /* LOADNIL   */ {iABC, true, false, false, true, false, false},
    /* GETUPVAL  */ {iABC, false, false, false, true, false, false},
    /* GETGLOBAL */ {iABx, false, false, false, true, true, false},
    /* GETTABLE  */ {iABC, true, false, true, true, false, false},
    /* SETGLOBAL */ {iABx, false, false, false, false, true, false},
    /* SETUPVAL  */ {iABC, false, false, false, false, false, false},
    /* SETTABLE  */ {iABC, false, true, true, false, false, false},
    /* NEWTABLE  */ {iABC, false, false, false, true, false, false},
    /* SELF      */ {iABC, true, false, true, true, false, false},
    /* ADD       */ {iABC, false, true, true, true, false, false},
    /* SUB       */ {iABC, false, true, true, true, false, false},
    /* MUL       */ {iABC, false, true, true, true, false, false},
    /* DIV       */ {iABC, false, true, true, true, false, false},
    /* POW       */ {iABC, false, true, true, true, false, false},
    /* UNM       */ {iABC, true, false, false, true, false, false},
    /* NOT       */ {iABC, true, false, false, true, false, false},
    /* CONCAT    */ {iABC, true, false, true, true, false, false},
    /* JMP       */ {iAsBx, false, false, false, false, false, false},
    /* EQ        */ {iABC, false, true, true, false, false, true},
    /* LT        */ {iABC, false, true, true, false, false, true},
    /* LE        */ {iABC, false, true, true, false, false, true},
    /* TEST      */ {iABC, true, false, false, true, false, true},
    /* CALL      */ {iABC, false, false, false, false, false, false},
    /* TAILCALL  */ {iABC, false, false, false, false, false, false},
    /* RETURN    */ {iABC, false, false, false, false, false, false},
    /* FORLOOP   */ {iAsBx, false, false, false, false, false, false},
    /* TFORLOOP  */ {iABC, false, false, false, false, false, true},
    /* TFORPREP  */ {iAsBx, false, false, false, false, false, false},
    /* SETLIST   */ {iABx, false, false, false, false, false, false},
    /* SETLISTO  */ {iABx, false, false, false, false, false, false},
    /* CLOSE     */ {iABC, false, false, false, false, false, false},
    /* CLOSURE   */ {iABx, false, false, false, true, false, false},
};

constexpr const char* kOpNames[NUM_OPCODES] = {
    "MOVE", "LOADK", "LOADBOOL", "LOADNIL", "GETUPVAL", "GETGLOBAL", "GETTABLE", "SETGLOBAL",
    "SETUPVAL", "SETTABLE", "NEWTABLE", "SELF", "ADD", "SUB", "MUL", "DIV", "POW", "UNM", "NOT",
    "CONCAT", "JMP", "EQ", "LT", "LE", "TEST", "CALL", "TAILCALL", "RETURN", "FORLOOP",
    "TFORLOOP", "TFORPREP", "SETLIST", "SETLISTO", "CLOSE", "CLOSURE",
};

}  // namespace Lua50
