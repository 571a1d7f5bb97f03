#include "scene/CAssimpMeshLoader.h"

#include <assimp/IOStream.hpp>
#include <assimp/IOSystem.hpp>
#include <assimp/Importer.hpp>
#include <assimp/config.h>
#include <assimp/material.h>
#include <assimp/postprocess.h>
#include <assimp/scene.h>

#include <algorithm>
#include <chrono>
#include <cmath>
#include <limits>
#include <map>
#include <vector>

#include "core/ChildProcess.h"
#include "core/ILogger.h"
#include "io/IFileSystem.h"
#include "io/IReadFile.h"
#include "scene/CMesh.h"
#include "scene/CQ3BSPMeshLoader.h"

namespace brindle::scene {

using kiln::stringc;
using kiln::io::IReadFile;
using kiln::video::ArgbColor;
using kiln::video::Vec3f;

namespace {

stringc lowerExtension(const stringc& name) {
    const auto dot = name.find_last_of('.');
    const auto slash = name.find_last_of("/\\");
    if (dot == stringc::npos || (slash != stringc::npos && slash > dot))
        return {};
    return kiln::toLower(name.substr(dot));
}

// An Assimp stream over one of our read files. Several streams may share a file (Assimp opens
// the main file more than once while it picks an importer), so each keeps its own position.
class CReadFileStream : public Assimp::IOStream {
public:
    explicit CReadFileStream(IReadFile* file) : m_file(file) { m_file->grab(); }
    ~CReadFileStream() override { m_file->drop(); }

    size_t Read(void* buffer, size_t size, size_t count) override {
        if (size == 0 || count == 0 || !buffer)
            return 0;
        const int64_t left = int64_t(m_file->getSize()) - m_pos;
        if (left <= 0)
            return 0;
        // Whole elements only, as fread does; never more than the file still holds.
        const size_t wanted = std::min<size_t>(count, size_t(left) / size);
        if (wanted == 0)
            return 0;
        if (!m_file->seek(int32_t(m_pos)))
            return 0;
        const int32_t got = m_file->read(buffer, int32_t(wanted * size));
        if (got <= 0)
            return 0;
        m_pos += got;
        return size_t(got) / size;
    }
    size_t Write(const void*, size_t, size_t) override { return 0; }
    aiReturn Seek(size_t offset, aiOrigin origin) override {
        int64_t base = origin == aiOrigin_SET ? 0 : origin == aiOrigin_CUR ? m_pos : int64_t(m_file->getSize());
        const int64_t target = base + int64_t(offset);
        if (offset > size_t(std::numeric_limits<int32_t>::max()) || target < 0 || target > m_file->getSize())
            return aiReturn_FAILURE;
        m_pos = target;
        return aiReturn_SUCCESS;
    }
    size_t Tell() const override { return size_t(m_pos); }
    size_t FileSize() const override { return size_t(std::max<int32_t>(0, m_file->getSize())); }
    void Flush() override {}

private:
    IReadFile* m_file;
    int64_t m_pos = 0;
};

// What Assimp sees of the file system: the main file as handed in, and everything else (an
// OBJ's material library) through the engine's file system. Nothing is ever written.
class CAssimpIOSystem : public Assimp::IOSystem {
public:
    CAssimpIOSystem(kiln::io::IFileSystem* fileSystem) : m_fileSystem(fileSystem) {}
    ~CAssimpIOSystem() override {
        for (auto& [name, file] : m_files)
            file->drop();
    }

    // Takes over one reference to file.
    void addFile(const std::string& name, IReadFile* file) {
        auto it = m_files.find(name);
        if (it != m_files.end())
            it->second->drop();
        m_files[name] = file;
    }

    bool Exists(const char* name) const override {
        if (!name)
            return false;
        if (m_files.count(name))
            return true;
        return m_fileSystem && m_fileSystem->existFile(name, true);
    }
    char getOsSeparator() const override { return '/'; }
    Assimp::IOStream* Open(const char* name, const char* mode) override {
        if (!name || !mode || std::strpbrk(mode, "wa+"))
            return nullptr;
        auto it = m_files.find(name);
        if (it != m_files.end())
            return new CReadFileStream(it->second);
        if (!m_fileSystem)
            return nullptr;
        IReadFile* file = m_fileSystem->createAndOpenFile(name);
        if (!file)
            return nullptr;
        auto* stream = new CReadFileStream(file);
        file->drop();
        return stream;
    }
    void Close(Assimp::IOStream* stream) override { delete stream; }

private:
    kiln::io::IFileSystem* m_fileSystem;
    std::map<std::string, IReadFile*> m_files;
};

uint32_t channel(float v) {
    return uint32_t(std::lround(std::clamp(v, 0.f, 1.f) * 255.f));
}

ArgbColor toArgb(const aiColor4D& c) {
    return ArgbColor(channel(c.a), channel(c.r), channel(c.g), channel(c.b));
}

ArgbColor toArgb(const aiColor3D& c, float alpha = 1.f) {
    return ArgbColor(channel(alpha), channel(c.r), channel(c.g), channel(c.b));
}

void convertMaterial(const aiMaterial* from, kiln::video::Material& to, ArgbColor& vertexColor) {
    vertexColor = 0xFFFFFFFF;
    if (!from)
        return;
    // Assimp gives a file without materials its own grey one; such a file keeps the engine's
    // defaults (white), as if it had named no material.
    aiString materialName;
    if (from->Get(AI_MATKEY_NAME, materialName) == aiReturn_SUCCESS &&
        std::strcmp(materialName.C_Str(), AI_DEFAULT_MATERIAL_NAME) == 0)
        return;
    float opacity = 1.f;
    from->Get(AI_MATKEY_OPACITY, opacity);
    aiColor3D c;
    if (from->Get(AI_MATKEY_COLOR_DIFFUSE, c) == aiReturn_SUCCESS) {
        to.diffuseColor = toArgb(c, opacity);
        // Vertices carry the diffuse colour: it is what lighting scales and what an unlit
        // material shows.
        vertexColor = to.diffuseColor;
    }
    if (from->Get(AI_MATKEY_COLOR_AMBIENT, c) == aiReturn_SUCCESS)
        to.ambientColor = toArgb(c);
    if (from->Get(AI_MATKEY_COLOR_EMISSIVE, c) == aiReturn_SUCCESS)
        to.emissiveColor = toArgb(c);
    if (from->Get(AI_MATKEY_COLOR_SPECULAR, c) == aiReturn_SUCCESS)
        to.specularColor = toArgb(c);
    float shininess = 0.f;
    if (from->Get(AI_MATKEY_SHININESS, shininess) == aiReturn_SUCCESS && std::isfinite(shininess))
        to.shininess = std::clamp(shininess, 0.f, 128.f);
    int twoSided = 0;
    if (from->Get(AI_MATKEY_TWOSIDED, twoSided) == aiReturn_SUCCESS && twoSided)
        to.backfaceCulling = false;
}

float finite(float v) {
    return std::isfinite(v) ? v : 0.f;
}

CMesh* convertScene(const aiScene* scene) {
    auto* mesh = new CMesh();
    for (unsigned m = 0; m < scene->mNumMeshes; ++m) {
        const aiMesh* from = scene->mMeshes[m];
        if (!from || !from->mVertices || from->mNumVertices == 0 || from->mNumVertices > 65535 ||
            !(from->mPrimitiveTypes & aiPrimitiveType_TRIANGLE))
            continue;
        auto* buffer = new CMeshBuffer();
        ArgbColor diffuse = 0xFFFFFFFF;
        if (from->mMaterialIndex < scene->mNumMaterials)
            convertMaterial(scene->mMaterials[from->mMaterialIndex], buffer->material, diffuse);
        buffer->vertices.resize(from->mNumVertices);
        const aiColor4D* colors = from->mColors[0];
        const aiVector3D* uvs = from->mTextureCoords[0];
        for (unsigned i = 0; i < from->mNumVertices; ++i) {
            auto& v = buffer->vertices[i];
            const aiVector3D& p = from->mVertices[i];
            // Assimp's right-handed axes become the scene's left-handed ones by mirroring z;
            // its texture rows count from the bottom, the driver's from the top.
            v.pos = Vec3f(finite(p.x), finite(p.y), -finite(p.z));
            if (from->mNormals) {
                const aiVector3D& n = from->mNormals[i];
                v.normal = Vec3f(finite(n.x), finite(n.y), -finite(n.z));
            }
            v.color = colors ? toArgb(colors[i]) : diffuse;
            if (uvs) {
                v.u = finite(uvs[i].x);
                v.v = 1.f - finite(uvs[i].y);
            }
        }
        buffer->indices.reserve(size_t(from->mNumFaces) * 3);
        for (unsigned f = 0; f < from->mNumFaces; ++f) {
            const aiFace& face = from->mFaces[f];
            if (face.mNumIndices != 3 || !face.mIndices)
                continue;
            if (face.mIndices[0] >= from->mNumVertices || face.mIndices[1] >= from->mNumVertices ||
                face.mIndices[2] >= from->mNumVertices)
                continue;
            // The mirror turns counter-clockwise fronts into clockwise ones: reverse the order.
            for (int k = 2; k >= 0; --k)
                buffer->indices.push_back(uint16_t(face.mIndices[k]));
        }
        if (buffer->indices.empty()) {
            buffer->drop();
            continue;
        }
        buffer->recalculateBoundingBox();
        mesh->addMeshBuffer(buffer);
    }
    mesh->recalculateBoundingBox();
    return mesh;
}

// Assimp's MD2 reader clamps bad vertex and texture indices to "count - 1", which underflows
// when a count is 0, and trusts the frame size; such files crash it. The header is checked
// here first: every section inside the file, at least one of each thing a face refers to.
bool md2HeaderIsSound(IReadFile* file, const stringc& name) {
    const int32_t size = file->getSize();
    uint8_t header[68];
    if (size < int32_t(sizeof(header)) || !file->seek(0) || file->read(header, sizeof(header)) != sizeof(header) ||
        !file->seek(0)) {
        kiln::logText("Could not load mesh, the MD2 header is cut short", name.c_str(), kiln::ELL_ERROR);
        return false;
    }
    auto field = [&](int index) {
        const uint8_t* p = header + index * 4;
        return int64_t(int32_t(uint32_t(p[0]) | uint32_t(p[1]) << 8 | uint32_t(p[2]) << 16 | uint32_t(p[3]) << 24));
    };
    const int64_t frameSize = field(4), skins = field(5), vertices = field(6), texCoords = field(7),
                  triangles = field(8), frames = field(10);
    const int64_t ofsSkins = field(11), ofsTexCoords = field(12), ofsTriangles = field(13), ofsFrames = field(14);
    auto inside = [&](int64_t offset, int64_t count, int64_t each) {
        return offset >= 0 && count >= 0 && offset + count * each <= size;
    };
    const bool sound = vertices > 0 && vertices <= 65535 && texCoords > 0 && triangles > 0 && frames > 0 &&
                       skins >= 0 && frameSize >= 40 + 4 * vertices && frameSize <= size &&
                       inside(ofsSkins, skins, 64) && inside(ofsTexCoords, texCoords, 4) &&
                       inside(ofsTriangles, triangles, 12) && inside(ofsFrames, frames, frameSize);
    if (!sound)
        kiln::logText("Could not load mesh, the MD2 header is not sound", name.c_str(), kiln::ELL_ERROR);
    return sound;
}

// Runs Assimp on the file; null scene means failure, with the reason in `error`.
CMesh* importWithAssimp(IReadFile* file, kiln::io::IFileSystem* fileSystem, stringc& error) {
    auto* io = new CAssimpIOSystem(fileSystem);
    const std::string importName = file->getFileName();
    file->grab();
    io->addFile(importName, file);

    Assimp::Importer importer;
    importer.SetIOHandler(io); // the importer owns it from here
    importer.SetPropertyInteger(AI_CONFIG_PP_SLM_VERTEX_LIMIT, 65535);
    importer.SetPropertyInteger(AI_CONFIG_PP_SBP_REMOVE, aiPrimitiveType_POINT | aiPrimitiveType_LINE);
    // The axis change is done while converting, after Assimp has made the normals: its own
    // left-handed step generates missing normals between mirroring and re-winding, which
    // points them away from the front of any face in a z = 0 plane.
    const unsigned flags = aiProcess_Triangulate | aiProcess_JoinIdenticalVertices | aiProcess_GenSmoothNormals |
                           aiProcess_PreTransformVertices | aiProcess_SplitLargeMeshes | aiProcess_SortByPType |
                           aiProcess_ValidateDataStructure;
    const aiScene* scene = importer.ReadFile(importName, flags);
    if (!scene || !scene->mMeshes || scene->mNumMeshes == 0) {
        error = importer.GetErrorString();
        if (error.empty())
            error = "no meshes";
        return nullptr;
    }
    return convertScene(scene);
}

// The reader process hands the mesh back as bytes: a status byte, then either an error text
// or, per buffer, the material values the loader sets, the vertices and the indices.
constexpr size_t kMaxTransfer = size_t(512) << 20;

std::vector<uint8_t> packResult(const CMesh* mesh, const stringc& error) {
    kiln::core::CByteWriter out;
    out.put<uint8_t>(mesh ? 1 : 0);
    if (!mesh) {
        out.put<uint32_t>(uint32_t(std::min<size_t>(error.size(), 4096)));
        out.putBytes(error.c_str(), std::min<size_t>(error.size(), 4096));
        return std::move(out.bytes());
    }
    out.put<uint32_t>(uint32_t(mesh->getMeshBufferCount()));
    for (int32_t i = 0; i < mesh->getMeshBufferCount(); ++i) {
        const auto* b = static_cast<const CMeshBuffer*>(mesh->getMeshBuffer(i));
        const kiln::video::Material& m = b->material;
        out.put<uint32_t>(m.diffuseColor.color);
        out.put<uint32_t>(m.ambientColor.color);
        out.put<uint32_t>(m.emissiveColor.color);
        out.put<uint32_t>(m.specularColor.color);
        out.put<float>(m.shininess);
        out.put<uint8_t>(m.backfaceCulling ? 1 : 0);
        out.put<uint32_t>(uint32_t(b->vertices.size()));
        out.putBytes(b->vertices.data(), b->vertices.size() * sizeof(kiln::video::Vertex));
        out.put<uint32_t>(uint32_t(b->indices.size()));
        out.putBytes(b->indices.data(), b->indices.size() * sizeof(uint16_t));
    }
    return std::move(out.bytes());
}

// Reads what the reader process sent; every count is checked against the bytes that came.
CMesh* parseResult(const std::vector<uint8_t>& bytes, stringc& error) {
    kiln::core::CByteReader in(bytes);
    uint8_t ok = 0;
    uint32_t count = 0;
    if (!in.take(ok) || !in.take(count)) {
        error = "the reader ended without a result";
        return nullptr;
    }
    if (!ok) {
        if (in.left() < count) {
            error = "the reader ended without a result";
            return nullptr;
        }
        error.assign(count, '\0');
        in.takeBytes(error.data(), count);
        return nullptr;
    }
    auto* mesh = new CMesh();
    for (uint32_t i = 0; i < count; ++i) {
        auto* b = new CMeshBuffer();
        kiln::video::Material& m = b->material;
        uint8_t culling = 1;
        uint32_t vertices = 0, indices = 0;
        bool good = in.take(m.diffuseColor.color) && in.take(m.ambientColor.color) && in.take(m.emissiveColor.color) &&
                    in.take(m.specularColor.color) && in.take(m.shininess) && in.take(culling) && in.take(vertices) &&
                    vertices <= 65535 && in.left() / sizeof(kiln::video::Vertex) >= vertices;
        if (good) {
            b->vertices.resize(vertices);
            good = in.takeBytes(b->vertices.data(), size_t(vertices) * sizeof(kiln::video::Vertex)) &&
                   in.take(indices) && indices % 3 == 0 && in.left() / sizeof(uint16_t) >= indices;
        }
        if (good) {
            b->indices.resize(indices);
            good = in.takeBytes(b->indices.data(), size_t(indices) * sizeof(uint16_t)) &&
                   std::all_of(b->indices.begin(), b->indices.end(), [&](uint16_t x) { return x < vertices; });
        }
        if (!good) {
            b->drop();
            mesh->drop();
            error = "the reader's result is damaged";
            return nullptr;
        }
        m.backfaceCulling = culling != 0;
        b->recalculateBoundingBox();
        mesh->addMeshBuffer(b);
    }
    return mesh;
}

// Assimp's readers can crash or hang on damaged files. The import runs in a child process,
// so a bad file costs a log line, never the game; a child that dies or takes longer than 30
// seconds gives no mesh.
CMesh* readInSeparateProcess(IReadFile* file, kiln::io::IFileSystem* fileSystem) {
    const stringc name = file->getFileName();
    const kiln::core::SChildResult result = kiln::core::runInChildProcess(
        [&] {
            stringc error;
            CMesh* mesh = importWithAssimp(file, fileSystem, error);
            return packResult(mesh, error);
        },
        std::chrono::seconds(30), kMaxTransfer);
    switch (result.outcome) {
    case kiln::core::SChildResult::Finished:
        break;
    case kiln::core::SChildResult::NoProcess:
        kiln::logText("Could not load mesh, no process for the reader", name.c_str(), kiln::ELL_ERROR);
        return nullptr;
    case kiln::core::SChildResult::TimedOut:
        kiln::logText("Could not load mesh, reading it took too long", name.c_str(), kiln::ELL_ERROR);
        return nullptr;
    case kiln::core::SChildResult::TooBig:
        kiln::logText("Could not load mesh, it is too big", name.c_str(), kiln::ELL_ERROR);
        return nullptr;
    case kiln::core::SChildResult::Died:
        kiln::logText("Could not load mesh, the reader failed on the file", name.c_str(), kiln::ELL_ERROR);
        return nullptr;
    }
    stringc error;
    CMesh* mesh = parseResult(result.bytes, error);
    if (!mesh)
        kiln::logText("Could not load mesh", (name + ": " + error).c_str(), kiln::ELL_ERROR);
    return mesh;
}

} // namespace

bool isLoadableMeshFile(const stringc& name) {
    static const char* const extensions[] = {".x", ".3ds", ".ms3d", ".md2", ".obj", ".bsp"};
    const stringc ext = lowerExtension(name);
    return std::any_of(std::begin(extensions), std::end(extensions), [&](const char* e) { return ext == e; });
}

kiln::scene::IAnimatedMesh* loadMeshFile(IReadFile* file, kiln::io::IFileSystem* fileSystem) {
    if (!file)
        return nullptr;
    const stringc name = file->getFileName();
    if (!isLoadableMeshFile(name)) {
        kiln::logText("Could not load mesh, file format seems to be unsupported", name.c_str(), kiln::ELL_ERROR);
        return nullptr;
    }

    // Assimp reads Quake 3 maps only out of ".pk3" archives, and its face builder leaves the
    // indices unset, so bare maps have a reader of their own.
    if (lowerExtension(name) == ".bsp")
        return loadQ3BSPMesh(file);

    if (lowerExtension(name) == ".md2" && !md2HeaderIsSound(file, name))
        return nullptr;

    // The whole file is read here, so the reader process shares no file position with us.
    const int32_t size = file->getSize();
    if (size <= 0 || size == std::numeric_limits<int32_t>::max()) {
        kiln::logText("Could not load mesh, the file is empty", name.c_str(), kiln::ELL_ERROR);
        return nullptr;
    }
    auto* bytes = new uint8_t[size_t(size)];
    if (!file->seek(0) || file->read(bytes, size) != size) {
        delete[] bytes;
        kiln::logText("Could not load mesh, the file could not be read", name.c_str(), kiln::ELL_ERROR);
        return nullptr;
    }
    IReadFile* copy = kiln::io::createMemoryReadFile(bytes, size, name, true);
    CMesh* mesh = readInSeparateProcess(copy, fileSystem);
    copy->drop();
    if (!mesh)
        return nullptr;
    if (mesh->getMeshBufferCount() == 0) {
        mesh->drop();
        kiln::logText("Could not load mesh, it holds no triangles", name.c_str(), kiln::ELL_ERROR);
        return nullptr;
    }
    mesh->recalculateBoundingBox();
    return new CAnimatedMesh(mesh);
}

} // namespace brindle::scene
