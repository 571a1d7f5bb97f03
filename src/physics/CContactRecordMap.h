#pragma once
// Contact records keyed by their Box2D contact. Box2D 2.4 contacts carry no user slot, and the
// listener looks a record up for every touching contact in every step (post-solve), so this is
// an open-addressing table of (contact, record) pairs with records taken from a pool: one probe
// in a flat array instead of a node hop per lookup.
#include <cstddef>
#include <cstdint>
#include <memory>
#include <vector>

class b2Contact;

namespace kiln::box2d {

struct SContactRecord;

class CContactRecordMap {
public:
    CContactRecordMap();
    ~CContactRecordMap();
    CContactRecordMap(const CContactRecordMap&) = delete;
    CContactRecordMap& operator=(const CContactRecordMap&) = delete;

    SContactRecord* find(const b2Contact* contact) const {
        size_t i = slotOf(contact);
        while (const b2Contact* k = m_slots[i].key) {
            if (k == contact)
                return m_slots[i].record;
            i = (i + 1) & m_mask;
        }
        return nullptr;
    }
    // The record of contact, created fresh (all fields default) when there was none.
    SContactRecord* insert(b2Contact* contact, bool& created);
    void erase(const b2Contact* contact);
    size_t size() const { return m_count; }
    void clear();

private:
    struct Slot {
        const b2Contact* key = nullptr;
        SContactRecord* record = nullptr;
    };
    size_t slotOf(const b2Contact* c) const {
        uint64_t h = (reinterpret_cast<uintptr_t>(c) >> 4) * 0x9E3779B97F4A7C15ull;
        return static_cast<size_t>(h >> m_shift);
    }
    void grow();
    SContactRecord* allocate();

    std::vector<Slot> m_slots;
    size_t m_mask = 0;
    unsigned m_shift = 0;
    size_t m_count = 0;
    std::vector<std::unique_ptr<SContactRecord[]>> m_chunks;
    std::vector<SContactRecord*> m_free;
};

} // namespace kiln::box2d
