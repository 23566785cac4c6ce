#pragma once
// Names for saved tracks: the title made safe for every desktop file system,
// and the download header that carries it.
#include <string>
#include <string_view>

namespace tw::player::capture {

// ".mp3", ".aac", ".ogg", ... from the stream's media type; ".bin" when the
// type names no audio file format we know.
std::string extensionFor(std::string_view mediaType);

// The title (UTF-8) as a file name with the extension: characters that
// Windows, macOS or Linux refuse or misread become "_", runs of spaces one
// space, no leading or trailing dot or space, at most 100 bytes before the
// extension, never a reserved device name; "song" when nothing is left.
std::string songFileName(std::string_view title, std::string_view extension);

// The Content-Disposition value for a download of fileName: an ASCII
// fallback name and the UTF-8 form of RFC 6266.
std::string attachmentHeader(std::string_view fileName);

}  // namespace tw::player::capture
