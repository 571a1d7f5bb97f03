#pragma once
// The state of one auto-update: the server's file list (received on a network thread and
// compared with the local files there), the downloads of the files that differ into ".new"
// files beside them, and the swap of each checked ".new" file into place.
#include <atomic>
#include <memory>
#include <string>
#include <vector>

#include "core/CCriticalSection.h"
#include "core/IEventReceiver.h"
#include "net/CHTTPFileHandler.h"
#include "net/UpdateList.h"

namespace kiln {
class IBrindleDevice;
}

namespace kiln::lua {

class CLuaAutoUpdateCatcher : public event::IEventReceiver {
public:
    enum EState : int32_t {
        EUS_INVALID = 0,
        EUS_GETTING_LIST = 1,
        EUS_CHECKING_LOCAL_FILES = 2,
        EUS_FAILED = 3,
        EUS_DONE = 4,
    };

    explicit CLuaAutoUpdateCatcher(IBrindleDevice* device);
    ~CLuaAutoUpdateCatcher() override;

    static const char* stateName(int32_t state);

    // Results of the list request (network events 9 and 10), on a network thread.
    bool OnEvent(const event::SEvent& event) override;

    // A list request has been started.
    void beginRequest();
    int32_t getState() const { return m_state.load(); }
    // successful, and the error text ("autoupdate:httpError:<code>") when not.
    bool isSuccessful(std::string* error = nullptr);
    // The update list when the request finished successfully; false otherwise.
    bool getUpdates(std::vector<net::SUpdateEntry>& out);
    // Creates the folders, queues every listed file as <name>.new and starts the download.
    // False without a successful, non-empty update list, or while a download runs.
    bool startDownload(const std::string& host, const std::string& prefix, int32_t port);
    bool isDownloading() const;
    net::CHTTPFileHandler* getFileHandler() const { return m_fileHandler.get(); }
    // Ends the download, swaps in every ".new" file that matches the list; the number left.
    // -1 when no download was ever started.
    int finalize();

private:
    struct SSwapEntry {
        std::string newPath; // <name>.new
        int32_t size;
        uint32_t checksum;
    };

    void makeFolders(const std::string& fileName);

    core::CCriticalSection m_lock;
    IBrindleDevice* m_device;
    std::atomic<int32_t> m_state{EUS_INVALID};
    bool m_successful = false;
    std::string m_error;
    std::vector<net::SUpdateEntry> m_updates;
    std::vector<SSwapEntry> m_swap;
    std::unique_ptr<net::CHTTPFileHandler> m_fileHandler;
};

} // namespace kiln::lua
