// The Windows form of the tests' temporary folder: a random name under the
// temporary folder, created exclusively.
#include <fstream>
#include <sstream>
#include <stdexcept>
#include <string>

#include "core/strings.hpp"
#include "platform/random.hpp"
#include "support/temp_dir.hpp"

namespace tw::test {

// Gives each test a folder of its own, with helpers to write and read whole files. The constructor
// tries up to 16 random names; create_directory returns false for a name already there, so path_
// only takes a folder that this call made. A failed random source ends the tries at once and leads
// to the same exception.
TempDir::TempDir() {
    for (int attempt = 0; attempt < 16; ++attempt) {
        auto r = platform::randomBytes(6);
        if (!r) break;
        auto p = std::filesystem::temp_directory_path() / ("tw-test-" + hexLower(*r));
        std::error_code ec;
        if (std::filesystem::create_directory(p, ec)) {
            path_ = p;
            return;
        }
    }
    throw std::runtime_error("cannot create a temporary folder");
}

TempDir::~TempDir() {
    std::error_code ec;
    // Make everything removable again (tests take permissions away).
    for (auto it = std::filesystem::recursive_directory_iterator(path_, ec);
         !ec && it != std::filesystem::recursive_directory_iterator(); it.increment(ec))
        std::filesystem::permissions(it->path(), std::filesystem::perms::owner_all,
                                     std::filesystem::perm_options::add, ec);
    // With ec a failure here is dropped, since an exception must not leave a destructor.
    std::filesystem::remove_all(path_, ec);
}

// Missing parent folders are made first. Binary mode keeps "\n" from becoming "\r\n".
void writeFile(const std::filesystem::path& p, const std::string& bytes) {
    std::filesystem::create_directories(p.parent_path());
    std::ofstream f(p, std::ios::binary | std::ios::trunc);
    f.write(bytes.data(), std::streamsize(bytes.size()));
}

// A file that cannot be opened reads as an empty string, just like an empty one.
std::string readFile(const std::filesystem::path& p) {
    std::ifstream f(p, std::ios::binary);
    std::ostringstream s;
    s << f.rdbuf();
    return s.str();
}

}  // namespace tw::test
