#pragma once
// Plain containers behind IMeshBuffer, IMesh and IAnimatedMesh: the loaders fill them once and
// the driver draws straight from their arrays.
#include <vector>

#include "scene/IMesh.h"

namespace brindle::scene {

using kiln::scene::IAnimatedMesh;
using kiln::scene::IMesh;
using kiln::scene::IMeshBuffer;

class CMeshBuffer : public IMeshBuffer {
public:
    kiln::video::Material& getMaterial() override { return material; }
    const kiln::video::Material& getMaterial() const override { return material; }
    int getVertexType() const override { return STANDARD; }
    const void* getVertices() const override { return vertices.data(); }
    int32_t getVertexCount() const override { return int32_t(vertices.size()); }
    const uint16_t* getIndices() const override { return indices.data(); }
    int32_t getIndexCount() const override { return int32_t(indices.size()); }

    // The box around every vertex; an empty buffer gets a zero box.
    void recalculateBoundingBox();

    kiln::video::Material material;
    std::vector<kiln::video::Vertex> vertices;
    std::vector<uint16_t> indices;
    kiln::video::Box3f boundingBox;
};

class CMesh : public IMesh {
public:
    ~CMesh() override;
    int32_t getMeshBufferCount() const override { return int32_t(m_buffers.size()); }
    IMeshBuffer* getMeshBuffer(int32_t index) const override;
    const kiln::video::Box3f& getBoundingBox() const override { return m_box; }

    // Takes over the caller's reference.
    void addMeshBuffer(CMeshBuffer* buffer);
    void recalculateBoundingBox();

private:
    std::vector<CMeshBuffer*> m_buffers;
    kiln::video::Box3f m_box;
};

// One frame: the files this engine loads are drawn in their rest pose.
class CAnimatedMesh : public IAnimatedMesh {
public:
    // Takes over the caller's reference to mesh.
    explicit CAnimatedMesh(CMesh* mesh) : m_mesh(mesh) {}
    ~CAnimatedMesh() override { m_mesh->drop(); }
    int32_t getFrameCount() const override { return 1; }
    IMesh* getMesh(int32_t) override { return m_mesh; }

private:
    CMesh* m_mesh;
};

} // namespace brindle::scene
