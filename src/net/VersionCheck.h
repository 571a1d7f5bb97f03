#pragma once
// The auto-update's version check: one blocking HTTP(S) GET through libcurl. TLS peers are
// verified; a failed verification is a failed transfer. The transfer is bounded in time and
// size, so a server that does not answer costs the caller at most the time-out.
#include <string>

namespace kiln::net {

struct SVersionCheckOptions {
    long connectTimeoutMs = 5000;
    long totalTimeoutMs = 10000;
    long maxBytes = 1024 * 1024;
    // A file of trusted certificates instead of the system's ("" = the system's).
    std::string caFile;
};

enum EVersionCheck : int { EVC_FAILED = 0, EVC_CURRENT = 1, EVC_OUTDATED = 2 };

// Fetches url and looks for the version enclosed in double quotes in the body.
EVersionCheck checkVersion(const std::string& version, const std::string& url,
                           const SVersionCheckOptions& options = SVersionCheckOptions());

} // namespace kiln::net
