#pragma once
#include "core/SEvent.h"

namespace kiln::event {

class CEventSubscriberList;

// Anything that consumes events. OnEvent returns true when the event is consumed.
class IEventReceiver {
public:
    virtual bool OnEvent(const SEvent& event) = 0;
    // A subscribed receiver removes itself from the process-wide subscriber list.
    virtual ~IEventReceiver();

    // Stores the list and appends this receiver to it (twice if called twice).
    void subscribe(CEventSubscriberList* list);
    CEventSubscriberList* getSubscribedList() const { return m_list; }

private:
    CEventSubscriberList* m_list = nullptr;
};

} // namespace kiln::event
