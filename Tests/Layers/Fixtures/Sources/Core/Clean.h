// Core code that only mentions the editor in comments and strings.
#pragma once

// #include "UI/View/CView.h"
inline const char* kName = "#include \"UI/View/CView.h\"";
