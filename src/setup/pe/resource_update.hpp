#pragma once
// Changing the resources of an executable file as one transaction: begin,
// any number of updates, then commit or discard. The file changes only at a
// successful commit; a discarded or abandoned update leaves it as it was.
// Windows uses the system's resource-update calls; elsewhere our own PE
// resource writer does the same.
#include <cstdint>
#include <filesystem>
#include <memory>
#include <string_view>

#include "core/result.hpp"

namespace tw::setup {

class ResourceUpdate {
  public:
    // Opens the executable keeping its existing resources. Fails when the
    // file cannot be read or is not an executable.
    static Result<ResourceUpdate> begin(const std::filesystem::path& exe);

    ResourceUpdate(ResourceUpdate&&) noexcept;
    ResourceUpdate& operator=(ResourceUpdate&&) noexcept;
    ~ResourceUpdate();  // discards what is still pending

    // Adds the resource or replaces the one with the same type, name and
    // language; integer identifiers only.
    Status update(std::uint16_t type, std::uint16_t name, std::uint16_t language,
                  std::string_view data);
    // Writes every pending change into the file. After a failure the update
    // is still open (and discarded at the latest by the destructor).
    Status commit();
    // Throws the pending changes away.
    void discard();

    struct State;

  private:
    explicit ResourceUpdate(std::unique_ptr<State> state);
    std::unique_ptr<State> state_;
};

}  // namespace tw::setup
