// The play scene's map, objects and effects: the camera and the map's own layers, the render
// nodes of the scripted objects and the buildings, their marks and waves, the effect player and
// the noise overlay.
#include <algorithm>
#include <cmath>
#include <cstdio>

#include "Common/UtilNode.h"
#include "Common/UtilStr.h"
#include "GameLogic/ArmaDataMgr.h"
#include "GameLogic/VillagerBase.h"
#include "GameRender/EditorRuntime.h"
#include "GameRender/Effect/EffectPlayMgr.h"
#include "GameRender/Effect/TexturesSetting.h"
#include "GameRender/Effect/UiEffectNoise1.h"
#include "GameRender/Map/ActionCoreMgr.h"
#include "GameRender/Map/AttachComponent.h"
#include "GameRender/Map/Map45SpaceView.h"
#include "GameRender/Map/Map45Types.h"
#include "GameRender/Map/MapCamera.h"
#include "GameRender/Map/MapObjArmature.h"
#include "GameRender/Map/MapObjSprite.h"
#include "GameRender/Map/MapStyleView.h"
#include "GameRender/Map/MoveCollideComponent.h"
#include "GameRender/Map/MoveComponent.h"
#include "GameRender/Map/MoveSiteComponent.h"
#include "GameRender/Map/NodePP.h"
#include "Scene/GameEndScene.h"
#include "Scene/GameGalleryTip.h"
#include "Scene/GameMenu.h"
#include "Stage/BuildingObjMgr.h"
#include "Stage/CStageInfoMgr.h"
#include "Stage/CityMgr.h"
#include "Stage/DeadSoulMgr.h"
#include "Stage/MapObjUserObject.h"
#include "Stage/RedCircle.h"
#include "Stage/ScenePlayStage.h"
#include "Stage/VillagerTalkCtrl.h"
#include "UI/UiAdjRoot.h"
#include "UI/UiLightGrid.h"
#include "UI/UiTipLabel.h"
#include "engine/ActionEase.h"
#include "engine/Actions.h"
#include "engine/Armature.h"
#include "engine/ArmatureDataManager.h"
#include "engine/Director.h"
#include "engine/GLView.h"
#include "engine/Log.h"
#include "engine/MessageBox.h"
#include "engine/Node.h"
#include "engine/SpriteFrameCacheMerge.h"
#include "engine/Texture2D.h"

namespace {
// Files every texture behind an armature under one list of the texture settings. The file names
// come from the armature data manager, so both callers add the armature file before they call
// this. Without texture settings nothing is loaded here.
void registerArmatureTextures(TexturesSetting* textures, const std::string& armatureName, int list) {
    if (!textures) return;
    engine::TextureCache* cache = engine::Director::getInstance()->getTextureCache();
    for (const std::string& file : engine::ArmatureDataManager::getInstance()->getTextureFiles(armatureName))
        textures->insertTexture(list, cache->addImage(file));
}
}  // namespace

// ---- the map ----
void ScenePlayStage::init_map() {
    // All that follows hangs on the map view. With no city or no view the method leaves before the
    // camera, the talk control, the style view and the light grid are made. Past this check the
    // city is known to exist, which is why it is used further down without another test.
    CityMgr* city = CityMgr::m_sSingleton;
    m_pMapView = city ? city->getMapView() : nullptr;
    if (!m_pMapView) return;
    m_pCamera = MapCamera::create();
    m_pMapView->addChild(m_pCamera);
    m_pCamera->setIsFixMode(!editorOn());
    const engine::Size size = m_pMapView->getContentSize();
    m_pCamera->setPosition(size.width / 2.f, size.height / 2.f);
    m_pCamera->setMapWorld(m_pMapView);
    // The four area limits go in by index order as floats, and the resulting rectangle becomes the
    // camera's fixed area. Without stage info the camera gets no such rectangle here.
    if (CStageInfoMgr* stage = CStageInfoMgr::m_sSingleton) {
        const int32_t* a = stage->m_aAreaLimit;
        m_pCamera->setFixRect(
            Map45SpaceView::calcFixRectWithCenter(float(a[0]), float(a[1]), float(a[2]), float(a[3])));
    }
    m_pMapView->select_locRf(LocRf(0.5f, 0.5f));
    UtilNode::playAction_Move(m_pCamera, m_pMapView->getCenterPosL(), 0.f);
    // The node scale is the inverse of the zoom: if gear scale 1 converted to a zoom of 2, the
    // camera node would get 0.5. Move and scale both have a duration of 0, and update runs before
    // the gear scale is read back, so the stored initial value belongs to this starting view.
    UtilNode::playAction_Scale(m_pCamera, 1.f / MapCamera::convert_GearScale_to_ZoomScale(1.f), 0.f);
    m_pCamera->update(0.f);
    m_pCamera->setGearScaleInit(m_pCamera->getGearScale());

    // The action node is a child of the scene, not of the map. The talk control gets it together
    // with the map's select circle layer.
    engine::Node* actions = engine::Node::create();
    actions->setName("node_action");
    addChild(actions);
    m_pTalkCtrl = std::make_unique<VillagerTalkCtrl>();
    m_pTalkCtrl->init(actions, m_pMapView->getLayer(Map45SpaceView::kLayer_SelectCircle));
    m_pTalkCtrl->start();
    // In the editor the control is still set up and started, then stopped at once, so the pointer
    // is valid in both modes.
    if (editorOn()) m_pTalkCtrl->stop();

    m_pMapStyleView = MapStyleView::create();
    m_pMapStyleView->setBuidlingObjMgr(city->getBuildingObjMgr());
    m_pMapStyleView->setTag(kTagMapStyle);
    Map45SpaceView::setLayerIndex(m_pMapStyleView, Map45SpaceView::kLayer_MapStyle);
    m_pMapView->addChild(m_pMapStyleView);
    m_pMapStyleView->setMapView(m_pMapView);

    // This object is built in two steps. After a good init, autorelease gives up the creating
    // reference and the map keeps the grid as its child. After a failed init nobody else holds it,
    // so it is deleted and the pointer cleared; init_obj then hands a null grid to the red circle.
    m_pLightGrid = new UiLightGrid();
    UiLightGrid::Param param;
    if (m_pLightGrid->init(&param)) {
        m_pLightGrid->autorelease();
        m_pLightGrid->setTag(kTagLightGrid);
        Map45SpaceView::setLayerIndex(m_pLightGrid, Map45SpaceView::kLayer_LightGrid);
        m_pMapView->addChild(m_pLightGrid, -100);
    } else {
        delete m_pLightGrid;
        m_pLightGrid = nullptr;
    }
}

// ---- the objects ----
bool ScenePlayStage::init_obj() {
    // Brings up the objects in a fixed order: the battle record gets its views, the villagers
    // start, armature files are loaded, the armature objects start, and the buildings come last.
    // It relies on the pointers set by init_map. A missing city or a failed start returns false
    // and leaves the earlier steps in place, while a missing map only skips the red circle here.
    CityMgr* city = CityMgr::m_sSingleton;
    if (!city) return false;
    city->getBattleRecord()->setDialogUI(m_pMapView, m_pDialogTiny, m_pCameraTracer, m_pCamera, m_pMaskCircle2, this,
                                         m_pMaskCircle, m_pMapStyleView, m_pDeadSoul.get());
    if (!city->VillObjStart()) return false;
    if (m_pMapView) {
        m_pRedCircle = RedCircle::create();
        m_pRedCircle->setTag(kTagRedCircle);
        m_pRedCircle->setMapView(m_pMapView);
        m_pRedCircle->setUiLightGrid(m_pLightGrid);
        Map45SpaceView::setLayerIndex(m_pRedCircle, Map45SpaceView::kLayer_SelectCircle);
        m_pMapView->addChild(m_pRedCircle);
        m_pRedCircle->setCircleVisible(false, 0.f, engine::Vec2(), 0);
        city->setCRedircle(m_pRedCircle);
    }
    if (ArmaDataMgr* types = city->getArmaDataMgr()) {
        engine::ArmatureDataManager* armatures = engine::ArmatureDataManager::getInstance();
        // A type with no row, no armature name or a file that can't be added is passed over, and
        // the loop goes on. Each path that was added is remembered in m_armatureFiles.
        for (const auto& [type, row] : types->datas()) {
            if (!row || row->armaName.empty()) continue;
            const std::string path = format(kObjArmatureFormat, row->armaName.c_str());
            if (!armatures->addArmatureFileInfo(path)) continue;
            m_armatureFiles.push_back(path);
            // Held while the scene lives: a type without a node yet (a soul template) uses its
            // file only later, and a purge of unused files in between (a screen removed after
            // this set-up) would drop it.
            if (auto held = armatures->acquireFile(row->armaName)) m_armatureHolds.push_back(std::move(held));
            registerArmatureTextures(m_pTextures.get(), row->armaName, 0);
        }
    }
    // The armature files must be in before the objects start, because createMapObjArmature builds
    // its nodes from the same armature names.
    if (!city->ArmaObjStart()) return false;
    m_pVillagerMgr = city->getVillagerMgr();
    if (!editorOn()) {
        if (m_pGameMenu) m_pGameMenu->bindWantedKill();
        if (m_pGalleryTip) m_pGalleryTip->initCurCount();
    }
    if (BuildingObjMgr* buildings = city->getBuildingObjMgr()) {
        // The merged sheet has to be loaded before the loop below, since createMapObjSprite looks
        // for its frame there first and only then tries a picture file.
        engine::SpriteFrameCacheMerge::getInstance()->loadSheet(buildings->getSlkMergePath());
        // The records by id, so the nodes are made in the same order every time.
        std::vector<BuildingData*> rows;
        for (const auto& [id, row] : buildings->getDatas()) rows.push_back(row);
        std::sort(rows.begin(), rows.end(), [](const BuildingData* a, const BuildingData* b) { return a->id < b->id; });
        for (BuildingData* row : rows) createMapObjSprite(row);
    }
    // The style is set after the loop, when each building made there has already been reported to
    // the style view through onBuidingCreate.
    if (m_pMapStyleView) m_pMapStyleView->setStyle(0);
    return true;
}

// Builds the render node for one scripted object, links the two and tells the listeners. It
// returns null when there is no object, type, map or city, or when the armature can't be created.
MapObjArmature* ScenePlayStage::createMapObjArmature(VillagerBase* object) {
    if (!object) return nullptr;
    // A maker, when set, replaces the whole build below: layer, tag, callbacks, components and the
    // onMapObjCreate call are then not done here. Only the link from object to node is made sure
    // of, and it is not set twice if the maker has already done it.
    if (m_armatureMaker) {
        MapObjArmature* made = m_armatureMaker(object);
        if (made && object->getArma() != made) object->setArma(made);
        return made;
    }
    CityMgr* city = CityMgr::m_sSingleton;
    const ArmaData* type = object->m_pArmaData;
    if (!type || !m_pMapView || !city) {
        engine::log("ScenePlayStage: no render node for object %d (no type or no map)", int(object->m_mutualObjID));
        return nullptr;
    }
    MapObjArmature* node = MapObjArmature::create(type->armaName, m_pMapView);
    if (!node) return nullptr;
    // Angels get a layer of their own and have their 2D angle updated; other kinds share the layer
    // of the map objects. The layer index is set before the node joins the map.
    if (object->m_villType == VillagerBase::kVill_Angel) {
        Map45SpaceView::setLayerIndex(node, Map45SpaceView::kLayer_Angel);
        node->setIsEnableUpdateAngle2D(true);
    } else {
        Map45SpaceView::setLayerIndex(node, Map45SpaceView::kLayer_MapObj);
    }
    m_pMapView->addChild(node);
    MapObjUserObject* user = MapObjUserObject::create(object, nullptr, object->m_mutualObjID);
    node->setUserObject(user);
    // The create call leaves a reference with the caller. Once the node holds the user object,
    // that reference is given back, so the node's own keeps it alive.
    user->release();
    node->setTouchZone(type->touchZone);
    // The tag carries the object's id. showMapObjUpStar reads it back later to find the object in
    // the city, so it must stay equal to m_mutualObjID.
    node->setTag(object->m_mutualObjID);
    node->setZOrderOffset(type->zOrderOffset);
    // The callbacks on this node and its components capture the bare scene pointer, so the scene
    // has to be there whenever one of them fires.
    node->setMovementEventCallback(
        [this](MapObjArmature* a, engine::MovementEventType e, const std::string& n) { onArmatureEvent_Obj(a, e, n); });
    node->setFrameEventCallback(
        [this](engine::Bone* b, const std::string& e, int o, int c) { onArmatureFrameEvent_Obj(b, e, o, c); });
    // Each component may be absent and is tested before use. The grid, site link and path finding
    // data they work on belong to the city, so a node only refers to them.
    if (MoveComponent* move = node->getMoveComponent()) {
        move->setIsEnableMultipleLocEnd(true);
        move->setMapGridData(city->getMapGridData());
        move->setMapGridAStar(city->getMapGridAStar());
    }
    node->setMoveComponentEventCallback(
        [this](int32_t e, engine::Node* n, int32_t id) { onMoveComponentEventCallback(e, n, id); });
    if (MoveSiteComponent* site = node->getMoveSiteComponent()) {
        site->setMapSiteLinkMgr(city->getMapSiteLinkMgr());
        site->setMapSiteLinkAStar(city->getMapSiteLinkAStar());
        site->setMoveSiteComponentCallback([this](MoveSiteComponent::eEventType e, engine::Node* n, int32_t v) {
            onMoveSiteComponentEventCallback(int32_t(e), n, v);
        });
    }
    if (MoveCollideComponent* collide = node->getMoveCollideComponent())
        collide->setMapGridCollideMgr(city->getMapGridCollideMgr());
    // The debug mode switches the editor flag off once its view is up: the label follows the mode.
    if (EditorRuntime::getEditorMode() == EditorRuntime::kModeDebug) {
        UiTipLabel* label = UiTipLabel::create();
        label->setText(format("%d", int(object->m_mutualObjID)));
        label->setAnchorPoint(engine::Vec2(0.f, 0.f));
        label->setPosition(0.f, 0.f);
        node->addChild(label, 9999999);
    }
    // With an ActionCoreMgr in place, the node's actions run on its manager; otherwise the node
    // keeps the one it has.
    if (ActionCoreMgr::hasInstance() && ActionCoreMgr::getInstance()->getActionManager())
        node->setActionManager(ActionCoreMgr::getInstance()->getActionManager());
    // The link must be set before onMapObjCreate below, because the listeners receive only the
    // object and reach its node through getArma.
    object->setArma(node);
    CStageInfoMgr* stage = CStageInfoMgr::m_sSingleton;
    // The small sickle is given at creation only on stage 11, and there only to objects on the
    // wanted list.
    if (stage && stage->m_iStageId == 11 && checkIsWantedKill(object)) createMapObjUpStar_Tiny(node);
    node->changeStauration(-1);
    node->changeEdgeParam(1024.f, 1024.f);
    onMapObjCreate(object);
    return node;
}

void ScenePlayStage::onMapObjCreate(VillagerBase* object) {
    if (m_pTalkCtrl) m_pTalkCtrl->onMapObjCreate(object);
    if (m_pGalleryTip) m_pGalleryTip->onObjCreate(object);
}

void ScenePlayStage::onMapObjRemove(VillagerBase* object, bool removeNode) {
    // The hub text is the id followed by the removal flag: object 7 with its node removed gives
    // "onMapObjRemove 7 1". A null object is reported as id 0.
    hub("onMapObjRemove " + std::to_string(object ? int(object->m_mutualObjID) : 0) + " " + (removeNode ? "1" : "0"));
    if (m_pTalkCtrl) m_pTalkCtrl->onMapObjRemove(object);
    if (m_pGalleryTip) m_pGalleryTip->onObjRemove(object);
    // The node leaves the map after the listeners have been told, so they can still reach it
    // through the object. With removeNode false it stays where it is.
    if (removeNode && object && object->getArma()) object->getArma()->removeFromParent();
}

void ScenePlayStage::onBuidingCreate(MapObjSprite* sprite) {
    if (m_pMapStyleView) m_pMapStyleView->onBuidingCreate(sprite);
}

void ScenePlayStage::onBuidingRemove(MapObjSprite* sprite) {
    if (m_pMapStyleView) m_pMapStyleView->onBuidingRemove(sprite);
}

// Searches the stage's wanted list for the object's id. A missing object or missing stage info
// counts as not wanted.
bool ScenePlayStage::checkIsWantedKill(VillagerBase* object) const {
    CStageInfoMgr* stage = CStageInfoMgr::m_sSingleton;
    if (!object || !stage) return false;
    const auto& wanted = stage->m_vKillWanted;
    return std::find(wanted.begin(), wanted.end(), object->m_mutualObjID) != wanted.end();
}

// ---- marks ----
void ScenePlayStage::createMapObjUpStar_Tiny(MapObjArmature* node) {
    // The tag keeps this to one sickle per node, so a repeated call changes nothing. The armature
    // file is added here on demand, as it need not belong to any object type.
    if (!node || node->getChildByTag(kTagSickle)) return;
    engine::ArmatureDataManager::getInstance()->addArmatureFileInfo(kSickleFile);
    registerArmatureTextures(m_pTextures.get(), kSickleName, 0);
    engine::Armature* sickle = engine::Armature::create(kSickleName);
    if (!sickle) return;
    engine::GLView* view = engine::Director::getInstance()->getOpenGLView();
    const float frameWidth = view ? view->getFrameSize().width : 0.f;
    sickle->setTag(kTagSickle);
    sickle->setAnchorPoint(engine::Vec2(0.5f, 0.f));
    sickle->setPosition(0.f, 32.f);
    // The scale is the visible width over the frame width: 960 visible units on a 1920 pixel frame
    // give 0.5. With no view the width stays 0 and the scale is left alone, which avoids a
    // division by zero.
    if (frameWidth > 0.f) sickle->setScale(engine::Director::getInstance()->getVisibleSize().width / frameWidth);
    node->addChild(sickle, 1000);
    sickle->getAnimation()->play("idle#0#1");
    node->setUiMark(sickle);
}

void ScenePlayStage::setIsShowMapObjUpStar_Tiny(MapObjArmature* node, bool visible) {
    // Only switches visibility and never creates a sickle, so a null node or one without the mark
    // is left as it is.
    if (engine::Node* sickle = node ? node->getChildByTag(kTagSickle) : nullptr) sickle->setVisible(visible);
}

// Shows a bouncing kill mark over the node for three seconds and hides the small sickle meanwhile.
// The attach component is reused if the node has one, otherwise created.
void ScenePlayStage::showMapObjUpStar(MapObjArmature* node) {
    if (!node) return;
    AttachComponent* attach = node->getAttachComponent() ? node->getAttachComponent() : node->createAttachComponent();
    engine::Sprite* mark = engine::Sprite::create(kKillMarkImage);
    if (!attach || !mark) return;
    mark->setAnchorPoint(engine::Vec2(0.5f, 0.f));
    mark->setScale(0.4f);
    // One round rises to 44 and falls back to 32 in 0.4 seconds, so the mark bounces about seven
    // times before it goes. The lower end equals the offset given to the attach data, which keeps
    // the rounds joined without a jump.
    auto* up = engine::EaseExponentialOut::create(engine::MoveTo::create(0.2f, engine::Vec2(0.f, 44.f)));
    auto* down = engine::EaseExponentialIn::create(engine::MoveTo::create(0.2f, engine::Vec2(0.f, 32.f)));
    mark->runAction(engine::RepeatForever::create(engine::Sequence::create(up, down, nullptr)));
    AttachData data;
    data.tag = kAttach_StarMark;
    data.asChild = true;
    data.node = mark;
    data.offset = engine::Vec2(0.f, 32.f);
    data.mirror = true;
    data.zOffset = 1;
    attach->addNode(data);
    setIsShowMapObjUpStar_Tiny(node, false);
    // The delayed call keeps the id instead of the node or object, since either may be gone after
    // three seconds. The object is looked up again, and the kept component pointer is only
    // compared until it proves to be the current one.
    const int32_t id = node->getTag();
    UtilNode::playAction_Delay(mark, 3.f, [this, attach, id](engine::Node*) {
        CityMgr* city = CityMgr::m_sSingleton;
        VillagerBase* object = city ? city->findItemByID(id) : nullptr;
        // The component may have gone with its object: only a live object's own one is touched.
        if (object && object->getArma() && object->getArma()->getAttachComponent() == attach) {
            attach->removeNode(kAttach_StarMark);
            setIsShowMapObjUpStar_Tiny(object->getArma(), true);
        }
    });
}

// ---- buildings ----
float ScenePlayStage::buildingScaleOfName(const std::string& name) {
    // Reads the last bracketed number in the name and returns its inverse: "tree[2]" gives 0.5 and
    // "tree[0.5]" gives 2. A name without a closing bracket, or without an opening one before it,
    // gives 1.
    const size_t close = name.rfind(']');
    if (close == std::string::npos) return 1.f;
    const size_t open = name.rfind('[', close);
    if (open == std::string::npos) return 1.f;
    const float x = UtilStr::str_to_float(name.substr(open + 1, close - open - 1));
    // A scale of 0 or less (or none at all) is no valid size: the picture keeps its own.
    return x > 0.f && std::isfinite(x) ? 1.f / x : 1.f;
}

// Parses items separated by spaces, each a key letter and a value after the first colon. "a:0
// d:1.5" returns true with a delay of 1.5 and no offset. Only the first letter of an item counts
// as its key, and if d or o is repeated the last one wins.
bool ScenePlayStage::buildingWaveOfArgs(const std::string& args, float& delay, engine::Vec2& offset) {
    std::vector<std::string> items;
    UtilStr::str_split(args, " ", items);
    auto keyOf = [](const std::string& item) { return item.empty() ? '\0' : item[0]; };
    auto valueOf = [](const std::string& item) {
        const size_t colon = item.find(':');
        return colon == std::string::npos ? std::string() : item.substr(colon + 1);
    };
    auto a = std::find_if(items.begin(), items.end(), [&](const std::string& i) { return keyOf(i) == 'a'; });
    // Action 0 is the only one accepted, and only the first a item is looked at. On false the
    // caller's delay and offset have not been touched.
    if (a == items.end() || UtilStr::str_to_int(valueOf(*a)) != 0) return false;
    delay = 0.f;
    offset = engine::Vec2();
    for (const std::string& item : items) {
        if (keyOf(item) == 'd') delay = UtilStr::str_to_float(valueOf(item));
        if (keyOf(item) == 'o') UtilStr::str_brackets_to_vec2(valueOf(item), offset.x, offset.y);
    }
    return true;
}

int ScenePlayStage::buildingZOrderOffset(int32_t zOrderOffset, int32_t flags) {
    // Bit 2 pushes the building far down the order and bit 4 far up, beyond ordinary offsets. Bit
    // 2 is tested first and wins: offset 5 with flags 6 gives -9999995, with flags 4 it gives
    // 10000005.
    if (flags & 2) return zOrderOffset - 10000000;
    if (flags & 4) return zOrderOffset + 10000000;
    return zOrderOffset;
}

MapObjSprite* ScenePlayStage::createMapObjSprite(BuildingData* building) {
    // Makes the sprite for one building record, places it and reports it to the style view. The
    // same path serves as the frame's name in the merged sheet and as the file name when the sheet
    // has no such frame.
    if (!building || !m_pMapView) return nullptr;
    const std::string path = format(kBuildingImageFormat, 1, building->name.c_str());
    MapObjSprite* node = nullptr;
    if (engine::SpriteFrame* frame = engine::SpriteFrameCacheMerge::getInstance()->getSpriteFrame(path))
        node = MapObjSprite::createWithSpriteFrame(frame, m_pMapView);
    if (!node) node = MapObjSprite::create(path, m_pMapView);
    if (!node) {
        // A missing picture is shown to the user but does not stop the set-up: init_obj ignores
        // the result and goes on with the next record.
        engine::MessageBox(format("error: [createMapObjSprite] can't find image: %s", path.c_str()), "error");
        return nullptr;
    }
    const engine::Size content = node->getContentSize();
    // The size check only logs; an oversized picture is still used.
    if (content.width > 2048.f || content.height > 2048.f) engine::log("img too big! %s", building->name.c_str());
    node->setAnchorPoint(building->anchor);
    node->setScale(buildingScaleOfName(building->name));
    // With bit 8 the record's size replaces the picture's, for both the content size and the
    // texture rectangle, which starts at the corner. The alias setting is made on the texture
    // itself, so it also affects other sprites drawn from that texture.
    if (building->funcBits & 8) {
        node->setContentSize(engine::Size(building->size.x, building->size.y));
        if (engine::Texture2D* texture = node->getTexture()) texture->setAliasTexParameters();
        node->setTextureRect(engine::Rect(0.f, 0.f, building->size.x, building->size.y));
    }
    node->setZOrderOffset(buildingZOrderOffset(building->zOrderOffset, building->funcBits));
    Map45SpaceView::setLayerIndex(node, Map45SpaceView::kLayer_MapObj);
    m_pMapView->addChild(node);
    // The location has to be set before the wave at the end, which takes the node's position at
    // that moment as its base.
    node->setLocRf3(building->location);
    node->setLockEdit(building->lockEdit);
    node->setTag(building->id);
    // Here the building slot is filled and the object slot is null, the reverse of what
    // createMapObjArmature does, so a node's user object tells which kind it stands for.
    MapObjUserObject* user = MapObjUserObject::create(nullptr, building, building->id);
    node->setUserObject(user);
    user->release();
    node->changeStauration(-1);
    node->changeEdgeParam(0.f, 0.f);
    onBuidingCreate(node);
    if (m_pTextures) m_pTextures->insertTexture(1, node->getTexture());
    float delay = 0.f;
    engine::Vec2 offset;
    // The wave needs both bit 16 and arguments that buildingWaveOfArgs accepts; otherwise the
    // building stands still.
    if ((building->funcBits & 16) && buildingWaveOfArgs(building->action, delay, offset))
        playAction_building_wave(node, delay, offset);
    return node;
}

void ScenePlayStage::playAction_building_wave(engine::Node* node, float delay, const engine::Vec2& offset) {
    if (!node) return;
    // The base is fixed now, not after the delay. A node at (100, 50) with offset (10, 0) gets
    // base (110, 50), and start is (90, 50), which is where the drift ends.
    const engine::Vec2 base = node->getPosition() + offset;
    const engine::Vec2 start = base + engine::Vec2(-20.f, 0.f);
    UtilNode::playAction_Delay(node, delay, [base, start](engine::Node* n) {
        auto* drift = engine::EaseInOut::create(engine::MoveTo::create(2.f, start), 2.f);
        auto* fade = engine::Sequence::create(engine::FadeTo::create(1.f, 255), engine::FadeTo::create(1.f, 0),
                                              nullptr);
        // Drift and fade both last two seconds: one to full opacity, one to nothing. The jump back
        // to base comes when the node is fully transparent, so it isn't seen. The first round
        // drifts from wherever the node stands, the later ones from base.
        auto* once = engine::Sequence::create(engine::Spawn::create(drift, fade, nullptr), engine::Place::create(base),
                                              engine::DelayTime::create(0.f), nullptr);
        n->runAction(engine::RepeatForever::create(once));
    });
}

// ---- effects ----
void ScenePlayStage::init_effect() {
    // Connects the shared effect player to this scene, then the dead souls to the player. It
    // passes the map view on, so init_map has to come first, and the callbacks are in place before
    // the stage's effects are preloaded.
    m_pEffectPlayMgr = EffectPlayMgr::getInstance();
    m_pEffectPlayMgr->setSpaceRef(m_pMapView, this, m_pAdjRoot);
    m_pEffectPlayMgr->setEffectPlayEventCallback([this](int e, EffectDataP* d) { onArmaturePlayEvent_Effect(e, d); });
    m_pEffectPlayMgr->setEffectEffectFrameEventCallback(
        [this](engine::Bone* b, const std::string& e, int o, int c) { onArmatureFrameEvent_Effect(b, e, o, c); });
    if (CStageInfoMgr* stage = CStageInfoMgr::m_sSingleton) m_pEffectPlayMgr->preload(stage->m_iStageId);
    if (!m_pDeadSoul) return;
    DeadSoulMgr::Param param;
    param.effects = m_pEffectPlayMgr;
    // The icon position is asked for at each call instead of being stored, so it follows the menu
    // as it is then. Without a menu the fixed test position is used.
    param.soulIconPosW = [this](engine::Vec2& out) {
        if (m_pGameMenu) m_pGameMenu->getSoulIconPosW(out);
        else out = DeadSoulMgr::getSoulIconPosW_forTest();
    };
    param.takeInEnd = [this](VillagerBase* object) { onDeadSoulTakeInEnd(object); };
    param.mapView = m_pMapView;
    // The parameters must be complete by this call, which hands over the player, both callbacks
    // and the map view together.
    m_pDeadSoul->init(param);
}

void ScenePlayStage::init_post_process() {
    // Visiting the map is switched on first, so it also happens when the overlay can't be made for
    // lack of a UI root or a noise node.
    if (m_pMapView) m_pMapView->setIsEnableVisit(true);
    if (!m_pAdjRoot) return;
    m_pNoise = UiEffectNoise1::create();
    if (!m_pNoise) return;
    UiEffectNoise1::InitConfig config;
    config.texture = kNoiseTexture;
    config.scale = 1.25f;
    config.mix = 0.2f;
    config.alias = 0;
    m_pNoise->setInitConfig(config);
    m_pNoise->setAnchorPoint(engine::Vec2(0.5f, 0.5f));
    const engine::Size size = m_pAdjRoot->getContentSize();
    m_pNoise->setPosition(size.width / 2.f, size.height / 2.f);
    m_pNoise->setTag(kTagNoise);
    // The overlay is attached but starts hidden, and nothing in this method shows it.
    m_pNoise->setVisible(false);
    m_pAdjRoot->setRelativePosition(m_pNoise, 2004, engine::Vec2(), UiAdjRoot::LAYER_CENTER, UiAdjRoot::AP_AS_DEFAULT);
}
