#include "core/CEventSubscriberList.h"

#include <algorithm>

namespace kiln::event {

CEventSubscriberList* CEventSubscriberList::s_global = nullptr;

IEventReceiver::~IEventReceiver() {
    // Whatever list was stored, removal is from the process-wide one; a receiver that never
    // subscribed is not searched for.
    if (m_list && CEventSubscriberList::getGlobal())
        CEventSubscriberList::getGlobal()->removeSubscriber(this);
}

void IEventReceiver::subscribe(CEventSubscriberList* list) {
    m_list = list;
    if (list)
        list->addSubscriber(this);
}

CEventSubscriberList::~CEventSubscriberList() {
    if (s_global == this)
        s_global = nullptr;
}

bool CEventSubscriberList::removeSubscriber(IEventReceiver* receiver) {
    auto it = std::find(m_subscribers.begin(), m_subscribers.end(), receiver);
    if (it == m_subscribers.end())
        return false;
    m_subscribers.erase(it);
    return true;
}

bool CEventSubscriberList::OnEvent(const SEvent& event) {
    for (size_t i = 0; i < m_subscribers.size(); ++i) {
        if (m_subscribers[i]->OnEvent(event))
            return true;
    }
    return false;
}

void CEventSubscriberList::postEvent(const SEvent& event) {
    core::CScopedLock guard(m_lock);
    m_queues[m_writeIndex].push_back(event);
}

void CEventSubscriberList::flush() {
    int readIndex;
    {
        core::CScopedLock guard(m_lock);
        readIndex = m_writeIndex;
        m_writeIndex = 1 - readIndex;
    }
    std::vector<SEvent>& queue = m_queues[readIndex];
    // The count is re-read after every delivery; events posted meanwhile go to the other queue.
    for (size_t i = 0; i < queue.size(); ++i) {
        const SEvent event = queue[i];
        OnEvent(event);
    }
    queue.clear(); // keeps its capacity, so steady posting does not allocate
}

} // namespace kiln::event
