/*
 * Fetches a URL with libcurl into memory, with body and headers each capped at maxBytes and with
 * certificate checks on. It reports current when the body contains the given version in double
 * quotes, outdated when it does not, and failed when the transfer fails.
 */
#include "net/VersionCheck.h"

#include <curl/curl.h>

#include <mutex>

#include "core/ILogger.h"

namespace kiln::net {

namespace {

struct SDownload {
    std::string body;
    std::string header;
    size_t limit = 0;
};

size_t collectBody(char* data, size_t size, size_t count, void* user) {
    auto* d = static_cast<SDownload*>(user);
    const size_t n = size * count;
    // The cap counts the bytes already collected, so a server that never sends a size is still
    // stopped.
    if (d->body.size() + n > d->limit)
        return 0; // ends the transfer with an error
    d->body.append(data, n);
    return n;
}

size_t collectHeader(char* data, size_t size, size_t count, void* user) {
    auto* d = static_cast<SDownload*>(user);
    const size_t n = size * count;
    if (d->header.size() + n > d->limit)
        return 0;
    d->header.append(data, n);
    return n;
}

} // namespace

EVersionCheck checkVersion(const std::string& version, const std::string& url, const SVersionCheckOptions& options) {
    static std::once_flag once;
    // Runs libcurl's global setup only once, even when several threads check at the same time.
    std::call_once(once, [] { curl_global_init(CURL_GLOBAL_DEFAULT); });

    CURL* curl = curl_easy_init();
    if (!curl)
        return EVC_FAILED;
    SDownload d;
    d.limit = static_cast<size_t>(options.maxBytes);
    curl_easy_setopt(curl, CURLOPT_URL, url.c_str());
    // Refuses URLs of any protocol other than http and https.
    curl_easy_setopt(curl, CURLOPT_PROTOCOLS_STR, "http,https");
    // Keeps libcurl's timeouts from relying on signals, which other threads could receive.
    curl_easy_setopt(curl, CURLOPT_NOSIGNAL, 1L);
    curl_easy_setopt(curl, CURLOPT_CONNECTTIMEOUT_MS, options.connectTimeoutMs);
    curl_easy_setopt(curl, CURLOPT_TIMEOUT_MS, options.totalTimeoutMs);
    // Lets libcurl refuse early when the server announces a larger size.
    curl_easy_setopt(curl, CURLOPT_MAXFILESIZE, options.maxBytes);
    // Verification stays on: otherwise anyone on the way could answer for the server.
    curl_easy_setopt(curl, CURLOPT_SSL_VERIFYPEER, 1L);
    // The value 2 also requires the certificate to name the host.
    curl_easy_setopt(curl, CURLOPT_SSL_VERIFYHOST, 2L);
    if (!options.caFile.empty())
        curl_easy_setopt(curl, CURLOPT_CAINFO, options.caFile.c_str());
    curl_easy_setopt(curl, CURLOPT_WRITEFUNCTION, collectBody);
    curl_easy_setopt(curl, CURLOPT_WRITEDATA, &d);
    curl_easy_setopt(curl, CURLOPT_HEADERFUNCTION, collectHeader);
    curl_easy_setopt(curl, CURLOPT_HEADERDATA, &d);
    const CURLcode result = curl_easy_perform(curl);
    // The collected data stays in d after the handle is gone.
    curl_easy_cleanup(curl);
    if (result != CURLE_OK) {
        trace("Version check failed: %s\n", curl_easy_strerror(result));
        return EVC_FAILED;
    }
    // Version "1.2" is searched for as "\"1.2\"", so a listed "1.23" does not match it.
    const std::string quoted = "\"" + version + "\"";
    return d.body.find(quoted) != std::string::npos ? EVC_CURRENT : EVC_OUTDATED;
}

} // namespace kiln::net
