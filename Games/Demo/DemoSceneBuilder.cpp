// Builds one scene of the demo from its description file and saves it through the engine:
//   demo_scene_builder DATA_FOLDER SCENE_FILE
// The scene file is written under DATA_FOLDER, where the pack is made from.
//
//   scene NAME
//   object camera|dummy TAG AIMODEL [VARIABLE=VALUE ...]
//   music INDEX NAME
//   sound TAG BANK SOUND...
//   place TAG X Y Z [LOOKX LOOKY LOOKZ]
//   piece NAME [ARGUMENT ...]
//
// The first camera is the scene's active camera, through which a user who brings no camera of
// its own sees the scene. `place` moves a tagged object and, given a second point, turns it to
// look there (y up). `piece` runs one of the pieces of Games/Demo/Pieces, which adds its own
// objects and saves the resources they use (see DemoPiece.h).
//
// A music joins the scene's music table; a sound gives the tagged object a sound controller
// whose bank (written beside the scene) holds the named sounds from index 0 on. The music and
// sound files themselves are made by k7zmedia.
//
// Each object is tagged, runs the AI model and starts with its own values for the model's
// variables: a value that reads as a number sets a number variable, any other a string one.

#include "BuilderCommandLine.h"
#include "DemoPiece.h"

#include "EngineCore/HighLevel/AI/AIController.h"
#include "EngineCore/HighLevel/AI/AIInstance.h"
#include "EngineCore/HighLevel/AI/AIModel.h"
#include "EngineCore/HighLevel/AI/AIVariable.h"
#include "EngineCore/HighLevel/Object/Object.h"
#include "EngineCore/HighLevel/Object/ObjectAttributes.h"
#include "EngineCore/HighLevel/Object/ObjectFactory.h"
#include "EngineCore/HighLevel/Scene/Scene.h"
#include "EngineCore/HighLevel/Scene/SceneFactory.h"
#include "EngineCore/HighLevel/Scene/SceneSoundManager.h"
#include "EngineCore/HighLevel/Sound/SoundBank.h"
#include "EngineCore/HighLevel/Sound/SoundController.h"
#include "EngineCore/Kernel/Kernel.h"
#include "EngineCore/LowLevel/Sound/SNDMusic.h"
#include "EngineCore/LowLevel/Sound/SNDSound.h"

#include <cerrno>
#include <cstdio>
#include <cstring>
#include <cstdlib>
#include <filesystem>
#include <fstream>
#include <sstream>
#include <string>
#include <utility>
#include <vector>

namespace {

using namespace Corvane::EngineCore;

AIVariable ParseValue(const std::string& text)
{
    AIVariable value;
    char* end = nullptr;
    float number = std::strtof(text.c_str(), &end);
    if (!text.empty() && end != nullptr && *end == '\0')
        value.SetNumberValue(number);
    else
        value.SetStringValue(String(text.c_str()));
    return value;
}

// The scene being built, with the objects and AI models it holds references to.
class SceneDescription {
public:
    ~SceneDescription()
    {
        for (Object* object : objects)
            object->Release();
        if (scene != nullptr)
            scene->Release();
        for (AIModel* model : models)
            model->Release();
    }

    bool ReadLine(const std::string& line)
    {
        std::istringstream words(line);
        std::string keyword;
        if (!(words >> keyword) || keyword[0] == '#')
            return true;
        if (keyword == "scene")
            return ReadScene(words);
        if (scene == nullptr)
            return Fail("the first statement must be 'scene NAME'");
        if (keyword == "object")
            return ReadObject(words);
        if (keyword == "music")
            return ReadMusic(words);
        if (keyword == "sound")
            return ReadSound(words);
        if (keyword == "place")
            return ReadPlace(words);
        if (keyword == "piece")
            return ReadPiece(words);
        return Fail("unknown statement '" + keyword + "'");
    }

    Scene* GetScene() const { return scene; }
    const std::string& GetError() const { return error; }

private:
    bool Fail(const std::string& message)
    {
        error = message;
        return false;
    }

    bool ReadScene(std::istringstream& words)
    {
        std::string name;
        words >> name;
        SceneFactory* factory = Kernel::GetInstance()->GetSceneFactory();
        if (name.empty() || factory == nullptr)
            return Fail("a scene needs a name");
        scene = factory->GetScene(String(name.c_str()), String(), String());
        return scene != nullptr || Fail("cannot create scene '" + name + "'");
    }

    bool ReadObject(std::istringstream& words)
    {
        std::string kind;
        std::string tag;
        std::string modelName;
        words >> kind >> tag >> modelName;
        if (kind != "camera" && kind != "dummy")
            return Fail("unknown object kind '" + kind + "'");
        if (tag.empty() || modelName.empty())
            return Fail("an object needs a tag and an AI model");
        Object* object = Kernel::GetInstance()->GetObjectFactory()->CreateObject(
            kind == "camera" ? ObjectType::kCamera : ObjectType::kDummy, 0);
        if (object == nullptr || !scene->AddObject(object))
            return Fail("cannot add object '" + tag + "'");
        objects.push_back(object);
        scene->SetObjectTag(String(tag.c_str()), object->GetID());
        if (kind == "camera" && scene->GetActiveCamera() == nullptr)
            scene->SetActiveCamera(object);
        AIInstance* instance = AddModel(*object, modelName);
        if (instance == nullptr)
            return Fail("cannot give object '" + tag + "' its AI model");
        std::string assignment;
        while (words >> assignment) {
            std::size_t equals = assignment.find('=');
            if (equals == std::string::npos || equals == 0)
                return Fail("expected VARIABLE=VALUE, found '" + assignment + "'");
            AIVariable value = ParseValue(assignment.substr(equals + 1));
            instance->GetInitialValues().Add(String(assignment.substr(0, equals).c_str()), value);
        }
        return true;
    }

    // Only the music's name goes into the scene file.
    bool ReadMusic(std::istringstream& words)
    {
        unsigned index = 0;
        std::string name;
        if (!(words >> index >> name))
            return Fail("expected 'music INDEX NAME'");
        auto* music = static_cast<SNDMusic*>(SNDMusic::Create());
        if (music == nullptr)
            return Fail("cannot make music '" + name + "'");
        music->SetName(String(name.c_str()));
        scene->GetSoundManager()->SetMusic(index, music);
        music->Release();
        return true;
    }

    bool ReadSound(std::istringstream& words)
    {
        std::string tag;
        std::string bankName;
        words >> tag >> bankName;
        Object* object = scene->GetTaggedObject(String(tag.c_str()));
        if (object == nullptr || bankName.empty() || !object->CreateSoundController())
            return Fail("expected 'sound TAG BANK SOUND...' with a tagged object");
        auto* bank = static_cast<SoundBank*>(SoundBank::Create());
        if (bank == nullptr)
            return Fail("cannot make sound bank '" + bankName + "'");
        bank->SetName(String(bankName.c_str()));
        std::string soundName;
        for (u32 index = 0; words >> soundName; ++index) {
            auto* sound = static_cast<SNDSound*>(SNDSound::Create());
            if (sound == nullptr)
                break;
            sound->SetName(String(soundName.c_str()));
            bank->SetSound(index, sound);
            sound->Release();
        }
        auto* controller = static_cast<SoundController*>(object->GetController(ObjectControllerType::kIndexSound));
        controller->SetSoundBank(bank);
        controller->EnableSpatialization(true);
        std::error_code ignored;
        std::filesystem::create_directories(
            std::string(Kernel::GetInstance()->GetDataFolder().GetBuffer()) + "Resources/SoundBanks", ignored);
        const bool saved = bank->Save(String());
        bank->Release();
        return saved || Fail("cannot save sound bank '" + bankName + "'");
    }

    bool ReadPlace(std::istringstream& words)
    {
        std::string tag;
        words >> tag;
        std::vector<f32> p;
        for (std::string word; words >> word;) {
            char* end = nullptr;
            p.push_back(std::strtof(word.c_str(), &end));
            if (end == word.c_str() || *end != '\0')
                return Fail("'" + word + "' is no number");
        }
        Object* object = scene->GetTaggedObject(String(tag.c_str()));
        if (object == nullptr || (p.size() != 3 && p.size() != 6))
            return Fail("expected 'place TAG X Y Z [LOOKX LOOKY LOOKZ]' with a tagged object");
        object->GetTransform().SetTranslation(Vector3(p[0], p[1], p[2]), kGlobalSpace);
        if (p.size() == 6)
            Demo::DemoPiece::LookAt(*object, Vector3(p[3], p[4], p[5]));
        return true;
    }

    bool ReadPiece(std::istringstream& words)
    {
        std::string name;
        if (!(words >> name))
            return Fail("expected 'piece NAME [ARGUMENT ...]'");
        std::vector<std::string> arguments;
        for (std::string word; words >> word;)
            arguments.push_back(word);
        std::string message;
        return Demo::DemoPiece::Run(name, *scene, std::move(arguments), message) || Fail(message);
    }

    // Only the model's name goes into the scene file; the game loads the model itself.
    AIInstance* AddModel(Object& object, const std::string& modelName)
    {
        if (!object.CreateAIController())
            return nullptr;
        auto* controller = static_cast<AIController*>(object.GetController(ObjectControllerType::kIndexAI));
        auto* model = static_cast<AIModel*>(AIModel::Create());
        if (controller == nullptr || model == nullptr)
            return nullptr;
        models.push_back(model);
        model->SetName(String(modelName.c_str()));
        return controller->AddAIModel(model);
    }

    Scene* scene = nullptr;
    std::vector<Object*> objects;
    std::vector<AIModel*> models;
    std::string error;
};

bool BuildScene(const char* path, const std::string& text)
{
    SceneDescription description;
    std::istringstream lines(text);
    std::string line;
    for (int number = 1; std::getline(lines, line); ++number) {
        if (!description.ReadLine(line)) {
            std::fprintf(stderr, "%s:%d: %s\n", path, number, description.GetError().c_str());
            return false;
        }
    }
    if (description.GetScene() == nullptr) {
        std::fprintf(stderr, "%s: no scene statement\n", path);
        return false;
    }
    if (!description.GetScene()->Save(String())) {
        std::fprintf(stderr, "demo_scene_builder: cannot save the scene of %s\n", path);
        return false;
    }
    return true;
}

} // namespace

constexpr const char* kUsage = "usage: demo_scene_builder DATA_FOLDER SCENE_FILE\n";

int Help()
{
    std::fputs(kUsage, stdout);
    std::fputs("Builds one scene from SCENE_FILE and saves it under DATA_FOLDER (Scenes/NAME.scn), with\n"
               "the resources its pieces use.\n"
               "\n"
               "statements of SCENE_FILE (docs/GameFiles.md tells more):\n"
               "  scene NAME\n"
               "  object camera|dummy TAG AIMODEL [VARIABLE=VALUE ...]\n"
               "  music INDEX NAME\n"
               "  sound TAG BANK SOUND...\n"
               "  place TAG X Y Z [LOOKX LOOKY LOOKZ]\n"
               "  piece NAME [ARGUMENT ...]\n"
               "\n"
               "options:\n"
               "  -h, --help  show this help\n",
               stdout);
    return 0;
}

int main(int argc, char** argv)
{
    const Corvane::Demo::BuilderCommandLine commandLine{"demo_scene_builder", kUsage,
                                                       "DATA_FOLDER and SCENE_FILE", 2, Help};
    if (const int status = commandLine.Check(argc, argv); status >= 0)
        return status;
    std::error_code code;
    if (std::filesystem::is_directory(argv[2], code)) {
        std::fprintf(stderr, "demo_scene_builder: cannot read %s: it is a folder\n", argv[2]);
        return 1;
    }
    std::ifstream in(argv[2], std::ios::binary);
    if (!in) {
        std::fprintf(stderr, "demo_scene_builder: cannot read %s: %s\n", argv[2], std::strerror(errno));
        return 1;
    }
    std::stringstream text;
    text << in.rdbuf();

    std::string folder = argv[1];
    if (!folder.empty() && folder.back() != '/')
        folder += '/';
    Kernel* kernel = Kernel::GetInstance();
    kernel->Init(1);
    kernel->SetDataFolder(String(folder.c_str()));
    SceneFactory* factory = kernel->GetSceneFactory();
    std::error_code ignored;
    std::filesystem::create_directories(folder + (factory != nullptr ? factory->GetFolder().GetBuffer() : "Scenes/"), ignored);
    bool built = BuildScene(argv[2], text.str());
    kernel->Shutdown();
    return built ? 0 : 1;
}
