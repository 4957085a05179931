#include "Skin.h"
#include "UI/Layout/CViewArea.h"
