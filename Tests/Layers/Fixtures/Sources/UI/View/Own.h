// The editor itself may include its own layers.
#pragma once

#include "UI/Window/CIntRect.h"
