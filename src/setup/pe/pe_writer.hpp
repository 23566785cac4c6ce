#pragma once
// Puts a new resource tree into an executable's bytes: places the resource
// section (in place, grown, its data moved to the end, or a new last
// section), fixes the headers that describe it and recomputes the checksum.
#include <string>

#include "core/result.hpp"
#include "setup/pe/pe_image.hpp"
#include "setup/pe/pe_resources.hpp"

namespace tw::setup::pe {

// The complete new file; the input is not changed.
Result<std::string> withResources(const Image& image, const std::string& file,
                                  const ResourceNode& resources);

}  // namespace tw::setup::pe
