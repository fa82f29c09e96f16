#include "EngineCore/HighLevel/Game/GamePlayer.h"

#include "EngineCore/HighLevel/HUD/HUDTree.h"
#include "EngineCore/Kernel/ServiceTrace.h"
#include "EngineCore/LowLevel/Core/Memory.h"

namespace Corvane::EngineCore {

GamePlayer::GamePlayer(u32 userID) : id(userID), aiController(nullptr, this) { hudTree = CORVANE_NEW(HUDTree, MemoryCategory::HUD); }

GamePlayer::~GamePlayer() { Memory::Free(hudTree, true); }

void GamePlayer::ApplyActiveCameraToScene() { ServiceTrace::RecordF("GamePlayer::ApplyActiveCameraToScene %u", id); }

} // namespace Corvane::EngineCore
