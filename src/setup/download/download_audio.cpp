/*
 * Fetches the hls.js metadata and tarball from the registry, checks the second against the first
 * and hands it over for unpacking. The name and version must match before the tarball is
 * requested, and its digest must match before anything is written to the folder. The first step
 * that fails ends the run, and its error is returned.
 */
#include "setup/download/download_audio.hpp"

#include <boost/json.hpp>

#include "core/strings.hpp"
#include "platform/crypto.hpp"

namespace tw::setup {

namespace {

const char* kindOf(const boost::json::value& v) {
    switch (v.kind()) {
        case boost::json::kind::object:
            return "object";
        case boost::json::kind::array:
            return "array";
        case boost::json::kind::string:
            return "string";
        case boost::json::kind::bool_:
            return "bool";
        case boost::json::kind::null:
            return "null";
        // Boost.JSON has separate kinds for signed, unsigned and floating-point numbers; all three
        // end up here.
        default:
            return "number";
    }
}

// A list in place of the digest gives "json: cannot unmarshal array into dist.integrity of type
// string".
Error wrongType(const boost::json::value& v, const char* member, const char* want) {
    return Error{std::string("json: cannot unmarshal ") + kindOf(v) + " into " + member +
                 " of type " + want};
}

// A text member: null leaves it empty, any other non-text type is an error.
Status readText(const boost::json::value& v, const char* member, std::string& out) {
    // out is not touched here, so a text read earlier from a key in other letter case stays.
    if (v.is_null()) return {};
    if (!v.is_string()) return wrongType(v, member, "string");
    out = std::string(v.as_string());
    return {};
}

}  // namespace

Result<AudioMetadata> parseAudioMetadata(std::string_view json) {
    boost::system::error_code ec;
    boost::json::value doc = boost::json::parse(json, ec);
    if (ec) return Error{"json: " + ec.message()};
    // Not a parse error: the empty name is then refused by downloadAudio's package check.
    if (doc.is_null()) return AudioMetadata{};
    if (!doc.is_object()) return wrongType(doc, "metadata", "object");
    AudioMetadata out;
    for (const auto& member : doc.as_object()) {
        const std::string_view key = member.key();
        const auto& v = member.value();
        // Letter case is ignored, so "name" and "Name" can both be present; the later text in the
        // document wins.
        if (iequals(key, "name")) {
            if (auto s = readText(v, "name", out.name); !s) return s.error();
        } else if (iequals(key, "version")) {
            if (auto s = readText(v, "version", out.version); !s) return s.error();
        } else if (iequals(key, "dist")) {
            // integrity then stays as it was. If it is empty, no tarball can match, since
            // integrityOf's result starts with "sha512-".
            if (v.is_null()) continue;
            if (!v.is_object()) return wrongType(v, "dist", "object");
            for (const auto& d : v.as_object()) {
                if (!iequals(d.key(), "integrity")) continue;
                if (auto s = readText(d.value(), "dist.integrity", out.integrity); !s)
                    return s.error();
            }
        }
    }
    return out;
}

// Gives the algorithm name, a dash and the digest in base64, as npm writes it. The caller compares
// the whole text, so metadata listing several digests in one string would not match.
std::string integrityOf(std::string_view bytes) {
    return "sha512-" + platform::base64(platform::sha512(bytes));
}

tw::Status downloadAudio(const SetupConfig& config, const std::filesystem::path& dir) {
    return downloadAudio(config, dir, PackageClient{});
}

tw::Status downloadAudio(const SetupConfig& config, const std::filesystem::path& dir,
                         const PackageClient& client) {
    // registryBase has no final slash, so the path constants have to begin with one.
    auto metaBody = packageGet(client, config.registryBase + std::string(kAudioMetadataPath),
                               kAudioMetadataLimit);
    if (!metaBody) return metaBody.error();
    auto meta = parseAudioMetadata(*metaBody);
    if (!meta) return meta.error();
    // The tarball's path is a constant and is not taken from the metadata, so this version has to
    // agree with it; otherwise the digest of one release would be compared with the bytes of
    // another.
    if (meta->name != "hls.js" || meta->version != "1.7.3")
        return Error{"Unexpected audio package"};

    auto tarball = packageGet(client, config.registryBase + std::string(kAudioTarballPath),
                              kAudioTarballLimit);
    if (!tarball) return tarball.error();
    // Nothing is unpacked before the registry's digest vouches for the bytes.
    if (integrityOf(*tarball) != meta->integrity)
        return Error{"Audio package integrity check failed"};
    return unpackAudio(*tarball, dir);
}

}  // namespace tw::setup
