// File objects and archives: the costs the loaders see most often.
#include <cstring>
#include <string>
#include <vector>

#include <benchmark/benchmark.h>

#include "io/CMemWriteFile.h"
#include "io/CZipReader.h"
#include "io/FileHelpers.h"
#include "io/ZipBuilder.h"

namespace {
// Each call copies the bytes into a fresh heap buffer, so an archive opened inside a timing loop
// also pays for one copy of the whole archive. The buffer is not deleted here.
kiln::io::IReadFile* memFile(const std::string& bytes) {
    auto* data = new uint8_t[bytes.size()];
    std::memcpy(data, bytes.data(), bytes.size());
    return kiln::io::createMemoryReadFile(data, static_cast<int32_t>(bytes.size()), "bench.pak", true);
}

// Member i is named data/file<i>.bin and holds size copies of one letter, cycling a to z; for
// example, member 27 is all 'b' because 27 % 26 = 1. A method of 0 stores the members and 8
// deflates them.
std::string archiveOf(int members, int size, uint16_t method) {
    std::vector<marrow::test::ZipMember> list;
    for (int i = 0; i < members; ++i)
        list.push_back({.name = "data/file" + std::to_string(i) + ".bin", .data = std::string(static_cast<size_t>(size), static_cast<char>('a' + i % 26)), .method = method});
    return marrow::test::buildZip(list);
}
} // namespace

// Reading the member list of an archive (done once per archive).
static void BM_ZipOpen(benchmark::State& state) {
    const std::string bytes = archiveOf(static_cast<int>(state.range(0)), 64, 0);
    for (auto _ : state) {
        // The archive is copied and parsed again on every iteration, so the figure includes that
        // copy as well as reading the member list.
        kiln::io::IReadFile* f = memFile(bytes);
        auto* zip = new brindle::io::CZipReader(f, false, false);
        f->drop();
        benchmark::DoNotOptimize(zip->getFileCount());
        zip->drop();
    }
}
BENCHMARK(BM_ZipOpen)->Arg(100)->Arg(1000);

// Opening and reading one member, stored (in place) or deflated (inflated whole).
static void BM_ZipMember(benchmark::State& state) {
    // The archive has 500 members of 16 KiB each, built and opened once outside the loop. The
    // benchmark argument selects stored (0) or deflated (8).
    const std::string bytes = archiveOf(500, 16 * 1024, static_cast<uint16_t>(state.range(0)));
    kiln::io::IReadFile* f = memFile(bytes);
    auto* zip = new brindle::io::CZipReader(f, false, false);
    f->drop();
    std::vector<uint8_t> out(16 * 1024);
    // The counter walks through all 500 members in turn, so iteration 500 opens file0 again and
    // each member is opened equally often.
    int i = 0;
    for (auto _ : state) {
        kiln::io::IReadFile* m = zip->openFile("data/file" + std::to_string(i++ % 500) + ".bin");
        benchmark::DoNotOptimize(m->read(out.data(), static_cast<int32_t>(out.size())));
        m->drop();
    }
    // The byte count assumes that every read returned the full 16 KiB member.
    state.SetBytesProcessed(static_cast<int64_t>(state.iterations()) * 16 * 1024);
    zip->drop();
}
BENCHMARK(BM_ZipMember)->Arg(0)->Arg(8);

// Many small little-endian writes into a growing memory file.
static void BM_MemWriteSmallValues(benchmark::State& state) {
    for (auto _ : state) {
        auto* w = new kiln::io::CMemWriteFile();
        // Each value is 4 bytes, so the 100000 case grows the file to 400000 bytes.
        for (int i = 0; i < state.range(0); ++i)
            kiln::io::writeInt32(w, i);
        benchmark::DoNotOptimize(w->getSize());
        w->drop();
    }
    state.SetItemsProcessed(state.iterations() * state.range(0));
}
BENCHMARK(BM_MemWriteSmallValues)->Arg(1000)->Arg(100000);
