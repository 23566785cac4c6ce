#pragma once
// HTTP header fields: names compared without regard to case, order kept.
#include <optional>
#include <string>
#include <string_view>
#include <utility>
#include <vector>

namespace tw {

class Headers {
  public:
    using Field = std::pair<std::string, std::string>;

    // First value of the field, or nullopt when absent.
    std::optional<std::string> get(std::string_view name) const;
    // First value, or "" when absent.
    std::string value(std::string_view name) const { return get(name).value_or(""); }
    bool has(std::string_view name) const { return get(name).has_value(); }
    std::vector<std::string> all(std::string_view name) const;

    // Replaces every field of that name with one field.
    void set(std::string_view name, std::string_view value);
    void add(std::string_view name, std::string_view value);
    void remove(std::string_view name);
    // Appends to the value of the last field, in place (a folded line goes
    // on the field before it); nothing when there is no field.
    void appendToLast(std::string_view text);

    const std::vector<Field>& fields() const { return fields_; }

  private:
    std::vector<Field> fields_;
};

}  // namespace tw
