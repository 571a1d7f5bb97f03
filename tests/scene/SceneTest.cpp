// The 3D scene on a real GL context (SDL offscreen, Mesa): mesh files of every kind loaded and
// drawn, node transforms, the camera and its picking ray, lights, and files that must fail.
#include <cmath>
#include <cstdio>
#include <functional>

#include "MeshFixtures.h"
#include "SceneTestSupport.h"
#include "video/CImage.h"

using namespace scenetest;
using brindle::video::CImage;
using kiln::scene::IAnimatedMesh;
using kiln::scene::IAnimatedMeshSceneNode;
using kiln::scene::ICameraSceneNode;
using kiln::scene::ILightSceneNode;
using kiln::scene::ISceneNode;
using kiln::scene::Line3f;

namespace {

// Window 160 x 120; the fixtures' square (side 20, 50 units ahead) covers the centre +-16 px.
constexpr int kCx = 80, kCy = 60;

int red(uint32_t c) { return int((c >> 16) & 0xFF); }
int green(uint32_t c) { return int((c >> 8) & 0xFF); }
int blue(uint32_t c) { return int(c & 0xFF); }

// 2 x 2 texels: upper-left red, upper-right green, lower-left blue, lower-right yellow.
constexpr uint32_t kTexel[2][2] = {{0xFFFF0000, 0xFF00FF00}, {0xFF0000FF, 0xFFFFFF00}};

ITexture* quadrantTexture(IVideoDriver* driver) {
    CImage image(ECF_A8R8G8B8, Size2i(2, 2));
    for (int y = 0; y < 2; ++y)
        for (int x = 0; x < 2; ++x)
            image.setPixel(x, y, kTexel[y][x]);
    driver->setTextureCreationFlag(ETCF_ALWAYS_32_BIT, true);
    return driver->addTexture("quadrants", &image);
}

// Unlit, point-sampled materials so a pixel shows exactly one texel.
void showTexelsOnly(ISceneNode* node) {
    for (int32_t i = 0; i < node->getMaterialCount(); ++i) {
        node->getMaterial(i).lighting = false;
        node->getMaterial(i).bilinearFilter = false;
    }
}

struct MeshKind {
    const char* file;
    std::function<bool(const TempDir&, const std::string&)> write;
};

bool writeBytes(const TempDir& dir, const std::string& name, const std::vector<uint8_t>& bytes) {
    dir.write(name, bytes);
    return true;
}

const std::vector<MeshKind>& meshKinds() {
    static const std::vector<MeshKind> kinds = {
        {"square.obj", [](const TempDir& d, const std::string& n) { return exportSquare("obj", d.path(n)); }},
        {"square.3ds", [](const TempDir& d, const std::string& n) { return exportSquare("3ds", d.path(n)); }},
        {"square.x", [](const TempDir& d, const std::string& n) { return exportSquare("x", d.path(n)); }},
        {"square.md2", [](const TempDir& d, const std::string& n) { return writeBytes(d, n, md2Square()); }},
        {"square.ms3d", [](const TempDir& d, const std::string& n) { return writeBytes(d, n, ms3dSquare()); }},
        {"square.bsp", [](const TempDir& d, const std::string& n) { return writeBytes(d, n, bspSquare()); }},
    };
    return kinds;
}

IAnimatedMesh* loadSquare(GLScene& s, const char* file = "square.obj") {
    for (const MeshKind& kind : meshKinds())
        if (std::string(kind.file) == file && kind.write(s.dir, file))
            return s.scene->getMesh(std::string("$MESHES$/") + file);
    return nullptr;
}

std::vector<uint8_t> readSource(const std::string& relative) {
    std::vector<uint8_t> bytes;
    if (FILE* f = std::fopen((std::string(MARROW_SOURCE_DIR) + "/" + relative).c_str(), "rb")) {
        uint8_t chunk[4096];
        size_t n;
        while ((n = std::fread(chunk, 1, sizeof(chunk), f)) > 0)
            bytes.insert(bytes.end(), chunk, chunk + n);
        std::fclose(f);
    }
    return bytes;
}

} // namespace

TEST(SceneMeshFiles, EveryKindLoadsAndDrawsItsSquareWithTheTextureUpright) {
    for (const MeshKind& kind : meshKinds()) {
        SCOPED_TRACE(kind.file);
        GLScene s;
        REQUIRE_GL(s.window);
        ASSERT_TRUE(kind.write(s.dir, kind.file));
        IAnimatedMesh* mesh = s.scene->getMesh(std::string("$MESHES$/") + kind.file);
        ASSERT_TRUE(mesh);
        ASSERT_GE(mesh->getMesh(0)->getMeshBufferCount(), 1);
        const Box3f& box = mesh->getMesh(0)->getBoundingBox();
        EXPECT_NEAR(box.minEdge.z, 50.f, 1e-3f);
        EXPECT_NEAR(box.maxEdge.x, 10.f, 1e-3f);
        EXPECT_NEAR(box.maxEdge.y, 10.f, 1e-3f);

        s.scene->addCameraSceneNode();
        IAnimatedMeshSceneNode* node = s.scene->addAnimatedMeshSceneNode(mesh);
        ASSERT_TRUE(node);
        node->setMaterialTexture(0, quadrantTexture(s.window.driver));
        showTexelsOnly(node);
        s.drawFrame();
        // Back-face culling stays on: the square is only seen when the loader kept its front
        // towards the camera, and each quadrant shows its texel when rows and columns are upright.
        EXPECT_EQ(s.pixel(kCx - 8, kCy - 8), kTexel[0][0]);
        EXPECT_EQ(s.pixel(kCx + 8, kCy - 8), kTexel[0][1]);
        EXPECT_EQ(s.pixel(kCx - 8, kCy + 8), kTexel[1][0]);
        EXPECT_EQ(s.pixel(kCx + 8, kCy + 8), kTexel[1][1]);
        for (auto [x, y] : {std::pair{kCx - 22, kCy}, {kCx + 22, kCy}, {kCx, kCy - 22}, {kCx, kCy + 22}, {2, 2}})
            EXPECT_EQ(s.pixel(x, y) & 0xFFFFFF, 0u) << x << "," << y;
    }
}

TEST(SceneMeshFiles, MaterialColoursComeFromTheMaterialLibraryBesideTheFile) {
    GLScene s;
    REQUIRE_GL(s.window);
    const std::string obj = "mtllib paint.mtl\nv -10 -10 -50\nv 10 -10 -50\nv 10 10 -50\nv -10 10 -50\n"
                            "usemtl red\nf 1 2 3\nf 1 3 4\n";
    const std::string mtl = "newmtl red\nKd 1 0 0\n";
    s.dir.write("painted.obj", std::vector<uint8_t>(obj.begin(), obj.end()));
    s.dir.write("paint.mtl", std::vector<uint8_t>(mtl.begin(), mtl.end()));
    // Through the alias, so the library is found only if Assimp opens it through the file system.
    IAnimatedMesh* mesh = s.scene->getMesh("$MESHES$/painted.obj");
    ASSERT_TRUE(mesh);
    IAnimatedMeshSceneNode* node = s.scene->addAnimatedMeshSceneNode(mesh);
    EXPECT_EQ(node->getMaterial(0).diffuseColor.color, 0xFFFF0000u);
    showTexelsOnly(node);
    s.scene->addCameraSceneNode();
    s.drawFrame();
    EXPECT_EQ(s.pixel(kCx, kCy), 0xFFFF0000u);

    // Without a material the vertices stay white (not Assimp's grey stand-in).
    const std::string bare = "v -10 -10 -50\nv 10 -10 -50\nv 10 10 -50\nf 1 2 3\n";
    s.dir.write("bare.obj", std::vector<uint8_t>(bare.begin(), bare.end()));
    IAnimatedMesh* plain = s.scene->getMesh("$MESHES$/bare.obj");
    ASSERT_TRUE(plain);
    const auto* vertices = static_cast<const Vertex*>(plain->getMesh(0)->getMeshBuffer(0)->getVertices());
    EXPECT_EQ(vertices[0].color.color, 0xFFFFFFFFu);
    EXPECT_EQ(plain->getMesh(0)->getMeshBuffer(0)->getMaterial().diffuseColor.color, 0xFFFFFFFFu);
}

TEST(SceneMeshFiles, CacheKeysOnTheLowerCasedName) {
    GLScene s;
    REQUIRE_GL(s.window);
    IAnimatedMesh* first = loadSquare(s);
    ASSERT_TRUE(first);
    EXPECT_EQ(s.scene->getMesh("$MESHES$/SQUARE.OBJ"), first);
    EXPECT_EQ(s.scene->getMeshCount(), 1);
    // A node keeps its mesh alive after the cache lets go of it.
    IAnimatedMeshSceneNode* node = s.scene->addAnimatedMeshSceneNode(first);
    s.scene->removeMesh(first);
    EXPECT_EQ(s.scene->getMeshCount(), 0);
    EXPECT_EQ(node->getMesh()->getMesh(0)->getMeshBufferCount(), 1);
    EXPECT_EQ(s.scene->addAnimatedMeshSceneNode(nullptr), nullptr);
}

TEST(SceneNodes, PositionRotationAndScaleMoveTheDrawnSquare) {
    GLScene s;
    REQUIRE_GL(s.window);
    IAnimatedMesh* mesh = loadSquare(s);
    ASSERT_TRUE(mesh);
    s.scene->addCameraSceneNode();
    IAnimatedMeshSceneNode* node = s.scene->addAnimatedMeshSceneNode(mesh);
    node->setMaterialTexture(0, quadrantTexture(s.window.driver));
    showTexelsOnly(node);
    struct Case {
        Vec3f position, rotation, scale;
        bool centre, right; // drawn at (kCx, kCy) and at (kCx + 25, kCy)
    };
    const Case cases[] = {
        {{0, 0, 0}, {0, 0, 0}, {1, 1, 1}, true, false},
        {{15, 0, 0}, {0, 0, 0}, {1, 1, 1}, false, true},
        {{0, 0, 0}, {0, 0, 0}, {2, 2, 1}, true, true},
        {{0, 0, 0}, {0, 180, 0}, {1, 1, 1}, false, false}, // turned away from the camera: culled
        {{0, 0, 0}, {0, 0, 90}, {1, 1, 1}, true, false},
    };
    for (const Case& c : cases) {
        node->setPosition(c.position);
        node->setRotation(c.rotation);
        node->setScale(c.scale);
        s.drawFrame();
        EXPECT_EQ((s.pixel(kCx, kCy) & 0xFFFFFF) != 0, c.centre) << c.position.x << " " << c.rotation.y;
        EXPECT_EQ((s.pixel(kCx + 25, kCy) & 0xFFFFFF) != 0, c.right) << c.position.x << " " << c.scale.x;
        EXPECT_TRUE(s.window.driver->getTransform(ETS_WORLD).isIdentity());
    }
    // A positive quarter turn about z turns the square counter-clockwise on the screen: the
    // upper-left texel goes to the lower left.
    EXPECT_EQ(s.pixel(kCx - 8, kCy + 8), kTexel[0][0]);
    EXPECT_EQ(s.pixel(kCx + 8, kCy - 8), kTexel[1][1]);
    node->setVisible(false);
    node->setRotation({0, 0, 0});
    s.drawFrame();
    EXPECT_EQ(s.pixel(kCx, kCy) & 0xFFFFFF, 0u);
}

TEST(SceneCamera, PickingRayRunsFromThePositionThroughTheScreenPointToTheFarPlane) {
    GLScene s;
    REQUIRE_GL(s.window);
    EXPECT_EQ(s.scene->getRayFromScreenCoordinates(Pos2i(0, 0)).end, Vec3f());
    ICameraSceneNode* camera = s.scene->addCameraSceneNode(Vec3f(10, 20, 30), Vec3f(10, 20, 130));
    ASSERT_EQ(s.scene->getActiveCamera(), camera);
    EXPECT_FLOAT_EQ(camera->getAspectRatio(), 160.f / 120.f);
    EXPECT_FLOAT_EQ(camera->getNearValue(), 1.f);
    EXPECT_FLOAT_EQ(camera->getFarValue(), 3000.f);

    Line3f centre = s.scene->getRayFromScreenCoordinates(Pos2i(kCx, kCy));
    EXPECT_EQ(centre.start, Vec3f(10, 20, 30));
    EXPECT_NEAR(centre.end.x, 10.f, 1e-2f);
    EXPECT_NEAR(centre.end.y, 20.f, 1e-2f);
    EXPECT_NEAR(centre.end.z, 3030.f, 1.f);

    // The upper-left corner lies tan(fov / 2) up and that times the aspect ratio to the left.
    const float t = std::tan(camera->getFOV() / 2.f);
    Line3f corner = s.scene->getRayFromScreenCoordinates(Pos2i(0, 0));
    const Vec3f d = corner.end - corner.start;
    EXPECT_NEAR(d.x / d.z, -t * 160.f / 120.f, 1e-3f);
    EXPECT_NEAR(d.y / d.z, t, 1e-3f);

    camera->setFOV(0.5f);
    camera->setFarValue(500.f);
    s.scene->setActiveCameraAspectRatio(2.f);
    corner = s.scene->getRayFromScreenCoordinates(Pos2i(0, 0));
    const Vec3f e = corner.end - corner.start;
    EXPECT_NEAR(e.z, 500.f, 0.5f);
    EXPECT_NEAR(e.x / e.z, -std::tan(0.25f) * 2.f, 1e-3f);

    // With x as the up vector, the top of the screen lies towards +x.
    camera->setUpVector(Vec3f(1, 0, 0));
    const Line3f top = s.scene->getRayFromScreenCoordinates(Pos2i(kCx, 0));
    EXPECT_GT(top.end.x - 10.f, 10.f);
    EXPECT_NEAR(top.end.y, 20.f, 1e-2f);
}

TEST(SceneCamera, ViewFollowsPositionAndTarget) {
    GLScene s;
    REQUIRE_GL(s.window);
    IAnimatedMesh* mesh = loadSquare(s);
    ASSERT_TRUE(mesh);
    IAnimatedMeshSceneNode* node = s.scene->addAnimatedMeshSceneNode(mesh);
    node->setMaterialTexture(0, quadrantTexture(s.window.driver));
    showTexelsOnly(node);
    ICameraSceneNode* camera = s.scene->addCameraSceneNode();
    // Looking from the left of the square at its centre: the square is still in the middle.
    camera->setPosition(Vec3f(-15, 0, 0));
    camera->setTarget(Vec3f(0, 0, 50));
    s.drawFrame();
    EXPECT_NE(s.pixel(kCx, kCy) & 0xFFFFFF, 0u);
    // Looking away: nothing.
    camera->setTarget(Vec3f(-15, 0, -50));
    s.drawFrame();
    EXPECT_EQ(s.pixel(kCx, kCy) & 0xFFFFFF, 0u);
    // No active camera draws nothing and still leaves the world transform at identity.
    s.scene->setActiveCamera(nullptr);
    s.window.driver->setTransform(ETS_WORLD, Matrix4().setTranslation(Vec3f(1, 2, 3)));
    s.drawFrame();
    EXPECT_TRUE(s.window.driver->getTransform(ETS_WORLD).isIdentity());
}

TEST(SceneLights, PointAndDirectionalLightsLightTheSquare) {
    struct Case {
        const char* what;
        bool withLight;
        Vec3f position;
        float radius;
        bool lit;
    };
    const Case cases[] = {
        {"no light", false, {}, 0, false},
        {"point light in front", true, {0, 0, 0}, 1000, true},
        {"point light behind", true, {0, 0, 100}, 1000, false},
        {"directional along +z", true, {0, 0, 5}, 0, true},
        {"directional along -z", true, {0, 0, -5}, -1, false},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.what);
        GLScene s;
        REQUIRE_GL(s.window);
        IAnimatedMesh* mesh = loadSquare(s);
        ASSERT_TRUE(mesh);
        s.scene->addCameraSceneNode();
        s.scene->addAnimatedMeshSceneNode(mesh);
        if (c.withLight) {
            ILightSceneNode* light = s.scene->addLightSceneNode(c.position, FloatColor(1, 0, 0, 1), c.radius);
            ASSERT_TRUE(light);
            if (c.radius <= 0) {
                EXPECT_EQ(light->getLightData().type, DynamicLight::DIRECTIONAL);
                EXPECT_FLOAT_EQ(light->getLightData().radius, 1.f);
                EXPECT_NEAR(light->getPosition().getLength(), 1.f, 1e-6f);
            } else {
                EXPECT_EQ(light->getLightData().type, DynamicLight::POINT);
                EXPECT_EQ(light->getPosition(), c.position);
            }
        }
        s.drawFrame();
        EXPECT_EQ(s.window.driver->getDynamicLightCount(), c.withLight ? 1 : 0);
        const uint32_t p = s.pixel(kCx, kCy);
        if (c.lit)
            EXPECT_GT(red(p), 180) << std::hex << p;
        else
            EXPECT_LT(red(p), 8) << std::hex << p;
        EXPECT_LT(green(p), 8);
        EXPECT_LT(blue(p), 8);
    }
}

TEST(SceneLights, PointLightFadesWithDistanceOverItsRadius) {
    GLScene s;
    REQUIRE_GL(s.window);
    IAnimatedMesh* mesh = loadSquare(s);
    ASSERT_TRUE(mesh);
    s.scene->addCameraSceneNode();
    s.scene->addAnimatedMeshSceneNode(mesh);
    // Lighting is worked out at the vertices; both places see them nearly head-on.
    ILightSceneNode* light = s.scene->addLightSceneNode(Vec3f(0, 0, -50), FloatColor(0, 1, 0, 1), 100);
    s.drawFrame();
    const int close = green(s.pixel(kCx, kCy));
    light->setPosition(Vec3f(0, 0, -500));
    s.drawFrame();
    const int far = green(s.pixel(kCx, kCy));
    EXPECT_GT(close, far + 40);
    EXPECT_GT(far, 0);
    light->setVisible(false);
    s.drawFrame();
    EXPECT_EQ(s.window.driver->getDynamicLightCount(), 0);
}

TEST(SceneManager, ClearRemovesEveryNodeAndLeavesHeldNodesHarmless) {
    GLScene s;
    REQUIRE_GL(s.window);
    IAnimatedMesh* mesh = loadSquare(s);
    ASSERT_TRUE(mesh);
    s.scene->addCameraSceneNode();
    IAnimatedMeshSceneNode* kept = s.scene->addAnimatedMeshSceneNode(mesh);
    ILightSceneNode* light = s.scene->addLightSceneNode();
    EXPECT_EQ(s.scene->getSceneNodeCount(), 3);
    light->remove();
    EXPECT_EQ(s.scene->getSceneNodeCount(), 2);
    kept->grab();
    s.scene->clear();
    EXPECT_EQ(s.scene->getSceneNodeCount(), 0);
    EXPECT_EQ(s.scene->getActiveCamera(), nullptr);
    EXPECT_EQ(s.scene->getMeshCount(), 1); // the cache survives clear
    kept->remove(); // no longer in the scene: nothing happens
    kept->render();
    kept->drop();
    s.drawFrame();
}

TEST(SceneMeshFiles, BadFilesGiveNoMeshAndALogLine) {
    GLScene s;
    REQUIRE_GL(s.window);
    auto text = [](const std::string& t) { return std::vector<uint8_t>(t.begin(), t.end()); };
    auto cut = [](std::vector<uint8_t> bytes) {
        bytes.resize(bytes.size() / 2);
        return bytes;
    };
    std::vector<uint8_t> hugeMd2 = md2Square();
    for (int field = 5; field <= 10; ++field) // every count at its largest
        for (int k = 0; k < 4; ++k)
            hugeMd2[size_t(field * 4 + k)] = 0xFF;
    // Found by fuzzing: no vertices (Assimp clamps indices to count - 1 and reads far off) and
    // a frame size far beyond the file.
    auto md2With = [](int field, uint32_t value) {
        std::vector<uint8_t> bytes = md2Square();
        for (int k = 0; k < 4; ++k)
            bytes[size_t(field * 4 + k)] = uint8_t(value >> (8 * k));
        return bytes;
    };
    std::vector<uint8_t> badMeshVerts = bspSquare();
    // Point the face's mesh vertices past the end of their lump.
    const size_t faceLump = size_t(badMeshVerts[8 + 13 * 8]) | size_t(badMeshVerts[9 + 13 * 8]) << 8;
    badMeshVerts[faceLump + 20] = 0x40;
    std::vector<uint8_t> lumpOutside = bspSquare();
    lumpOutside[8 + 10 * 8 + 5] = 0x7F; // vertex lump length
    const std::vector<uint8_t> xCrash = readSource("tests/scene/data/two-material-lists.x");
    ASSERT_GT(xCrash.size(), 100u);
    const std::pair<const char*, std::vector<uint8_t>> files[] = {
        {"empty.obj", {}},
        {"noise.obj", text("v 1 2\nf 9 9 9\nusemtl\n\x01\x02")},
        {"noise.3ds", text("MM\x10\x00\x00\x00 definitely not a chunk tree")},
        {"cut.3ds", {0x4D, 0x4D, 0xFF, 0xFF, 0xFF, 0x7F, 0x3D, 0x3D}},
        {"cut.x", text("xof 0302txt 0032\nMesh {\n 3;\n 1.0;")},
        {"noise.x", text("xof 0302bin 0032\xFF\xFF\xFF\xFF")},
        {"cut.md2", cut(md2Square())},
        {"huge.md2", hugeMd2},
        {"novertices.md2", md2With(6, 0)},
        {"notexcoords.md2", md2With(7, 0)},
        {"bigframe.md2", md2With(4, 0x00E80038)},
        {"cut.ms3d", cut(ms3dSquare())},
        {"header.ms3d", text("MS3D000000\x04\x00\x00\x00\xFF\xFF")},
        {"cut.bsp", cut(bspSquare())},
        {"short.bsp", text("IBSP")},
        {"version.bsp", text("IBSP\x2F\x00\x00\x00")},
        {"meshverts.bsp", badMeshVerts},
        {"lump.bsp", lumpOutside},
        {"mesh.txt", text("v 0 0 0\n")},
        // Found by fuzzing: crashes Assimp's X reader, which runs in a process of its own.
        {"two-material-lists.x", xCrash},
    };
    for (const auto& [name, bytes] : files) {
        SCOPED_TRACE(name);
        LogCapture log;
        s.dir.write(name, bytes);
        EXPECT_EQ(s.scene->getMesh(std::string("$MESHES$/") + name), nullptr);
        EXPECT_TRUE(log.contains("Could not load mesh", ELL_ERROR));
    }
    LogCapture log;
    EXPECT_EQ(s.scene->getMesh("$MESHES$/missing.obj"), nullptr);
    EXPECT_TRUE(log.contains("because file could not be opened", ELL_ERROR));
    EXPECT_EQ(s.scene->getMesh(static_cast<io::IReadFile*>(nullptr)), nullptr);
    EXPECT_EQ(s.scene->getMeshCount(), 0);
}

TEST(SceneLights, MadeNormalsPointOutOfTheFrontOfAFlatFace) {
    // No normals in the file, and the face lies in z = 0, where mirroring the axes leaves the
    // positions alone: the normals must still come out towards the camera.
    GLScene s;
    REQUIRE_GL(s.window);
    const std::string obj = "v -5 -5 0\nv 5 -5 0\nv 5 5 0\nv -5 5 0\nf 1 2 3\nf 1 3 4\n";
    s.dir.write("flat.obj", std::vector<uint8_t>(obj.begin(), obj.end()));
    IAnimatedMesh* mesh = s.scene->getMesh("$MESHES$/flat.obj");
    ASSERT_TRUE(mesh);
    const auto* v = static_cast<const Vertex*>(mesh->getMesh(0)->getMeshBuffer(0)->getVertices());
    EXPECT_EQ(v[0].normal, Vec3f(0, 0, -1));
    s.scene->addCameraSceneNode(Vec3f(0, 0, -10), Vec3f(0, 0, 0));
    s.scene->addAnimatedMeshSceneNode(mesh);
    s.scene->addLightSceneNode(Vec3f(0, 0, 1), FloatColor(1, 1, 1, 1), 0);
    s.drawFrame();
    EXPECT_EQ(s.pixel(kCx, kCy), 0xFFFFFFFFu);
}
