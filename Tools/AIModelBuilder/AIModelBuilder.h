#pragma once

#include "EngineCore/HighLevel/AI/AIVariable.h"
#include "EngineCore/LowLevel/Core/Types.h"

#include <string>
#include <vector>

namespace Corvane::Tools {

// Describes an AI model (variables with their types and defaults, functions, handlers with
// flags, states with their three callbacks, the initial state) with the Lua source of each
// piece, and writes it where the engine looks for it: the ".aim" file through the engine's
// own save, and one compiled ".lub" chunk per piece, named and chunk-named as the loader and
// the run-time error messages expect ("Model_Function_name", "Model_Handler_name",
// "Model_State_name_onEnter", ...). Each source defines its member on the model's table, e.g.
// "function Boss.onInit ( ) ... end".
class AIModelBuilder {
public:
    using AIVariable = EngineCore::AIVariable;
    using u8 = EngineCore::u8;

    explicit AIModelBuilder(std::string modelName);

    AIModelBuilder& Variable(const std::string& name, const AIVariable& initialValue);
    AIModelBuilder& Function(const std::string& name, const std::string& source);
    // Flags default to custom (0x02) for names that are not engine events; no source means no
    // code (0x04 is added).
    AIModelBuilder& Handler(const std::string& name, const std::string& source);
    AIModelBuilder& Handler(const std::string& name, const std::string& source, u8 flags);
    // An empty source leaves that callback out.
    AIModelBuilder& State(const std::string& name, const std::string& onEnter, const std::string& onLoop,
                          const std::string& onLeave, u8 skipBits = 0);
    AIModelBuilder& InitialState(const std::string& name);

    // Compiles every chunk and writes all files under the data folder (ending in "/"); false
    // with a message on the first failure (a name that is not an identifier, a compile error,
    // a file that cannot be written), in which case nothing of the model is written.
    bool Write(const std::string& dataFolder, std::string* error = nullptr) const;

    // Whether running a piece's source leaves a function at modelName.member, the place the
    // engine calls it from. The source runs in a bare state holding only the model's table (any
    // other global reads as a new empty table), for a bounded number of instructions: a source
    // whose top level needs more than that (engine functions, libraries, a long loop) cannot be
    // told and answers Unknown.
    enum class Definition { Defined, Missing, Unknown };
    static Definition DefinesMember(const std::string& source, const std::string& modelName,
                                    const std::string& member);

    // Lua source to engine chunk bytes, under the given chunk name.
    static bool CompileChunk(const std::string& source, const std::string& chunkName, std::string& chunk,
                             std::string* error = nullptr);

private:
    struct Piece {
        std::string name;
        std::string source[3];
        u8 flags = 0;
    };

    bool WriteAll(const std::string& dataFolder, std::string* error) const;
    bool WriteChunk(const std::string& dataFolder, const std::string& scriptName, const std::string& source,
                    std::string* error) const;
    bool WriteModel(const std::string& dataFolder, std::string* error) const;

    std::string modelName;
    std::vector<std::pair<std::string, AIVariable>> variables;
    std::vector<Piece> functions;
    std::vector<Piece> handlers;
    std::vector<Piece> states;
    std::string initialState;
};

} // namespace Corvane::Tools
