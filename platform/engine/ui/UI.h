#pragma once
// Every widget, the layout reader and the finders in one include.
#include "engine/ui/EditBox.h"
#include "engine/ui/Helper.h"
#include "engine/ui/Label.h"
#include "engine/ui/LayoutReader.h"
#include "engine/ui/RichText.h"
#include "engine/ui/ScrollView.h"
#include "engine/ui/TextMetrics.h"
#include "engine/ui/Widget.h"
#include "engine/ui/Widgets.h"
