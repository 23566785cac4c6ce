#pragma once
// Media type by file extension: the type the system has registered for the
// extension when there is one, else a small built-in table.
#include <optional>
#include <string>
#include <string_view>

namespace tw {

// Extension of the last path element including its dot (".js"), or "".
std::string_view extensionOf(std::string_view name);

// Media type for an extension such as ".png"; "" when nothing is known.
// Matching ignores case.
std::string typeByExtension(std::string_view ext);

// The system's registration for an extension, raw as stored; nullopt when the
// system has none (or no registry at all).
std::optional<std::string> registeredType(std::string_view ext);

// What a raw registration becomes: text types gain "; charset=utf-8" when they
// name no charset; a plain-text registration for ".js" (a common misconfiguration
// that would break scripts) is ignored.
std::optional<std::string> acceptRegistered(std::string_view ext, std::string_view registered);

}  // namespace tw
