// The product's factory table: every tag an object description may name, with the create and
// registration functions of its class, in tag order, ended by QOR_FACTORY_END. Start-up walks it
// once (CApplication::init). Adding a class is one row in FactoryTable.cpp.
#pragma once

#include "Core/CApplication.h"

namespace qor {

extern const CFactoryEntry qorFactoryTable[];

} // namespace qor
