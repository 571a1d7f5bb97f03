#include "MeshFixtures.h"

#include <assimp/Exporter.hpp>
#include <assimp/material.h>
#include <assimp/scene.h>

#include <algorithm>
#include <array>

namespace scenetest {

namespace {

struct Corner {
    float x, y, z, u, v;
};

// The square in Assimp's own (right-handed, counter-clockwise, v up) terms: it faces +z, 50
// units down -z. The engine's loader turns that into the left-handed scene where the square
// lies at z = +50, in front of the default camera.
const std::array<Corner, 4> kSquare = {{
    {-10, -10, -50, 0, 0},
    {10, -10, -50, 1, 0},
    {10, 10, -50, 1, 1},
    {-10, 10, -50, 0, 1},
}};

// zUp: the file kind stands on z (3DS), so the square is written with y and z swapped.
aiScene* makeSquareScene(bool zUp) {
    auto* scene = new aiScene();
    scene->mRootNode = new aiNode();
    scene->mRootNode->mNumMeshes = 1;
    scene->mRootNode->mMeshes = new unsigned[1]{0};

    auto* material = new aiMaterial();
    aiColor3D white(1, 1, 1);
    material->AddProperty(&white, 1, AI_MATKEY_COLOR_DIFFUSE);
    aiString name("white");
    material->AddProperty(&name, AI_MATKEY_NAME);
    scene->mNumMaterials = 1;
    scene->mMaterials = new aiMaterial*[1]{material};

    auto* mesh = new aiMesh();
    mesh->mPrimitiveTypes = aiPrimitiveType_TRIANGLE;
    mesh->mNumVertices = 4;
    mesh->mVertices = new aiVector3D[4];
    mesh->mNormals = new aiVector3D[4];
    mesh->mTextureCoords[0] = new aiVector3D[4];
    mesh->mNumUVComponents[0] = 2;
    for (unsigned i = 0; i < 4; ++i) {
        const Corner& c = kSquare[i];
        mesh->mVertices[i] = zUp ? aiVector3D(c.x, -c.z, c.y) : aiVector3D(c.x, c.y, c.z);
        mesh->mNormals[i] = zUp ? aiVector3D(0, -1, 0) : aiVector3D(0, 0, 1);
        mesh->mTextureCoords[0][i] = aiVector3D(kSquare[i].u, kSquare[i].v, 0);
    }
    mesh->mNumFaces = 2;
    mesh->mFaces = new aiFace[2];
    const unsigned faces[2][3] = {{0, 1, 2}, {0, 2, 3}};
    for (unsigned f = 0; f < 2; ++f) {
        mesh->mFaces[f].mNumIndices = 3;
        mesh->mFaces[f].mIndices = new unsigned[3]{faces[f][0], faces[f][1], faces[f][2]};
    }
    mesh->mMaterialIndex = 0;
    scene->mNumMeshes = 1;
    scene->mMeshes = new aiMesh*[1]{mesh};
    return scene;
}

} // namespace

bool exportSquare(const std::string& formatId, const std::string& path) {
    aiScene* scene = makeSquareScene(formatId == "3ds");
    Assimp::Exporter exporter;
    const bool ok = exporter.Export(scene, formatId, path) == aiReturn_SUCCESS;
    delete scene;
    return ok;
}

// Quake 2 model: z is up and the model faces +x in its own axes; the square stands upright
// 50 units along the axis the loader turns into the scene's +z.
std::vector<uint8_t> md2Square() {
    // Corners in file axes (before the loader's axis swap) and their skin texels (64 x 64 skin).
    const float corner[4][3] = {{-10, 50, -10}, {10, 50, -10}, {10, 50, 10}, {-10, 50, 10}};
    const int st[4][2] = {{0, 64}, {64, 64}, {64, 0}, {0, 0}};
    const int tris[2][3] = {{0, 2, 1}, {0, 3, 2}};

    float minV[3], maxV[3];
    for (int a = 0; a < 3; ++a) {
        minV[a] = maxV[a] = corner[0][a];
        for (const auto& c : corner) {
            minV[a] = std::min(minV[a], c[a]);
            maxV[a] = std::max(maxV[a], c[a]);
        }
    }
    Bytes b;
    const uint32_t ofsSkins = 68, ofsSt = ofsSkins + 64, ofsTris = ofsSt + 4 * 4, ofsFrames = ofsTris + 2 * 12;
    const uint32_t frameSize = 40 + 4 * 4, ofsGl = ofsFrames + frameSize, ofsEnd = ofsGl + 4;
    b.text("IDP2", 4);
    b.i32(8);
    b.i32(64); // skin size
    b.i32(64);
    b.i32(int32_t(frameSize));
    b.i32(1); // skins
    b.i32(4); // vertices
    b.i32(4); // texture coordinates
    b.i32(2); // triangles
    b.i32(1); // GL command words
    b.i32(1); // frames
    for (uint32_t o : {ofsSkins, ofsSt, ofsTris, ofsFrames, ofsGl, ofsEnd})
        b.u32(o);
    b.text("skin.pcx", 64);
    for (const auto& t : st) {
        b.u16(uint32_t(t[0]));
        b.u16(uint32_t(t[1]));
    }
    for (const auto& t : tris) {
        for (int k = 0; k < 3; ++k)
            b.u16(uint32_t(t[k]));
        for (int k = 0; k < 3; ++k)
            b.u16(uint32_t(t[k]));
    }
    for (int a = 0; a < 3; ++a)
        b.f32(maxV[a] > minV[a] ? maxV[a] - minV[a] : 1.f); // scale: each packed coordinate is 0 or 1
    for (int a = 0; a < 3; ++a)
        b.f32(minV[a]);
    b.text("frame1", 16);
    for (const auto& c : corner) {
        for (int a = 0; a < 3; ++a)
            b.u8(c[a] > minV[a] ? 1 : 0);
        b.u8(0); // normal index
    }
    b.i32(0); // end of GL commands
    return b.data;
}

// MilkShape 3D 1.4 file with one group and one white material; right-handed like OBJ (the
// square lies down -z), v down.
std::vector<uint8_t> ms3dSquare() {
    const float corner[4][3] = {{-10, -10, -50}, {10, -10, -50}, {10, 10, -50}, {-10, 10, -50}};
    const float uv[4][2] = {{0, 1}, {1, 1}, {1, 0}, {0, 0}};
    const int tris[2][3] = {{0, 1, 2}, {0, 2, 3}}; // counter-clockwise, seen from the front
    Bytes b;
    b.text("MS3D000000", 10);
    b.i32(4);
    b.u16(4);
    for (const auto& c : corner) {
        b.u8(0);
        for (float f : c)
            b.f32(f);
        b.u8(0xFF); // no bone
        b.u8(1);
    }
    b.u16(2);
    for (const auto& t : tris) {
        b.u16(0);
        for (int k : t)
            b.u16(uint32_t(k));
        for (int k = 0; k < 3; ++k) {
            b.f32(0);
            b.f32(0);
            b.f32(1);
        }
        for (int k : t)
            b.f32(uv[k][0]);
        for (int k : t)
            b.f32(uv[k][1]);
        b.u8(1); // smoothing group
        b.u8(0); // group
    }
    b.u16(1);
    b.u8(0);
    b.text("square", 32);
    b.u16(2);
    b.u16(0);
    b.u16(1);
    b.u8(0); // material 0
    b.u16(1);
    b.text("white", 32);
    for (float f : {0.2f, 0.2f, 0.2f, 1.f, 1.f, 1.f, 1.f, 1.f, 0.f, 0.f, 0.f, 1.f, 0.f, 0.f, 0.f, 1.f})
        b.f32(f);
    b.f32(0);   // shininess
    b.f32(1);   // transparency: opaque
    b.u8(0);    // mode
    b.text("", 128);
    b.text("", 128);
    b.f32(24);  // frames per second
    b.f32(0);   // current time
    b.i32(1);   // total frames
    b.u16(0);   // joints
    return b.data;
}

// Quake 3 map (version 46) with one polygon face; z is up in its own axes.
std::vector<uint8_t> bspSquare() {
    const float corner[4][3] = {{-10, 50, -10}, {10, 50, -10}, {10, 50, 10}, {-10, 50, 10}};
    const float uv[4][2] = {{0, 1}, {1, 1}, {1, 0}, {0, 0}};
    const int32_t meshVerts[6] = {0, 2, 1, 0, 3, 2};
    Bytes b;
    b.text("IBSP", 4);
    b.i32(46);
    const size_t dir = b.size();
    for (int i = 0; i < 17; ++i) {
        b.i32(0);
        b.i32(0);
    }
    auto lump = [&](int index, size_t start) {
        b.patch32(dir + size_t(index) * 8, uint32_t(start));
        b.patch32(dir + size_t(index) * 8 + 4, uint32_t(b.size() - start));
    };
    size_t start = b.size();
    b.text("{\n\"classname\" \"worldspawn\"\n}\n", 32);
    lump(0, start);
    start = b.size();
    b.text("textures/base/white", 64);
    b.i32(0);
    b.i32(1);
    lump(1, start);
    start = b.size();
    for (int k = 0; k < 4; ++k) {
        for (float f : corner[k])
            b.f32(f);
        b.f32(uv[k][0]);
        b.f32(uv[k][1]);
        b.f32(0);
        b.f32(0);
        b.f32(0);
        b.f32(-1);
        b.f32(0);
        b.u32(0xFFFFFFFF);
    }
    lump(10, start);
    start = b.size();
    for (int32_t m : meshVerts)
        b.i32(m);
    lump(11, start);
    start = b.size();
    b.i32(0);  // texture
    b.i32(-1); // effect
    b.i32(1);  // polygon
    b.i32(0);  // first vertex
    b.i32(4);
    b.i32(0);  // first mesh vertex
    b.i32(6);
    b.i32(-1); // no lightmap
    for (int i = 0; i < 4; ++i)
        b.i32(0);
    for (int i = 0; i < 12; ++i)
        b.f32(0);
    b.i32(0);
    b.i32(0);
    lump(13, start);
    // Empty lumps point at the end of the file.
    for (int i = 0; i < 17; ++i)
        if (b.data[dir + size_t(i) * 8 + 4] == 0 && b.data[dir + size_t(i) * 8 + 5] == 0 && i != 0 && i != 1 &&
            i != 10 && i != 11 && i != 13)
            b.patch32(dir + size_t(i) * 8, uint32_t(b.size()));
    return b.data;
}

} // namespace scenetest
