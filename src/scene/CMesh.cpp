/*
 * Computes bounding boxes for mesh buffers and whole meshes, and releases the buffers a mesh
 * holds. A buffer's box grows vertex by vertex. The mesh box is merged from the boxes of its
 * non-empty buffers, so each buffer's box must be recalculated before the mesh's.
 */
#include "scene/CMesh.h"

#include <algorithm>

namespace brindle::scene {

using kiln::video::Box3f;
using kiln::video::Vec3f;

namespace {
void addToBox(Box3f& box, const Vec3f& p) {
    box.minEdge = {std::min(box.minEdge.x, p.x), std::min(box.minEdge.y, p.y), std::min(box.minEdge.z, p.z)};
    box.maxEdge = {std::max(box.maxEdge.x, p.x), std::max(box.maxEdge.y, p.y), std::max(box.maxEdge.z, p.z)};
}
} // namespace

void CMeshBuffer::recalculateBoundingBox() {
    boundingBox = Box3f{};
    if (vertices.empty())
        return;
    // Seeding with the first vertex, not the zero box, keeps the origin out of boxes that do not
    // contain it.
    boundingBox = Box3f{vertices[0].pos, vertices[0].pos};
    for (const auto& v : vertices)
        addToBox(boundingBox, v.pos);
}

CMesh::~CMesh() {
    for (CMeshBuffer* b : m_buffers)
        b->drop();
}

IMeshBuffer* CMesh::getMeshBuffer(int32_t index) const {
    return index >= 0 && index < int32_t(m_buffers.size()) ? m_buffers[size_t(index)] : nullptr;
}

void CMesh::addMeshBuffer(CMeshBuffer* buffer) {
    if (buffer)
        m_buffers.push_back(buffer);
}

void CMesh::recalculateBoundingBox() {
    m_box = Box3f{};
    bool first = true;
    for (CMeshBuffer* b : m_buffers) {
        // An empty buffer's zero box would wrongly pull the mesh box toward the origin.
        if (b->vertices.empty())
            continue;
        if (first) {
            m_box = b->boundingBox;
            first = false;
        } else {
            addToBox(m_box, b->boundingBox.minEdge);
            addToBox(m_box, b->boundingBox.maxEdge);
        }
    }
}

} // namespace brindle::scene
