#pragma once
#include <vector>

#include "core/CCriticalSection.h"
#include "core/IEventReceiver.h"

namespace kiln::event {

// The process-wide list of input and application event subscribers. Dispatch offers an
// event to each subscriber in subscription order until one consumes it. Events posted with
// postEvent wait in a double-buffered queue until the main thread calls flush; posting is
// safe from any thread.
class CEventSubscriberList : public IEventReceiver {
public:
    CEventSubscriberList() = default;
    ~CEventSubscriberList() override;

    bool OnEvent(const SEvent& event) override;
    void postEvent(const SEvent& event);
    void flush();

    void addSubscriber(IEventReceiver* receiver) { m_subscribers.push_back(receiver); }
    // Removes the first occurrence; returns whether one was found.
    bool removeSubscriber(IEventReceiver* receiver);
    const std::vector<IEventReceiver*>& getSubscribers() const { return m_subscribers; }

    // The one list of the process; created by the first game main, destroyed by it.
    static CEventSubscriberList* getGlobal() { return s_global; }
    static void setGlobal(CEventSubscriberList* list) { s_global = list; }

private:
    std::vector<IEventReceiver*> m_subscribers;
    std::vector<SEvent> m_queues[2];
    int m_writeIndex = 0;
    core::CCriticalSection m_lock;

    static CEventSubscriberList* s_global;
};

} // namespace kiln::event
