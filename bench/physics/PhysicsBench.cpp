// Box pile benchmark: N unit boxes dropped into a container, stepped 600 times at 1/60 s with
// 10 velocity and 10 position iterations, through
//   - a bare b2World (the Box2D build alone: third_party/box2d, optimised, no assertions),
//   - the physics world directly (CPhysics, with its contact records),
//   - the script class Physics driven from LuaJIT,
//   - LÖVE 11.4's love.physics running the same scene (bench/physics/love), when `love` is
//     installed.
// Prints steps per second of process CPU time (best of a few runs) and the ratio
// against LÖVE, then the touching contacts and awake bodies after the last step of each scene:
// steps of a pile that has fallen asleep cost next to nothing, so a pile that settles sooner
// runs faster without any engine being quicker.
// Usage: bench_physics [runs=3] [steps=600] [only=raw|cpp|lua|love [boxes]]
// With `only`, runs just that variant (for a profiler) and prints its rate per pile size, or
// for the one pile size given.
#include <ctime>
#include <cmath>
#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <string>

#include <lua.hpp>

#include "physics/CPhysics.h"
#include "script/CLuaPhysics.h"

using namespace kiln::box2d;

namespace {

// Process CPU time: the machine is shared, so wall time measures the neighbours as well.
double cpuSeconds() {
    timespec ts;
    clock_gettime(CLOCK_PROCESS_CPUTIME_ID, &ts);
    return ts.tv_sec + ts.tv_nsec * 1e-9;
}

// Layout shared with bench/physics/love/main.lua; keep both in step.
// Worked out in double precision like the Lua side: the pile is chaotic, and positions that
// differ in the last float bit settle into different piles with different contact counts.
struct Pile {
    int cols;
    double width;
    explicit Pile(int n) : cols(static_cast<int>(std::floor(std::sqrt(n) * 0.8))), width(cols * 1.2) {}
    void box(int i, float& x, float& y) const {
        int row = i / cols, col = i % cols;
        x = static_cast<float>(-width / 2 + 0.6 + col * 1.2 + (row % 2) * 0.3 + (i % 7) * 0.01);
        y = static_cast<float>(-1.0 - row * 1.1);
    }
};

// What the pile looks like after the last step; printed beside LÖVE's so that a scene that
// drifted apart (one side asleep early, say) shows up instead of passing as a speed-up.
struct EndState {
    int contacts = -1; // touching contacts
    int awake = -1;    // awake dynamic bodies
};
EndState lastRaw, lastNative;

EndState endState(b2World& world) {
    EndState e{0, 0};
    for (b2Contact* c = world.GetContactList(); c; c = c->GetNext())
        e.contacts += c->IsTouching() ? 1 : 0;
    for (b2Body* b = world.GetBodyList(); b; b = b->GetNext())
        e.awake += b->GetType() == b2_dynamicBody && b->IsAwake() ? 1 : 0;
    return e;
}

double nativeRun(int n, int steps) {
    CPhysics physics(-1000, -1000, 1000, 1000, 0, 10, true);
    Pile pile(n);
    auto addBox = [&](float x, float y, float w, float h, float density) {
        b2BodyDef def;
        def.position.Set(x, y);
        int32_t id = physics.createEntity(def);
        CPhysicsEntity* e = physics.getEntity(id);
        b2PolygonDef pd;
        pd.SetAsBox(w / 2, h / 2);
        pd.density = density;
        physics.addFixture(e, pd);
        setMassFromShapes(e->getBody());
    };
    addBox(0, 1, static_cast<float>(pile.width + 2), 2, 0);
    addBox(static_cast<float>(-pile.width / 2 - 0.5), -60, 1, 120, 0);
    addBox(static_cast<float>(pile.width / 2 + 0.5), -60, 1, 120, 0);
    for (int i = 0; i < n; ++i) {
        float x, y;
        pile.box(i, x, y);
        addBox(x, y, 1, 1, 1);
    }
    double t0 = cpuSeconds();
    for (int i = 0; i < steps; ++i)
        physics.step(1.0f / 60.0f, 10);
    double s = cpuSeconds() - t0;
    lastNative = endState(*physics.getWorld());
    return steps / s;
}

// The same pile on a bare b2World: what the Box2D build alone costs, without the entity
// layer and its contact listener.
double rawRun(int n, int steps) {
    b2World world(b2Vec2(0, 10));
    Pile pile(n);
    auto addBox = [&](float x, float y, float w, float h, float density) {
        b2BodyDef def;
        def.position.Set(x, y);
        def.type = density > 0 ? b2_dynamicBody : b2_staticBody;
        b2PolygonShape shape;
        shape.SetAsBox(w / 2, h / 2);
        b2FixtureDef fd;
        fd.shape = &shape;
        fd.density = density;
        fd.friction = 0.2f;
        world.CreateBody(&def)->CreateFixture(&fd);
    };
    addBox(0, 1, static_cast<float>(pile.width + 2), 2, 0);
    addBox(static_cast<float>(-pile.width / 2 - 0.5), -60, 1, 120, 0);
    addBox(static_cast<float>(pile.width / 2 + 0.5), -60, 1, 120, 0);
    for (int i = 0; i < n; ++i) {
        float x, y;
        pile.box(i, x, y);
        addBox(x, y, 1, 1, 1);
    }
    double t0 = cpuSeconds();
    for (int i = 0; i < steps; ++i)
        world.Step(1.0f / 60.0f, 10, 10);
    double s = cpuSeconds() - t0;
    lastRaw = endState(world);
    return steps / s;
}

const char* kScriptScene = R"(
local n, steps = ...
local p = Physics(-1000, -1000, 1000, 1000, 0, 10)
local cols = math.floor(math.sqrt(n) * 0.8)
local width = cols * 1.2
local function box(x, y, w, h, density)
    local e = p:createEntity({}, x, y)
    p:addBoxShape(e, {width = w, height = h, density = density})
    p:activateEntity(e)
end
box(0, 1, width + 2, 2, 0)
box(-width / 2 - 0.5, -60, 1, 120, 0)
box(width / 2 + 0.5, -60, 1, 120, 0)
for i = 0, n - 1 do
    local row, col = math.floor(i / cols), i % cols
    box(-width / 2 + 0.6 + col * 1.2 + (row % 2) * 0.3 + (i % 7) * 0.01, -1 - row * 1.1, 1, 1, 1)
end
return function()
    for i = 1, steps do p:update(1 / 60, 10) end
end
)";

double scriptRun(int n, int steps) {
    lua_State* L = luaL_newstate();
    luaL_openlibs(L);
    kiln::lua::CLuaBox2dLibrary library(L);
    if (luaL_loadstring(L, kScriptScene)) {
        std::fprintf(stderr, "%s\n", lua_tostring(L, -1));
        lua_close(L);
        return 0;
    }
    lua_pushinteger(L, n);
    lua_pushinteger(L, steps);
    if (lua_pcall(L, 2, 1, 0)) {
        std::fprintf(stderr, "%s\n", lua_tostring(L, -1));
        lua_close(L);
        return 0;
    }
    double t0 = cpuSeconds();
    lua_pcall(L, 0, 0, 0);
    double s = cpuSeconds() - t0;
    lua_close(L);
    return steps / s;
}

EndState lastLove;

// Runs the LÖVE scene and reads its steps_per_second; 0 when LÖVE is not there.
double loveRun(int n, int steps) {
    std::string cmd = "SDL_VIDEODRIVER=offscreen SDL_AUDIODRIVER=dummy love '" MARROW_BENCH_LOVE_DIR "' " +
                      std::to_string(n) + " " + std::to_string(steps) + " 2>/dev/null";
    FILE* f = popen(cmd.c_str(), "r");
    if (!f)
        return 0;
    char line[512];
    double rate = 0;
    while (std::fgets(line, sizeof line, f)) {
        if (const char* at = std::strstr(line, "steps_per_second="))
            rate = std::atof(at + std::strlen("steps_per_second="));
        if (const char* at = std::strstr(line, "touching="))
            lastLove.contacts = std::atoi(at + std::strlen("touching="));
        if (const char* at = std::strstr(line, "awake="))
            lastLove.awake = std::atoi(at + std::strlen("awake="));
    }
    pclose(f);
    return rate;
}

template <class Fn>
double best(int runs, Fn&& fn) {
    double b = 0;
    for (int i = 0; i < runs; ++i) {
        double r = fn();
        if (r > b)
            b = r;
    }
    return b;
}

} // namespace

int main(int argc, char** argv) {
    int runs = argc > 1 ? std::max(1, std::atoi(argv[1])) : 3;
    int steps = argc > 2 ? std::max(1, std::atoi(argv[2])) : 600;
    const char* only = argc > 3 ? argv[3] : nullptr;
    bool haveLove = std::system("command -v love >/dev/null 2>&1") == 0;
    if (only) {
        int sizes[2] = {500, 2000};
        int count = 2;
        if (argc > 4) {
            sizes[0] = std::max(1, std::atoi(argv[4]));
            count = 1;
        }
        for (int k = 0; k < count; ++k) {
            int n = sizes[k];
            double rate = !std::strcmp(only, "raw")    ? best(runs, [&] { return rawRun(n, steps); })
                          : !std::strcmp(only, "cpp")  ? best(runs, [&] { return nativeRun(n, steps); })
                          : !std::strcmp(only, "lua")  ? best(runs, [&] { return scriptRun(n, steps); })
                          : !std::strcmp(only, "love") ? best(runs, [&] { return loveRun(n, steps); })
                                                       : -1;
            if (rate < 0) {
                std::fprintf(stderr, "unknown variant '%s' (raw, cpp, lua, love)\n", only);
                return 2;
            }
            std::printf("%s %d boxes: %.1f steps/s\n", only, n, rate);
        }
        return 0;
    }
    std::printf("box pile, %d steps at 1/60 s, 10+10 iterations, best of %d runs\n", steps, runs);
    std::printf("%6s %12s %12s %14s %10s %10s %10s %10s\n", "boxes", "b2World/s", "CPhysics/s",
                "Physics(lua)/s", "love/s", "raw/love", "C++/love", "lua/love");
    EndState ends[2][3];
    for (int n : {500, 2000}) {
        lastLove = EndState();
        double raw = best(runs, [&] { return rawRun(n, steps); });
        double native = best(runs, [&] { return nativeRun(n, steps); });
        double script = best(runs, [&] { return scriptRun(n, steps); });
        double love = haveLove ? best(runs, [&] { return loveRun(n, steps); }) : 0;
        if (love > 0)
            std::printf("%6d %12.1f %12.1f %14.1f %10.1f %10.2f %10.2f %10.2f\n", n, raw, native,
                        script, love, raw / love, native / love, script / love);
        else
            std::printf("%6d %12.1f %12.1f %14.1f %10s %10s %10s %10s\n", n, raw, native, script,
                        "n/a", "-", "-", "-");
        std::fflush(stdout);
        ends[n == 500 ? 0 : 1][0] = lastRaw;
        ends[n == 500 ? 0 : 1][1] = lastNative;
        ends[n == 500 ? 0 : 1][2] = lastLove;
    }
    std::printf("after the last step (touching contacts / awake bodies, last run):\n");
    std::printf("%6s %14s %14s %14s\n", "boxes", "b2World", "CPhysics", "love");
    for (int k = 0; k < 2; ++k) {
        auto cell = [](const EndState& e) {
            static char buf[4][32];
            static int next = 0;
            char* b = buf[next++ % 4];
            if (e.contacts < 0)
                std::snprintf(b, 32, "-");
            else
                std::snprintf(b, 32, "%d / %d", e.contacts, e.awake);
            return b;
        };
        std::printf("%6d %14s %14s %14s\n", k ? 2000 : 500, cell(ends[k][0]), cell(ends[k][1]),
                    cell(ends[k][2]));
    }
    return 0;
}
