// One entry of a table of embedded resources, as the build generates such tables
// (qor_embed_files in cmake/QorDescriptions.cmake) for the module and for test programs.
//
// A table is an array of entries in the order the build lists the files, ended by an entry whose
// data is null. An entry's data is an int32 little-endian byte count followed by that many bytes
// (the array starts 8-aligned, so the bytes after the count are 4-aligned). The name is
// zero-terminated UTF-8, as written in the build (plain ASCII for every resource of the
// product). Both live as long as the process and are never freed.
#pragma once

namespace qor {

struct EmbeddedResource {
    const unsigned char* data;
    const char* name;
};

// The module's table (the default symbol of qor_embed_files) and the number of entries before
// its end marker. Defined only in a program that embeds under that name.
extern const EmbeddedResource qorEmbeddedResources[];
extern const int qorEmbeddedResourcesCount;

} // namespace qor
