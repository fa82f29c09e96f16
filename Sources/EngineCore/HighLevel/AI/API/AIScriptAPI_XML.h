#pragma once

#include "EngineCore/HighLevel/Scripting/ScriptTablePackage.h"

namespace Corvane::EngineCore {

class ScriptFrame;
class String;
class XMLObject;

// The xml package: documents, their elements and attributes through handles, text and JSON
// output, and documents sent and received through the client file cache.
class AIScriptAPI_XML final : public ScriptTablePackage {
public:
    AIScriptAPI_XML();

    static AIScriptAPI_XML& GetInstance();

    // The cache file names of a document's transfers: a send and a receive of the same
    // document use different files, so that neither removes the other's.
    static String BuildSendFileName(const XMLObject& document);
    static String BuildReceiveFileName(const XMLObject& document);

    static int GetRootElement(ScriptFrame& frame);
    static int GetElementName(ScriptFrame& frame);
    static int GetElementValue(ScriptFrame& frame);
    static int GetElementChildCount(ScriptFrame& frame);
    static int GetElementChildAt(ScriptFrame& frame);
    static int GetElementAttributeCount(ScriptFrame& frame);
    static int GetElementAttributeAt(ScriptFrame& frame);
    static int GetElementAttributeWithName(ScriptFrame& frame);
    static int GetElementParent(ScriptFrame& frame);
    static int GetElementFirstChild(ScriptFrame& frame);
    static int GetElementNextSibling(ScriptFrame& frame);
    static int GetElementFirstChildWithName(ScriptFrame& frame);
    static int GetElementNextSiblingWithName(ScriptFrame& frame);
    static int GetAttributeName(ScriptFrame& frame);
    static int GetAttributeValue(ScriptFrame& frame);
    static int SetElementName(ScriptFrame& frame);
    static int SetElementValue(ScriptFrame& frame);
    static int AppendElementChild(ScriptFrame& frame);
    static int InsertElementChildAt(ScriptFrame& frame);
    static int AppendElementChildElement(ScriptFrame& frame);
    static int InsertElementChildElementAt(ScriptFrame& frame);
    static int RemoveElementChildAt(ScriptFrame& frame);
    static int RemoveElementChild(ScriptFrame& frame);
    static int AppendElementAttribute(ScriptFrame& frame);
    static int RemoveElementAttributeAt(ScriptFrame& frame);
    static int RemoveElementAttribute(ScriptFrame& frame);
    static int SetAttributeName(ScriptFrame& frame);
    static int SetAttributeValue(ScriptFrame& frame);
    static int Empty(ScriptFrame& frame);
    static int ToString(ScriptFrame& frame);
    static int ToJSONString(ScriptFrame& frame);
    static int CreateFromString(ScriptFrame& frame);
    static int CreateFromResource(ScriptFrame& frame);
    static int Send(ScriptFrame& frame);
    static int Receive(ScriptFrame& frame);
    static int GetSendStatus(ScriptFrame& frame);
    static int GetReceiveStatus(ScriptFrame& frame);
    static int NewInstance(ScriptFrame& frame);
    static int Copy(ScriptFrame& frame);
};

} // namespace Corvane::EngineCore
