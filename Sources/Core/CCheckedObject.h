#pragma once

namespace qor {

// The empty common base of the framework's classes. It carries no data and no virtual
// operations, so deriving from it changes neither the size nor the layout of a class.
class CCheckedObject {};

} // namespace qor
