// An audio header below a folder of its own, with brackets and semicolons before the include.
#pragma once

inline int kTable[2] = {1, 2};
#include <UI/View/CView.h>
