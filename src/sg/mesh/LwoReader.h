#pragma once

#include "sg/mesh/LwoObject.h"

#include <cstddef>
#include <memory>
#include <string>

namespace SG {

// Reads LightWave LWO2 objects (big-endian IFF chunks in a "FORM" of type
// "LWO2") into layer records and post-processes every layer: polygon and
// point normals, surfaces, generated texture maps, texture-map links,
// triangulation, bounds and the transparency sort. The bytes are untrusted:
// a malformed object gives none, never a read outside the data.
namespace LwoReader {

// Result codes of the parser and of its chunk handlers.
constexpr int kSuccess = 1;
constexpr int kGenericFailure = 0;
constexpr int kWrongChunk = -1;
constexpr int kAllocationError = -2;
constexpr int kEndOfFile = -3;
constexpr int kFileError = -4;

// The first layer, owning the rest of the list, or none, and then, when
// problem is given, why ("not a LightWave LWO2 object", "cut short"); name
// only feeds the layer names. The data is read in place, not copied.
std::unique_ptr<LwoLayer> readMemory(const std::string& name, const void* data, std::size_t size,
                                     std::string* problem = nullptr);
// Opens the path for reading bytes, reads, closes; the path names the layers.
std::unique_ptr<LwoLayer> readFile(const std::string& path);
// Frees the layers and everything they own.
void free(std::unique_ptr<LwoLayer> first);
// The message of a result code, with a line break, on standard output;
// nothing for kSuccess.
void printError(int code);

}

}
