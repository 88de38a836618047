/*
 * Keeps a table from editor mode to view creator and fills it at start-up. The play scene receives
 * only the lookup function, so a creator replaced later takes effect at the next request for that
 * mode. The fade cover gets its two developer layer factories in the same call.
 */
#include "Editor/EditorLink.h"

#include <map>

#include "Editor/GMCommand.h"
#include "Editor/MapDbgEditorView.h"
#include "Editor/MapLinkEditorView.h"
#include "Editor/MapObjEditorView.h"
#include "Editor/MapPointEditorView.h"
#include "Editor/UtilEditor.h"
#include "Stage/ScenePlayStage.h"
#include "Task/CommonFadeScene.h"
#include "UI/UIDebugText.h"

namespace {

std::map<int, EditorViews::Creator>& creators() {
    static std::map<int, EditorViews::Creator> c;
    return c;
}

}  // namespace

EditorViews::Creator EditorViews::setCreator(int mode, Creator creator) {
    Creator old;
    auto it = creators().find(mode);
    if (it != creators().end()) {
        old = std::move(it->second);
        // The old entry has to go first, because emplace does not overwrite an existing key. An
        // empty creator is not stored, so create can call whatever it finds without testing it.
        creators().erase(it);
    }
    if (creator) creators().emplace(mode, std::move(creator));
    return old;
}

MapBaseEditorView* EditorViews::create(int mode) {
    auto it = creators().find(mode);
    return it == creators().end() ? nullptr : it->second();
}

size_t LinkEditor() {
    ScenePlayStage::setEditorViewFactory(&EditorViews::create);
    EditorViews::setCreator(4, [] { return static_cast<MapBaseEditorView*>(MapPointEditorView::create()); });
    EditorViews::setCreator(UtilEditor::kModeLink,
                            [] { return static_cast<MapBaseEditorView*>(MapLinkEditorView::create()); });
    EditorViews::setCreator(UtilEditor::kModeDebug,
                            [] { return static_cast<MapBaseEditorView*>(MapDbgEditorView::create()); });
    for (int mode : {UtilEditor::kModeBuilding, UtilEditor::kModeMutual})
        EditorViews::setCreator(mode, [] { return static_cast<MapBaseEditorView*>(MapObjEditorView::create()); });
    // The fade cover hosts the command console and, as before, the debug text layer.
    CommonFadeScene::SetDeveloperLayerFactories(&GMCommand::createForCover,
                                                [] { return static_cast<engine::Node*>(UIDebugText::create()); });
    // Counts distinct modes in the table, including those registered elsewhere beforehand; calling
    // again replaces the creators and does not raise the count.
    return creators().size();
}
