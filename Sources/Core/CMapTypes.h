// The named map instances of the framework. Each node destructor frees what the key and value own:
//
//   CNameMap<V>     CString -> plain 8-byte value (pointer or integer)   frees the key
//   CStringMap      CString -> CString                                  the value, then the key
//   CNameDataMap    CString -> CByteBuffer                              the buffer, then the key
//   CNameArrayMap   CString -> CPtrArray of plain items                 the array's storage, the key
//   CIdStringMap    8-byte id -> CString                                the value
//   CIdArrayMap     int32 -> CPtrArray of plain items                   the array's storage
//   COwningMap<T>   8-byte id -> owned T (deleted through its virtual destructor)
//   CPlainMap<K, V> plain -> plain                                      nothing
//
// CString keys order by CString::compare, so the 8-bit and 16-bit forms of one text are one key.
#pragma once

#include "CByteBuffer.h"
#include "CMap.h"
#include "CPtrArray.h"
#include "CString.h"

#include <cstdint>
#include <memory>

namespace qor {

template <class V>
using CNameMap = CMap<CString, V>;
using CStringMap = CMap<CString, CString>;
using CNameDataMap = CMap<CString, CByteBuffer>;
using CNameArrayMap = CMap<CString, CPtrArray>;
using CIdStringMap = CMap<uint64_t, CString>;
using CIdArrayMap = CMap<int32_t, CPtrArray>;
template <class T>
using COwningMap = CMap<uint64_t, std::unique_ptr<T>>;
template <class K, class V>
using CPlainMap = CMap<K, V>;

} // namespace qor
