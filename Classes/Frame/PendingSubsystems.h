#pragma once
// Every area the start-up and the boot task call is built now; no stand-in is left here. The
// header still gathers the areas' headers that the start-up, the actors and the stage's managers
// share, and the start-up's list of tasks by name.
//
// Main thread only.
#include <cstddef>
#include <cstdint>
#include <functional>
#include <map>
#include <memory>
#include <set>
#include <string>
#include <vector>

#include "Common/PlatClock.h"
#include "Common/TSingleton.h"
#include "Frame/ZanTask.h"
#include "GameLogic/AngelMgr.h"
#include "GameLogic/AngelUnit.h"
#include "GameLogic/JetGenerator.h"
#include "GameLogic/JetGeneratorMgr.h"
#include "GameLogic/LuaBindNames.h"
#include "GameLogic/MutualObj.h"
#include "GameLogic/MutualObjMgr.h"
#include "GameLogic/VillagerBase.h"
#include "GameLogic/VillagerMgr.h"
#include "GameRender/Map/Map45Types.h"
#include "GameRender/Map/MapObjCollideActor.h"
#include "GameRender/Map/Path/MapGridCollideMgr.h"
#include "GameRender/Map/Path/MapGridData.h"
#include "Scene/GameGallery.h"
#include "Scene/GameGalleryTip.h"
#include "Scene/GameMenu.h"
#include "Scene/GameSetup.h"
#include "Scene/GameShare.h"
#include "Scene/SceneFlow.h"
#include "Stage/BattleRecord.h"
#include "Stage/CityMgr.h"
#include "Stage/MapObjUserObject.h"
#include "Stage/RedCircle.h"
#include "Stage/ScenePlayStage.h"
#include "Stage/TabloidMgr.h"
#include "engine/Log.h"
#include "engine/Node.h"
#include "engine/Ref.h"
#include "engine/ui/Widget.h"

class CCZanTaskManager;
// The start-up's tasks by name (the scene tasks, the boot task, the fade cover, the developer
// test tasks and the shared message box), registered directly after the replay of the static registrations: the replay
// happens once a process, and a second launch in one process (the tests) needs them again. Also
// what pulls their files into the link. Returns how many there are.
size_t RegisterStartupTasks(CCZanTaskManager* manager);
