/*
 * Declares the script package for navigation: static functions that take the calling script's
 * ScriptFrame and return an int, with one shared package object that makes them known under the
 * base class's table. The functions keep no state here, so what a call works on must come from its
 * frame or from the engine.
 */
#pragma once

#include "EngineCore/HighLevel/Scripting/ScriptTablePackage.h"

namespace Corvane::EngineCore {

class ScriptFrame;

// The navigation package: an object's navigation controller (targets, speed, path) and the
// nodes of a scene's navigation graph. Nodes are plain numbers: their index in the graph.
class AIScriptAPI_Navigation final : public ScriptTablePackage {
public:
    // Takes no arguments: the package's name and function rows are for the constructor to hand to
    // ScriptTablePackage.
    AIScriptAPI_Navigation();

    // Gives the one shared package by reference, so callers neither own nor delete it.
    static AIScriptAPI_Navigation& GetInstance();

    // Static so that a plain function pointer can stand in a table row; everything a call needs
    // travels in the frame.
    static int SetTargetNode(ScriptFrame& frame);
    static int SetAcceleration(ScriptFrame& frame);
    static int GetAcceleration(ScriptFrame& frame);
    static int SetSpeedLimit(ScriptFrame& frame);
    static int GetSpeedLimit(ScriptFrame& frame);
    static int SetHeightOffset(ScriptFrame& frame);
    static int GetHeightOffset(ScriptFrame& frame);
    static int SetWaitTimeout(ScriptFrame& frame);
    static int GetWaitTimeout(ScriptFrame& frame);
    static int GetNode(ScriptFrame& frame);
    static int GetTargetNode(ScriptFrame& frame);
    static int GetTargetNodeDistance(ScriptFrame& frame);
    static int GetSpeed(ScriptFrame& frame);
    static int GetVelocity(ScriptFrame& frame);
    static int SetRandomTargetNode(ScriptFrame& frame);
    static int SetNearestTargetNode(ScriptFrame& frame);
    static int SetNearestNode(ScriptFrame& frame);
    static int SetPathMaxLength(ScriptFrame& frame);
    static int GetPathMaxLength(ScriptFrame& frame);
    static int GetPathNodeCount(ScriptFrame& frame);
    static int GetPathNodeAt(ScriptFrame& frame);
    static int EnableNodesInBox(ScriptFrame& frame);
    static int EnableNode(ScriptFrame& frame);
    static int GetNodeTranslation(ScriptFrame& frame);
    static int IsNodeOnBorder(ScriptFrame& frame);
    static int IsNodeEnabled(ScriptFrame& frame);
    static int IsNodeInUse(ScriptFrame& frame);
};

} // namespace Corvane::EngineCore
