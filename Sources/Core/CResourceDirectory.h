// The process-wide directory of embedded resources: a name mapped to the address of the
// resource's bytes and their count. Start-up enters every embedded resource before the first
// lookup; afterwards the directory is only read, so lookups from several threads need no lock.
// The bytes are not owned and must live as long as the process (they are part of the module).
#pragma once

#include <cstdint>

namespace qor {

class CString;
struct EmbeddedResource;

// Enters or replaces the resource of that name (a name entered again takes the later address
// and count). fromProgramTable marks a resource of the table of embedded resources the program
// was built with (CApplication::init enters them so): bytes fixed when the program was built and
// read by its own tests, unlike resources entered while it runs. Start-up only: not safe while
// other threads look names up.
void registerResource(const CString& name, const void* data, int32_t size, bool fromProgramTable = false);
// Enters every entry of a table of embedded resources (EmbeddedResource.h) under its name, in
// table order; fromProgramTable as above.
void registerEmbeddedResources(const EmbeddedResource* table, bool fromProgramTable = false);
// Exact lookup: character codes compared one by one, case-sensitive, 8-bit and UTF-16 names
// alike. False when the name is not entered.
bool findResource(const CString& name, const void*& data, int32_t& size);
// True when the name is entered and its entry came from the program's table.
bool isProgramTableResource(const CString& name);
// Removes every entry (tests; process exit frees the directory by itself).
void clearResources();

} // namespace qor
