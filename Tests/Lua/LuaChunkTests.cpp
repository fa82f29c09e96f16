// The chunk reader and writer (fixed 4-byte sizes, 8-byte doubles, either byte order),
// the code checker, and the engine's runtime-error formatter.

#include <gtest/gtest.h>

#include <algorithm>
#include <ctime>
#include <string>

#include "Lua50/lua50.h"
#include "Lua50/lua50aux.h"
#include "Lua50/lua50lib.h"
#include "LuaChunkBuilder.h"

namespace {

using namespace Lua50;
using Lua50Test::ChunkBuilder;
using Lua50Test::ChunkConstant;
using Lua50Test::ChunkFunction;

// Gives each test a fresh state with the base and string libraries. The stack is emptied after the
// libraries open, so a test's first push lands at index 1, which the error handler test relies on.
class ChunkTest : public ::testing::Test {
protected:
    void SetUp() override {
        L = lua50_open();
        lua50open_base(L);
        lua50open_string(L);
        lua50_settop(L, 0);
    }
    void TearDown() override { lua50_close(L); }

    std::string DumpSource(const std::string& source) {
        EXPECT_EQ(lua50L_loadbuffer(L, source.data(), source.size(), "=test"), 0) << lua50_tostring(L, -1);
        std::string out;
        // The dump may arrive in several pieces, so the callback appends each one to the string
        // passed as user data.
        lua50_dump(L, [](lua50_State*, const void* p, size_t sz, void* d) {
            static_cast<std::string*>(d)->append(static_cast<const char*>(p), sz);
            return 1;
        }, &out);
        lua50_pop(L, 1);
        return out;
    }

    // Loads bytes as chunk "=test"; returns the status and leaves the function or message.
    int Load(const std::string& bytes, const char* name = "=test") {
        // The size is passed explicitly because chunks contain zero bytes, at which a C string
        // would end.
        return lua50L_loadbuffer(L, bytes.data(), bytes.size(), name);
    }

    std::string LoadError(const std::string& bytes) {
        int status = Load(bytes);
        EXPECT_EQ(status, LUA50_ERRRUN);
        // If the load succeeds against expectation, a function is on top and tostring gives null;
        // the empty string then makes the caller's comparison fail instead of crashing the test.
        std::string message = lua50_tostring(L, -1) ? lua50_tostring(L, -1) : "";
        lua50_pop(L, 1);
        return message;
    }

    // Compiles source text, runs it without an error handler and returns the message. The chunk
    // name is passed on unchanged, since the formatter derives the position text from it.
    std::string RunForError(const std::string& source, const char* chunkname) {
        EXPECT_EQ(lua50L_loadbuffer(L, source.data(), source.size(), chunkname), 0);
        EXPECT_NE(lua50_pcall(L, 0, 0, 0), 0);
        std::string message = lua50_tostring(L, -1);
        lua50_pop(L, 1);
        return message;
    }

    lua50_State* L = nullptr;
};

TEST_F(ChunkTest, WriterEmitsFixedSizesLittleEndianAndDoubleTestNumber) {
    std::string chunk = DumpSource("return 1");
    ChunkBuilder expected;
    ASSERT_GE(chunk.size(), 22u);
    // The first 22 bytes are the complete header, so this compares signature, version, byte order,
    // sizes and test number at once.
    EXPECT_EQ(chunk.substr(0, 22), expected.Header());
}

TEST_F(ChunkTest, DumpedChunkReloadsAndRuns) {
    std::string chunk = DumpSource("local s = 'y' return function(x) return x .. s end, 'k', 2.5");
    ASSERT_EQ(Load(chunk), 0) << lua50_tostring(L, -1);
    ASSERT_EQ(lua50_pcall(L, 0, 3, 0), 0);
    EXPECT_STREQ(lua50_tostring(L, -2), "k");
    EXPECT_EQ(lua50_tonumber(L, -1), 2.5f);
    // The three results are the function, "k" and 2.5 from bottom to top. Popping two leaves the
    // function ready to be called with "x", and "xy" shows that its upvalue s works after the
    // reload.
    lua50_pop(L, 2);
    lua50_pushstring(L, "x");
    ASSERT_EQ(lua50_pcall(L, 1, 1, 0), 0);
    EXPECT_STREQ(lua50_tostring(L, -1), "xy");
}

TEST_F(ChunkTest, ChunkWithEndiannessZeroIsReadByteReversed) {
    ChunkFunction f = Lua50Test::ReturnConstant({3, 1234.5});
    // The code does not use this constant; it makes the reader reverse a string length as well as
    // the counts, instructions and doubles.
    f.constants.push_back({4, 0, "text"});
    std::string big = ChunkBuilder(true).Chunk(f);
    ASSERT_EQ(Load(big), 0) << lua50_tostring(L, -1);
    ASSERT_EQ(lua50_pcall(L, 0, 1, 0), 0);
    EXPECT_EQ(lua50_tonumber(L, -1), 1234.5f);
}

TEST_F(ChunkTest, NumberConstantIsNarrowedToNearestFloat) {
    // The float nearest to 0.1 lies above the double, so cutting off the extra bits would give the
    // next float below 0.1f and fail the comparison.
    ChunkFunction f = Lua50Test::ReturnConstant({3, 0.1});
    ASSERT_EQ(Load(ChunkBuilder().Chunk(f)), 0) << lua50_tostring(L, -1);
    ASSERT_EQ(lua50_pcall(L, 0, 1, 0), 0);
    EXPECT_EQ(lua50_tonumber(L, -1), 0.1f);
}

TEST_F(ChunkTest, HeaderChecksGiveExactMessages) {
    ChunkBuilder b;
    std::string body = b.Function(Lua50Test::ReturnConstant({0}));
    std::string header = b.Header();
    // Replaces one header byte of a valid chunk, so a single check can fail. The offset picks the
    // field: 4 is the version, with 0x51 read as 5.1, 6 to 12 are the sizes and 13 is the number
    // size.
    auto withByte = [&](size_t offset, char value) {
        std::string h = header;
        h[offset] = value;
        return h + body;
    };
    struct Case {
        std::string chunk;
        const char* message;
    };
    // The two truncated chunks stop in different places: 10 header bytes end just before the size
    // of A, and dropping 3 bytes from the body cuts into the last instruction.
    const Case cases[] = {
        {withByte(3, 'x'), "bad signature in test"},
        {withByte(4, 0x51), "test too new: read version 5.1; expected at most 5.0"},
        {withByte(4, 0x40), "test too old: read version 4.0; expected at least 5.0"},
        {withByte(6, 8), "virtual machine mismatch in test: size of int is 4 but read 8"},
        {withByte(7, 8), "virtual machine mismatch in test: size of lua50_size_t is 4 but read 8"},
        {withByte(8, 8), "virtual machine mismatch in test: size of lua50_Instruction is 4 but read 8"},
        {withByte(9, 7), "virtual machine mismatch in test: size of OP is 6 but read 7"},
        {withByte(10, 9), "virtual machine mismatch in test: size of A is 8 but read 9"},
        {withByte(11, 8), "virtual machine mismatch in test: size of B is 9 but read 8"},
        {withByte(12, 8), "virtual machine mismatch in test: size of C is 9 but read 8"},
        {withByte(13, 4), "virtual machine mismatch in test: size of number is 8 but read 4"},
        {b.Header(8, 3.0) + body, "unknown number format in test"},
        {header.substr(0, 10), "unexpected end of file in test"},
        {header + body.substr(0, body.size() - 3), "unexpected end of file in test"},
    };
    for (const Case& c : cases) EXPECT_EQ(LoadError(c.chunk), c.message);
}

TEST_F(ChunkTest, FunctionFieldChecksGiveExactMessages) {
    ChunkBuilder b;
    ChunkFunction badConstant = Lua50Test::ReturnConstant({1});
    // One upvalue name is written while nups stays 0, which gives the "read 1; expected 0" in the
    // message.
    ChunkFunction badUpvalueNames = Lua50Test::ReturnConstant({0});
    badUpvalueNames.upvalueNames = {"a"};
    // The chunk ends right after lineDefined, so the sign must be checked as the integer is read;
    // otherwise the next read would report an unexpected end of file.
    std::string negative = b.Header();
    b.String(negative, "=test");
    b.Int(negative, -5);
    EXPECT_EQ(LoadError(b.Chunk(badConstant)), "bad constant type (1) in test");
    EXPECT_EQ(LoadError(b.Chunk(badUpvalueNames)), "bad nupvalues in test: read 1; expected 0");
    EXPECT_EQ(LoadError(negative), "bad integer in test");
}

TEST_F(ChunkTest, ChunkNameStartingWithEscapeIsCalledBinaryString) {
    // These 12 bytes contain no zero, so c_str passes them whole as the name. They stop just
    // before the size of C, and the message must not print the raw bytes.
    std::string chunk = ChunkBuilder().Header().substr(0, 12);
    ASSERT_EQ(Load(chunk, chunk.c_str()), LUA50_ERRRUN);
    EXPECT_STREQ(lua50_tostring(L, -1), "unexpected end of file in binary string");
}

TEST_F(ChunkTest, HugeCountsFailWithoutAllocating) {
    ChunkBuilder b;
    std::string chunk = b.Header();
    b.String(chunk, "=test");
    b.Int(chunk, 0);
    // The four single-byte fields, with a frame size of 2. The explicit length keeps the leading
    // zeros, which would otherwise end the string at once.
    chunk += std::string("\0\0\0\2", 4);
    // At 4 bytes an entry this count asks for about 8 GB, so the expected message shows that the
    // reader noticed the missing data before trying to get the memory.
    b.Int(chunk, 0x7FFFFFFF);  // line info count far beyond the data
    EXPECT_EQ(LoadError(chunk), "unexpected end of file in test");
}

TEST_F(ChunkTest, LoaderErrorsGoThroughTheErrorHandler) {
    std::string chunk = ChunkBuilder().Header().substr(0, 5);
    // The handler is pushed first and so sits at index 1, the index given to pcall as its last
    // argument; the function and its argument go above it.
    lua50_pushcfunction(L, [](lua50_State* S) {
        lua50_pushfstring(S, "handled: %s", lua50_tostring(S, 1));
        return 1;
    });
    lua50_pushcfunction(L, [](lua50_State* S) {
        // The handler runs twice: once when the loader raises the error inside loadbuffer, and
        // again when lua50_error rethrows the message already handled. Hence the doubled "handled:
        // " in the expected text.
        if (lua50L_loadbuffer(S, lua50_tostring(S, 1), lua50_strlen(S, 1), "=inner") != 0) lua50_error(S);
        return 1;
    });
    lua50_pushlstring(L, chunk.data(), chunk.size());
    ASSERT_EQ(lua50_pcall(L, 1, 1, 1), LUA50_ERRRUN);
    EXPECT_STREQ(lua50_tostring(L, -1), "handled: handled: unexpected end of file in inner");
}

TEST_F(ChunkTest, CheckerRejectsMalformedCode) {
    using namespace Lua50;
    // The valid starting point: LOADK and two RETURNs, a frame of 2 registers, one string
    // constant, no upvalues and no nested functions. The cases below each break one rule of it.
    auto base = [] { return Lua50Test::ReturnConstant({4, 0, "name"}); };
    struct Case {
        const char* what;
        ChunkFunction f;
    };
    std::vector<Case> cases;
    auto add = [&](const char* what, auto change) {
        ChunkFunction f = base();
        change(f);
        cases.push_back({what, f});
    };
    add("last instruction is not RETURN", [](ChunkFunction& f) { f.code.back() = CreateABC(OP_MOVE, 0, 0, 0); });
    // The lines are cleared along with the code so that the two sizes still agree and the empty
    // code itself is what gets rejected.
    add("no code", [](ChunkFunction& f) { f.code.clear(); f.lines.clear(); });
    add("register beyond the frame", [](ChunkFunction& f) { f.code[0] = CreateABx(OP_LOADK, 2, 0); });
    add("constant index out of range", [](ChunkFunction& f) { f.code[0] = CreateABx(OP_LOADK, 0, 1); });
    // Operands from MAXSTACK upwards name constants, so MAXSTACK + 1 is constant 1, while the
    // function has constant 0 alone.
    add("RK constant out of range", [](ChunkFunction& f) { f.code[0] = CreateABC(OP_ADD, 0, MAXSTACK + 1, 0); });
    add("global name is not a string", [](ChunkFunction& f) {
        f.constants[0] = {3, 1};
        f.code[0] = CreateABx(OP_GETGLOBAL, 0, 0);
    });
    add("jump out of range", [](ChunkFunction& f) { f.code[0] = CreateAsBx(OP_JMP, 0, 10); });
    // Offsets count from the following instruction: -2 at instruction 0 leads to 0 + 1 - 2 = -1.
    add("jump before the start", [](ChunkFunction& f) { f.code[0] = CreateAsBx(OP_JMP, 0, -2); });
    // A comparison must be followed by the jump it controls, but here a RETURN comes next.
    add("test without jump", [](ChunkFunction& f) { f.code[0] = CreateABC(OP_EQ, 0, 0, 0); });
    add("unknown opcode", [](ChunkFunction& f) { f.code[0] = 40; });
    add("upvalue index beyond the closure", [](ChunkFunction& f) { f.code[0] = CreateABC(OP_GETUPVAL, 0, 0, 0); });
    add("closure without prototype", [](ChunkFunction& f) { f.code[0] = CreateABx(OP_CLOSURE, 0, 0); });
    // CLOSURE takes one following MOVE or GETUPVAL for each upvalue of the nested function. The
    // inner function declares one upvalue, and a LOADNIL stands in that place.
    add("closure missing upvalue instructions", [](ChunkFunction& f) {
        ChunkFunction inner = Lua50Test::ReturnConstant({0});
        inner.source.clear();
        inner.nups = 1;
        f.functions = {inner};
        f.code[0] = CreateABx(OP_CLOSURE, 0, 0);
        f.code[1] = CreateABC(OP_LOADNIL, 0, 0, 0);
    });
    add("open call not followed by a consumer", [](ChunkFunction& f) {
        // C = 0 leaves the number of results open, so the next instruction has to be one that
        // takes values up to the top of the stack; MOVE is not.
        f.code[0] = CreateABC(OP_CALL, 0, 1, 0);
        f.code[1] = CreateABC(OP_MOVE, 0, 1, 0);
    });
    // One above the largest accepted frame; the naming tests below load functions with 250.
    add("frame too large", [](ChunkFunction& f) { f.maxStack = 251; });
    add("parameters beyond the frame", [](ChunkFunction& f) { f.numparams = 3; });
    add("line info size mismatch", [](ChunkFunction& f) { f.lines.pop_back(); });
    add("main function with upvalues", [](ChunkFunction& f) { f.nups = 1; });
    add("generic for prologue jumping away", [](ChunkFunction& f) { f.code[0] = CreateAsBx(OP_TFORPREP, 0, 100); });
    add("concat range reversed", [](ChunkFunction& f) { f.code[0] = CreateABC(OP_CONCAT, 0, 1, 0); });
    ChunkBuilder b;
    for (const Case& c : cases) EXPECT_EQ(LoadError(b.Chunk(c.f)), "bad code in test") << c.what;
    // All the cases give the same message, so this check is what shows that the rejections come
    // from the changes and not from the base chunk.
    ASSERT_EQ(Load(b.Chunk(base())), 0) << "the unmodified chunk is valid";
}

// A value in an error is named by what last set its register on the path to the error, through
// moves from lower registers.
TEST_F(ChunkTest, ErrorsNameValuesThroughMovesLoadsOfNilAndCalls) {
    using namespace Lua50;
    struct Case {
        const char* what;
        std::vector<uint32_t> code;  // before the final CALL and the RETURN
        int jumps;                   // jumps to the next instruction put before the CALL
        const char* expected;
        int called = 3;
    };
    // The global goes into R0 and is copied up one register at a time to R249, the last one of the
    // 250-register frame, where the call finds it.
    std::vector<uint32_t> chain = {CreateABx(OP_GETGLOBAL, 0, 0)};
    for (int r = 1; r <= 249; ++r) chain.push_back(CreateABC(OP_MOVE, r, r - 1, 0));
    // LOADNIL clears from A to B inclusive: 2 to 4 covers R3 and removes its name, while 4 to 5
    // leaves it. A call at R1 overwrites the registers from R1 up, so R3 loses its name too,
    // unless a jump skips that call.
    const Case cases[] = {
        {"a global", {CreateABx(OP_GETGLOBAL, 3, 0)}, 0, "attempt to call global `missing' (a nil value)"},
        {"a chain of 249 moves", chain, 0, "attempt to call global `missing' (a nil value)", 249},
        {"cleared by a load of nil over it",
         {CreateABx(OP_GETGLOBAL, 3, 0), CreateABC(OP_LOADNIL, 2, 4, 0)}, 0, "attempt to call a nil value"},
        {"a load of nil beside it", {CreateABx(OP_GETGLOBAL, 3, 0), CreateABC(OP_LOADNIL, 4, 5, 0)}, 0,
         "attempt to call global `missing' (a nil value)"},
        {"a call below it clears it",
         {CreateABx(OP_GETGLOBAL, 3, 0), CreateABx(OP_GETGLOBAL, 1, 1), CreateABC(OP_CALL, 1, 1, 1)}, 0,
         "attempt to call a nil value"},
        {"a call jumped over does not",
         {CreateABx(OP_GETGLOBAL, 3, 0), CreateAsBx(OP_JMP, 0, 1), CreateABC(OP_CALL, 1, 1, 1)}, 0,
         "attempt to call global `missing' (a nil value)"},
    };
    ChunkBuilder b;
    for (const Case& c : cases) {
        ChunkFunction f;
        f.source = "=test";
        f.maxStack = 250;
        f.constants = {{4, 0, "missing"}, {4, 0, "print"}};
        f.code = c.code;
        f.code.insert(f.code.end(), c.jumps, CreateAsBx(OP_JMP, 0, 0));
        f.code.push_back(CreateABC(OP_CALL, c.called, 1, 1));
        f.code.push_back(CreateABC(OP_RETURN, 0, 1, 0));
        f.lines.assign(f.code.size(), 1);
        ASSERT_EQ(Load(b.Chunk(f)), 0) << c.what << ": " << lua50_tostring(L, -1);
        EXPECT_NE(lua50_pcall(L, 0, 0, 0), 0) << c.what;
        EXPECT_EQ(lua50_tostring(L, -1), std::string("test (Line 1): ") + c.expected) << c.what;
        lua50_pop(L, 1);
    }
}

// One walk of the code names a whole chain of moves: crafted long code whose error names a value
// through 249 moves costs about what a value named in one step does, not 249 walks.
TEST_F(ChunkTest, NamingThroughAChainOfMovesWalksTheCodeOnce) {
    using namespace Lua50;
    auto erroringCall = [this](int moves) {
        ChunkFunction f;
        f.source = "=test";
        f.maxStack = 250;
        f.constants = {{4, 0, "missing"}};
        f.code = {CreateABx(OP_GETGLOBAL, 0, 0)};
        for (int r = 1; r <= moves; ++r) f.code.push_back(CreateABC(OP_MOVE, r, r - 1, 0));
        // A jump with offset 0 goes on to the next instruction. Half a million of them make one
        // walk from the start to the failing call long enough to measure.
        f.code.insert(f.code.end(), 500000, CreateAsBx(OP_JMP, 0, 0));
        f.code.push_back(CreateABC(OP_CALL, moves, 1, 1));
        f.code.push_back(CreateABC(OP_RETURN, 0, 1, 0));
        f.lines.assign(f.code.size(), 1);
        EXPECT_EQ(Load(ChunkBuilder().Chunk(f)), 0);
        // Timing starts after the load, so reading and checking the chunk are left out; running
        // the jumps and building the message are counted.
        const std::clock_t start = std::clock();
        EXPECT_NE(lua50_pcall(L, 0, 0, 0), 0);
        const double seconds = double(std::clock() - start) / CLOCKS_PER_SEC;
        EXPECT_EQ(lua50_tostring(L, -1), std::string("test (Line 1): attempt to call global `missing' (a nil value)"));
        lua50_pop(L, 1);
        return seconds;
    };
    // The fastest of three runs is kept for both lengths, which filters out delays from other work
    // on the machine.
    double oneStep = 1e9, chain = 1e9;
    for (int run = 0; run < 3; ++run) {
        oneStep = std::min(oneStep, erroringCall(0));
        chain = std::min(chain, erroringCall(249));
    }
    // The bound leaves room for noise yet stays far below 249 walks: with one step at 0.004 s, the
    // chain may take 0.15 s.
    EXPECT_LT(chain, 25 * oneStep + 0.05) << "one step " << oneStep << " s, a chain of 249 moves " << chain << " s";
}

TEST_F(ChunkTest, RuntimeErrorsNameModelAndFunctionFromTheChunkName) {
    const std::string body = "\n\n\n\n\n\n\n\n\n\n\nmissing()\n";  // line 12
    const std::string message = "attempt to call global `missing' (a nil value)";
    struct Case {
        const char* chunkname;
        std::string expected;
    };
    // The text before the marker becomes the model and all that follows it the function, so a
    // later _Function_ inside a State name stays part of the function name. A name without a
    // marker keeps the closing quote and bracket of the standard string form and a capital "Line".
    const Case cases[] = {
        {"Car_Handler_onTouch", "[Handler] Car.onTouch (line 12): " + message},
        {"Car_Function_drive", "[Function] Car.drive (line 12): " + message},
        {"Car_State_Idle_onEnter", "[State] Car.Idle_onEnter (line 12): " + message},
        {"Car_State_Go_Function_x", "[State] Car.Go_Function_x (line 12): " + message},
        {"plainchunk", "plainchunk\"] (Line 12): " + message},
    };
    for (const Case& c : cases) EXPECT_EQ(RunForError(body, c.chunkname), c.expected) << c.chunkname;
}

TEST_F(ChunkTest, ErrorsRaisedByLibraryCodeKeepTheStandardPosition) {
    // error adds the position itself, in the usual source:line form, so the model and function
    // format does not apply even though the chunk name has a marker.
    EXPECT_EQ(RunForError("\nerror('boom')", "Car_Handler_onTouch"), "[string \"Car_Handler_onTouch\"]:2: boom");
}

TEST_F(ChunkTest, ErrorInsideAHostFunctionCarriesNoPosition) {
    // Indexing nil raises the error while the host function is the running one. It has no Lua
    // line, so the message stays bare although a script with a marked chunk name made the call.
    lua50_register(L, "host", [](lua50_State* S) {
        lua50_pushnil(S);
        lua50_pushstring(S, "key");
        lua50_gettable(S, -2);
        return 0;
    });
    EXPECT_EQ(RunForError("host()", "Car_Function_f"), "attempt to index a nil value");
}

}  // namespace
