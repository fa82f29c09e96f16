// Builds one AI model of the demo from its description file:
//   demo_model_builder DATA_FOLDER MODEL_FILE
// The description names the model, its member variables, handlers, states and initial state;
// the Lua file of each piece is read from beside the description. The ".aim" file and the
// compiled chunks are written under DATA_FOLDER, where the pack is made from.
//
//   model NAME
//   variable NAME number|string|boolean VALUE
//   handler NAME FILE
//   state NAME ONENTER ONLOOP ONLEAVE     ("-" for a callback the state does not have)
//   initial NAME

#include "BuilderCommandLine.h"
#include "AIModelBuilder.h"

#include "EngineCore/HighLevel/AI/AIModel.h"
#include "EngineCore/Kernel/Kernel.h"

#include <cerrno>
#include <cmath>
#include <exception>
#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <filesystem>
#include <fstream>
#include <iterator>
#include <memory>
#include <sstream>
#include <string>

namespace {

using Corvane::EngineCore::AIVariable;
using Corvane::Tools::AIModelBuilder;

// Reads a whole file; false with the reason when it is missing, a folder or unreadable.
bool ReadFile(const std::filesystem::path& path, std::string& text, std::string& reason)
{
    std::error_code code;
    if (std::filesystem::is_directory(path, code)) {
        reason = "it is a folder";
        return false;
    }
    std::ifstream in(path, std::ios::binary);
    if (!in) {
        reason = std::strerror(errno);
        return false;
    }
    std::ostringstream content;
    if (in.peek() != std::ifstream::traits_type::eof() && !(content << in.rdbuf())) {
        reason = "read error";
        return false;
    }
    text = content.str();
    return true;
}

class ModelDescription {
public:
    explicit ModelDescription(std::filesystem::path modelFile) : folder(modelFile.parent_path()) {}

    bool ReadLine(const std::string& line)
    {
        std::istringstream words(line);
        std::string keyword;
        if (!(words >> keyword) || keyword[0] == '#')
            return true;
        if (keyword == "model") {
            std::string name;
            words >> name;
            if (name.empty())
                return Fail("expected 'model NAME'");
            builder = std::make_unique<AIModelBuilder>(name);
            modelName = name;
            return true;
        }
        if (builder == nullptr)
            return Fail("the first statement must be 'model NAME'");
        if (keyword == "variable")
            return ReadVariable(words);
        if (keyword == "handler")
            return ReadHandler(words);
        if (keyword == "state")
            return ReadState(words);
        if (keyword == "initial") {
            std::string name;
            words >> name;
            if (name.empty())
                return Fail("expected 'initial NAME'");
            builder->InitialState(name);
            return true;
        }
        return Fail("unknown statement '" + keyword + "'");
    }

    AIModelBuilder* GetBuilder() const { return builder.get(); }
    const std::string& GetError() const { return error; }

private:
    bool Fail(const std::string& message)
    {
        error = message;
        return false;
    }

    bool Source(const std::string& file, std::string& source)
    {
        if (file == "-") {
            source.clear();
            return true;
        }
        std::string reason;
        const std::string path = (folder / file).string();
        if (!ReadFile(path, source, reason))
            return Fail("cannot read " + path + ": " + reason);
        // Compiled here under the file's own name, so that a compile error names the script's
        // file and line; the model's chunks are compiled again under their script names.
        std::string chunk;
        if (!AIModelBuilder::CompileChunk(source, "@" + path, chunk, &reason))
            return Fail(reason);
        return true;
    }

    // A piece's file must define the function its line names, or the engine finds nothing to
    // call and says so at run time, on every call.
    bool Defines(const std::string& file, const std::string& source, const std::string& member)
    {
        if (AIModelBuilder::DefinesMember(source, modelName, member) != AIModelBuilder::Definition::Missing)
            return true;
        const std::string function = modelName + "." + member;
        return Fail((folder / file).string() + " does not define " + function +
                    ", the function this line names: write it as 'function " + function + " ( ) ... end'");
    }

    bool ReadVariable(std::istringstream& words)
    {
        std::string name;
        std::string type;
        std::string value;
        words >> name >> type;
        std::getline(words >> std::ws, value);
        AIVariable variable;
        if (name.empty())
            return Fail("expected 'variable NAME number|string|boolean VALUE'");
        if (type == "number") {
            // Spaces and a carriage return after the number are no part of it.
            const std::string text = value.substr(0, value.find_last_not_of(" \t\r") + 1);
            char* end = nullptr;
            const float number = text.empty() ? 0.0f : std::strtof(text.c_str(), &end);
            if (!text.empty() && (*end != '\0' || !std::isfinite(number)))
                return Fail("'" + text + "' is no number");
            variable.SetNumberValue(number);
        } else if (type == "string")
            variable.SetStringValue(value.c_str());
        else if (type == "boolean")
            variable.SetBooleanValue(value == "true");
        else if (type == "xml")
            variable.SetType(AIVariable::kTypeXML);
        else
            return Fail("unknown variable type '" + type + "'");
        builder->Variable(name, variable);
        return true;
    }

    bool ReadHandler(std::istringstream& words)
    {
        std::string name;
        std::string file;
        std::string source;
        words >> name >> file;
        if (name.empty() || file.empty())
            return Fail("expected 'handler NAME FILE'");
        if (const char* event = Corvane::EngineCore::AIModel::GetEngineHandlerNameLike(name.c_str()))
            return Fail("handler '" + name + "' is no engine event, so the engine never calls it: did you mean " +
                        event + "?");
        if (!Source(file, source) || !Defines(file, source, name))
            return false;
        builder->Handler(name, source);
        return true;
    }

    bool ReadState(std::istringstream& words)
    {
        std::string name;
        std::string files[3];
        std::string sources[3];
        words >> name >> files[0] >> files[1] >> files[2];
        // A callback the state does not have is marked skipped, so that it is never called; an
        // empty one is still written, because the engine loads all three parts of a state.
        static const char* const kParts[] = {"onEnter", "onLoop", "onLeave"};
        AIModelBuilder::u8 skipBits = 0;
        for (int i = 0; i < 3; ++i) {
            if (files[i].empty() || files[i] == "-") {
                skipBits |= static_cast<AIModelBuilder::u8>(1u << i);
                sources[i] = "function " + modelName + "." + name + "_" + kParts[i] + " ( ) end\n";
            } else if (!Source(files[i], sources[i]) || !Defines(files[i], sources[i], name + "_" + kParts[i])) {
                return false;
            }
        }
        builder->State(name, sources[0], sources[1], sources[2], skipBits);
        return true;
    }

    std::filesystem::path folder;
    std::unique_ptr<AIModelBuilder> builder;
    std::string modelName;
    std::string error;
};

} // namespace

constexpr const char* kUsage = "usage: demo_model_builder DATA_FOLDER MODEL_FILE\n";

int Help()
{
    std::fputs(kUsage, stdout);
    std::fputs("Builds one AI model from MODEL_FILE into DATA_FOLDER: the \".aim\" file and the compiled\n"
               "chunks of its handlers and states. Nothing is written unless the whole model builds.\n"
               "The Lua files a model names are read from beside MODEL_FILE.\n"
               "\n"
               "statements of MODEL_FILE (docs/GameFiles.md tells more):\n"
               "  model NAME\n"
               "  variable NAME number|string|boolean VALUE\n"
               "  handler NAME FILE\n"
               "  state NAME ONENTER ONLOOP ONLEAVE   (\"-\" for a callback the state does not have)\n"
               "  initial NAME\n"
               "\n"
               "options:\n"
               "  -h, --help  show this help\n",
               stdout);
    return 0;
}

int Build(int argc, char** argv)
{
    const Corvane::Demo::BuilderCommandLine commandLine{"demo_model_builder", kUsage,
                                                       "DATA_FOLDER and MODEL_FILE", 2, Help};
    if (const int status = commandLine.Check(argc, argv); status >= 0)
        return status;
    std::string text;
    std::string reason;
    if (!ReadFile(argv[2], text, reason)) {
        std::fprintf(stderr, "demo_model_builder: cannot read %s: %s\n", argv[2], reason.c_str());
        return 1;
    }
    ModelDescription description(argv[2]);
    std::istringstream lines(text);
    std::string line;
    for (int number = 1; std::getline(lines, line); ++number) {
        if (!description.ReadLine(line)) {
            std::fprintf(stderr, "%s:%d: %s\n", argv[2], number, description.GetError().c_str());
            return 1;
        }
    }
    if (description.GetBuilder() == nullptr) {
        std::fprintf(stderr, "%s: no model statement\n", argv[2]);
        return 1;
    }
    Corvane::EngineCore::Kernel* kernel = Corvane::EngineCore::Kernel::GetInstance();
    kernel->Init(1);
    std::string folder = argv[1];
    if (!folder.empty() && folder.back() != '/')
        folder += '/';
    std::string error;
    bool written = description.GetBuilder()->Write(folder, &error);
    kernel->Shutdown();
    if (!written) {
        std::fprintf(stderr, "demo_model_builder: %s\n", error.c_str());
        return 1;
    }
    return 0;
}

int main(int argc, char** argv)
{
    // Every refusal above is a message; this only keeps an unforeseen one from ending as an abort.
    try {
        return Build(argc, argv);
    } catch (const std::exception& failure) {
        std::fprintf(stderr, "demo_model_builder: %s: %s\n", argc > 2 ? argv[2] : "", failure.what());
        return 1;
    }
}
