#pragma once

namespace Corvane::EngineCore {

class AIModel;
class String;

// The full name of a resource a script names relative to the folder of its AI model: the
// model's folder components, each followed by "/", then the name. A name that holds "/" and a
// model without folders (or none) leave the name unchanged.
String AIScriptAPIBuildFullResourceName(const String& name, const AIModel* model);

} // namespace Corvane::EngineCore
