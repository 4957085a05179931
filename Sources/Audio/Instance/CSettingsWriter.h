// CSettingsWriter: one process-wide thread that writes "dstr" settings values handed to it by
// threads that must not wait on the disk (the threads that process audio). Writes run in the order
// they were queued; each one is CApplicationData::writeStringValue with the queued sender, so the
// bridges of the key hear it exactly as from a direct write (on the writer's thread).
//
// The thread starts with the first queued write. flush waits until every write queued before it
// has run. The stores must outlive the writes queued for them (both are process-wide).
//
// Threading: queue and flush from any thread; queue takes a short lock and never touches the disk.
#pragma once

#include "Core/CString.h"

namespace qor {

class CApplicationData;

namespace settingsWriter {

void queue(CApplicationData& store, const CString& key, const CString& text, void* sender);
void flush();

} // namespace settingsWriter

} // namespace qor
