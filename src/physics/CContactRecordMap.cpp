/*
 * Maps Box2D contacts to records through a linear-probing table where a null key marks an empty
 * slot. Records are carved from 256-record chunks that are kept until the map is destroyed. Erase
 * and clear return records to a free list, and allocate resets a record before reusing it.
 */
#include "physics/CContactRecordMap.h"

#include "physics/CPhysics.h"

namespace kiln::box2d {

namespace {
constexpr unsigned kInitialBits = 6;
constexpr size_t kChunk = 256;
} // namespace

CContactRecordMap::CContactRecordMap() {
    m_slots.resize(size_t(1) << kInitialBits);
    m_mask = m_slots.size() - 1;
    m_shift = 64 - kInitialBits;
}

CContactRecordMap::~CContactRecordMap() = default;

SContactRecord* CContactRecordMap::allocate() {
    if (m_free.empty()) {
        m_chunks.push_back(std::make_unique<SContactRecord[]>(kChunk));
        SContactRecord* chunk = m_chunks.back().get();
        // Pushed in reverse, so the chunk's first record is handed out first.
        for (size_t i = kChunk; i-- > 0;)
            m_free.push_back(chunk + i);
    }
    SContactRecord* r = m_free.back();
    m_free.pop_back();
    *r = SContactRecord();
    return r;
}

void CContactRecordMap::grow() {
    std::vector<Slot> old;
    old.swap(m_slots);
    m_slots.resize(old.size() * 2);
    m_mask = m_slots.size() - 1;
    // A doubled table takes one more bit of hash, so the shift drops by one: 58 to 57 when going
    // from 64 slots to 128.
    --m_shift;
    for (const Slot& s : old) {
        if (!s.key)
            continue;
        size_t i = slotOf(s.key);
        while (m_slots[i].key)
            i = (i + 1) & m_mask;
        m_slots[i] = s;
    }
}

SContactRecord* CContactRecordMap::insert(b2Contact* contact, bool& created) {
    if (SContactRecord* r = find(contact)) {
        created = false;
        return r;
    }
    // Keeps the load at one half at most. With 64 slots, the 33rd insert sees 66 > 64 and doubles
    // the table to 128 first.
    if ((m_count + 1) * 2 > m_slots.size())
        grow();
    size_t i = slotOf(contact);
    while (m_slots[i].key)
        i = (i + 1) & m_mask;
    m_slots[i].key = contact;
    m_slots[i].record = allocate();
    ++m_count;
    created = true;
    return m_slots[i].record;
}

void CContactRecordMap::erase(const b2Contact* contact) {
    size_t i = slotOf(contact);
    while (m_slots[i].key != contact) {
        // Reaching an empty slot means the contact is absent, and erase does nothing.
        if (!m_slots[i].key)
            return;
        i = (i + 1) & m_mask;
    }
    m_free.push_back(m_slots[i].record);
    --m_count;
    // Backward-shift deletion: pull later members of the probe run into the hole so that no
    // lookup stops early at it.
    size_t hole = i;
    size_t j = i;
    for (;;) {
        j = (j + 1) & m_mask;
        if (!m_slots[j].key)
            break;
        size_t home = slotOf(m_slots[j].key);
        // The entry at j may move to the hole unless its home lies cyclically in (hole, j].
        bool homeBetween = hole <= j ? (home > hole && home <= j) : (home > hole || home <= j);
        // With hole 5 and j 7, an entry whose home is 6 stays put, while an entry whose home is 4
        // moves into slot 5.
        if (!homeBetween) {
            m_slots[hole] = m_slots[j];
            hole = j;
        }
    }
    m_slots[hole] = Slot();
}

void CContactRecordMap::clear() {
    for (Slot& s : m_slots) {
        if (s.key)
            m_free.push_back(s.record);
        s = Slot();
    }
    m_count = 0;
}

} // namespace kiln::box2d
