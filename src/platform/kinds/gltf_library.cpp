// The glTF library's code, compiled here rather than taken from its shared
// library, so it is built with this build's sanitizers and the fuzzers' coverage.
// Built without its image decoders and file-system access (CMakeLists.txt): a
// model's images are not used, and a model never reaches outside its own file.
#include <fstream>  // its writer needs it even without file access

#define TINYGLTF_IMPLEMENTATION
#include <tiny_gltf.h>
