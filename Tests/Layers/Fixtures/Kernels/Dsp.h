// A kernel that reaches for the window layer.
#pragma once
#include "UI/Window/CIntRect.h"
