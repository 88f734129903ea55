// Embedded assets on the shell's local origin, each decompressed from Brotli
// (RFC 7932) when it is served.
#include <brotli/decode.h>

#include "core.hpp"

namespace shell {

// A linear scan in bundle order: the first entry whose key matches exactly is returned, so a later
// entry with the same key is never found. Returns nullptr when nothing matches or the bundle is
// empty.
const AssetEntry* AssetBundle::find(std::string_view key) const noexcept {
    for (const auto& entry : entries) {
        if (entry.key == key) return &entry;
    }
    return nullptr;
}

// Decodes the whole stream in one call and builds the result one 16 KiB stack chunk at a time. The
// decoder state is destroyed on every path that follows its creation.
Result<std::string> brotli_decode(std::span<const std::uint8_t> bytes) {
    BrotliDecoderState* state = BrotliDecoderCreateInstance(nullptr, nullptr, nullptr);
    if (!state) return fail("brotli: out of memory");
    std::string out;
    std::size_t available_in = bytes.size();
    const std::uint8_t* next_in = bytes.data();
    BrotliDecoderResult result = BROTLI_DECODER_RESULT_NEEDS_MORE_OUTPUT;
    // The starting value only forces the first pass. The loop ends as soon as the decoder reports
    // anything other than a full chunk, which includes success, needing more input, and error.
    while (result == BROTLI_DECODER_RESULT_NEEDS_MORE_OUTPUT) {
        std::uint8_t chunk[16384];
        std::size_t available_out = sizeof chunk;
        std::uint8_t* next_out = chunk;
        result = BrotliDecoderDecompressStream(state, &available_in, &next_in, &available_out, &next_out,
                                               nullptr);
        // Only the bytes written this pass are appended. For example, if 4000 bytes of the chunk
        // are left unused, 16384 − 4000 = 12384 bytes are added.
        out.append(reinterpret_cast<const char*>(chunk), sizeof chunk - available_out);
    }
    BrotliDecoderDestroyInstance(state);
    // Needing more input means the stream is cut short. Input left over after a successful end
    // means there are trailing bytes. Both count as corrupt, as does a decoder error.
    if (result != BROTLI_DECODER_RESULT_SUCCESS || available_in != 0) {
        return fail("brotli: corrupt or truncated stream");
    }
    return out;
}

// A missing bundle, an unknown key and a stream that fails to decode all give nullopt, so the
// caller cannot tell them apart. The asset is decompressed again on every call.
std::optional<std::string> AssetProvider::get(std::string_view key) const {
    if (!bundle) return std::nullopt;
    const AssetEntry* entry = bundle->find(key);
    if (!entry) return std::nullopt;
    auto decoded = brotli_decode(entry->bytes);
    if (!decoded) return std::nullopt;
    return std::move(*decoded);
}

std::span<const AssetEntry> AssetProvider::iterate() const noexcept {
    // Without a bundle this is an empty span, so callers can iterate without a null check.
    return bundle ? bundle->entries : std::span<const AssetEntry>{};
}

std::vector<ScriptHash> AssetProvider::csp_hashes(std::string_view page_key) const {
    std::vector<ScriptHash> hashes;
    if (!bundle) return hashes;
    // The bundle-wide hashes come first, then the page's own hashes for the exact key. Duplicates
    // are kept.
    hashes = bundle->global_hashes;
    if (auto found = bundle->page_hashes.find(std::string(page_key)); found != bundle->page_hashes.end()) {
        hashes.insert(hashes.end(), found->second.begin(), found->second.end());
    }
    return hashes;
}

namespace detail {
namespace {

// The extension is the text after the last dot and is compared case-sensitively. "INDEX.HTML", a
// path without a dot, and a dot that only appears in a folder name all give
// application/octet-stream.
std::string_view mime_type(std::string_view path) {
    auto dot = path.rfind('.');
    std::string_view ext = dot == std::string_view::npos ? "" : path.substr(dot + 1);
    if (ext == "html" || ext == "htm") return "text/html";
    if (ext == "js" || ext == "mjs") return "text/javascript";
    if (ext == "css") return "text/css";
    if (ext == "png") return "image/png";
    if (ext == "svg") return "image/svg+xml";
    if (ext == "ico") return "image/x-icon";
    if (ext == "json") return "application/json";
    if (ext == "woff2") return "font/woff2";
    return "application/octet-stream";
}

// The local origin's pages hold the bridge's rights, which the shell grants
// to the top document alone: they may hold no child frames (nor objects,
// which can show documents too), load scripts only from the shell's own
// assets or by the bundle's hashes, and submit forms nowhere.
std::string local_document_policy(const AssetProvider& assets, std::string_view path) {
    // Only hashes of kind script go into script-src, each after a space. Two script hashes give
    // "script-src 'self' h1 h2"; other kinds are skipped. The request path serves as the page key.
    std::string scripts = "script-src 'self'";
    for (const ScriptHash& hash : assets.csp_hashes(path)) {
        if (hash.kind == HashKind::script) scripts.append(" ").append(hash.text);
    }
    return "default-src 'self'; " + scripts +
           "; style-src 'self' 'unsafe-inline'; img-src 'self' data:; frame-src 'none'; "
           "child-src 'none'; object-src 'none'; base-uri 'none'; form-action 'none'";
}

}  // namespace

// The result is nullopt when the application has no context or the path is not an asset.
std::optional<ServedAsset> core_serve_asset(const AppCore& core, std::string_view path) {
    if (!core.context) return std::nullopt;
    auto bytes = core.context->assets.get(path);
    if (!bytes) return std::nullopt;
    const std::string_view mime = mime_type(path);
    // The MIME type comes from the extension alone, so only .html and .htm assets get a policy.
    // Every other type is served with an empty one.
    std::string policy = mime == "text/html" ? local_document_policy(core.context->assets, path) : "";
    return ServedAsset{std::move(*bytes), std::string(mime), std::move(policy)};
}

bool core_is_local_url(std::string_view url) noexcept {
    // True only when the URL parses, its scheme is exactly "shell" and its host is exactly
    // "localhost". Port and path play no part.
    auto parsed = url_parse(url);
    if (!parsed) return false;
    auto host = url_host(*parsed);
    return url_scheme(*parsed) == local_scheme && host && *host == local_host;
}

std::string core_start_url(const WindowDefinition& definition) {
    if (auto absolute = url_parse(definition.url)) return url_text(*absolute);
    std::string path = definition.url;
    if (path.empty() || path.front() != '/') path.insert(path.begin(), '/');
    return std::string(local_origin) + path;
}

}  // namespace detail
}  // namespace shell
