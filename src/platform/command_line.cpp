/*
 * Joins a program name and its quoted arguments into one string. Backslashes are only counted as
 * they are met, because the character after them decides whether they must be doubled.
 */
#include "platform/command_line.hpp"

namespace tw::platform {

std::string quoteArgument(const std::string& arg) {
    if (!arg.empty() && arg.find_first_of(" \t\n\v\"") == std::string::npos) return arg;
    std::string out = "\"";
    std::size_t slashes = 0;
    for (char c : arg) {
        if (c == '\\') {
            ++slashes;
            continue;
        }
        if (c == '"') {
            // One backslash before a quote becomes three: two for itself and one to escape the
            // quote.
            out.append(2 * slashes + 1, '\\');
        } else {
            out.append(slashes, '\\');
        }
        slashes = 0;
        out.push_back(c);
    }
    // Undoubled, a trailing backslash would escape the closing quote.
    out.append(2 * slashes, '\\');
    out.push_back('"');
    return out;
}

std::string commandLine(const std::string& program, const std::vector<std::string>& args) {
    // The program name is parsed by other rules: quotes only, no escapes.
    std::string out = program.find_first_of(" \t") == std::string::npos && !program.empty()
                          ? program
                          : "\"" + program + "\"";
    for (const auto& a : args) {
        out.push_back(' ');
        out += quoteArgument(a);
    }
    return out;
}

}  // namespace tw::platform
