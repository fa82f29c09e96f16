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

#include "AIModelBuilder.h"

#include "EngineCore/Kernel/Kernel.h"

#include <cstdio>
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

bool ReadFile(const std::filesystem::path& path, std::string& text)
{
    std::ifstream in(path, std::ios::binary);
    if (!in)
        return false;
    text.assign(std::istreambuf_iterator<char>(in), std::istreambuf_iterator<char>());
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
            builder = std::make_unique<AIModelBuilder>(name);
            modelName = name;
            return !name.empty();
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
            builder->InitialState(name);
            return !name.empty();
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
        if (!ReadFile(folder / file, source))
            return Fail("cannot read " + (folder / file).string());
        return true;
    }

    bool ReadVariable(std::istringstream& words)
    {
        std::string name;
        std::string type;
        std::string value;
        words >> name >> type;
        std::getline(words >> std::ws, value);
        AIVariable variable;
        if (type == "number")
            variable.SetNumberValue(std::stof(value.empty() ? "0" : value));
        else if (type == "string")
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
        if (!Source(file, source))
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
            } else if (!Source(files[i], sources[i])) {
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

int main(int argc, char** argv)
{
    if (argc == 2 && (std::strcmp(argv[1], "--help") == 0 || std::strcmp(argv[1], "-h") == 0)) {
        std::fputs("usage: demo_model_builder DATA_FOLDER MODEL_FILE\n"
                   "Builds one AI model of the demo from MODEL_FILE into DATA_FOLDER: the \".aim\" file\n"
                   "and the compiled chunks of its handlers and states. Nothing is written unless the\n"
                   "whole model builds.\n",
                   stdout);
        return 0;
    }
    if (argc != 3) {
        std::fprintf(stderr, "usage: demo_model_builder DATA_FOLDER MODEL_FILE\n");
        return 2;
    }
    std::string text;
    if (!ReadFile(argv[2], text)) {
        std::fprintf(stderr, "demo_model_builder: cannot read %s\n", argv[2]);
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
