// Downloads one file through the HTTP file handler over the raw device, as the auto-update
// does, and exits: bench_http_download <host> <port> <url path> <local file>. Exit status 0
// when the file arrived whole; the size and the handler's message otherwise.
#include <chrono>
#include <cstdio>
#include <cstdlib>
#include <thread>

#include "core/Strings.h"
#include "io/IFileSystem.h"
#include "net/CHTTPFileHandler.h"
#include "net/CSocketNetworkDevice.h"

int main(int argc, char** argv) {
    if (argc != 5) {
        std::fprintf(stderr, "usage: %s <host> <port> <url path> <local file>\n", argv[0]);
        return 2;
    }
    kiln::net::INetworkDevice* device = brindle::net::createNetworkDevice("HTTPPrimDev", 1);
    kiln::io::IFileSystem* fs = kiln::io::createFileSystem();
    int status = 0;
    {
        kiln::net::CHTTPFileHandler handler;
        handler.attachDevice(device, fs);
        handler.addFile(argv[3], argv[4]);
        handler.start(argv[1], std::atoi(argv[2]));
        // The script polls once a frame; so does this.
        while (handler.isBusy())
            std::this_thread::sleep_for(std::chrono::milliseconds(16));
        if (handler.hasFailed()) {
            std::fprintf(stderr, "download failed: %s\n", kiln::wideToNarrow(handler.getMessage()).c_str());
            status = 1;
        }
    }
    fs->drop();
    device->drop();
    return status;
}
