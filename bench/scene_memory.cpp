// What a whole load costs in memory, from the Windows process counters. A process's peak
// only ever grows, so each figure comes from a child process of its own: the bench
// started again with --memory-child, which makes its device, measures one load and
// writes its counters to a file for the parent to read.
#include <cstdio>
#include <fstream>
#include <map>
#include <string>

#include "bench/scene_bench.h"

#ifdef _WIN32
#include <windows.h>
#include <psapi.h>

#include "bench/scene_frames.h"
#include "render/device.h"
#endif

namespace bench {

#ifndef _WIN32

void measureMemory(const std::vector<std::string>&, const std::string&) {
    std::printf("memory: measured in the Windows build only, from its process counters\n");
}

int memoryChild(const std::string&, const std::string&, const std::string&) { return 2; }

#else

namespace {

constexpr double MiB = 1024.0 * 1024.0;

struct Counters {
    double workingSet = 0, peakWorkingSet = 0, privateUsage = 0;
};

Counters counters() {
    PROCESS_MEMORY_COUNTERS_EX c{};
    c.cb = sizeof c;
    GetProcessMemoryInfo(GetCurrentProcess(), reinterpret_cast<PROCESS_MEMORY_COUNTERS*>(&c), sizeof c);
    return {double(c.WorkingSetSize), double(c.PeakWorkingSetSize), double(c.PrivateUsage)};
}

using Record = std::map<std::string, double>;

Record runChild(const std::string& self, const std::string& kind, const std::string& path, const std::string& out) {
    std::remove(out.c_str());
    std::string command = "\"" + self + "\" --memory-child " + kind + " \"" + path + "\" \"" + out + "\"";
    STARTUPINFOA startup{};
    startup.cb = sizeof startup;
    PROCESS_INFORMATION process{};
    if (!CreateProcessA(nullptr, command.data(), nullptr, nullptr, FALSE, 0, nullptr, nullptr, &startup, &process))
        return {};
    WaitForSingleObject(process.hProcess, 10 * 60 * 1000);
    CloseHandle(process.hThread);
    CloseHandle(process.hProcess);
    Record record;
    std::ifstream in(out);
    std::string key;
    double value;
    while (in >> key >> value) record[key] = value;
    return record;
}

// Of a few children, the one whose measure came out least: another process on the
// machine can only make a child's pages slower to come, not fewer.
template <class Measure>
Record leastOf(const std::string& self, const std::string& kind, const std::string& path, const std::string& out,
               int runs, Measure&& measure) {
    Record least;
    for (int run = 0; run < runs; ++run) {
        const Record record = runChild(self, kind, path, out);
        if (record.empty() || record.count("failed")) return record;
        if (least.empty() || measure(record) < measure(least)) least = record;
    }
    return least;
}

double peakAdded(const Record& r) { return r.at("peak_after") - r.at("ws_before"); }
double resident(const Record& r) { return r.at("ws_after"); }

std::string fileName(const std::string& path) {
    const std::size_t slash = path.find_last_of("/\\");
    return slash == std::string::npos ? path : path.substr(slash + 1);
}

// Wine gives no private usage (it reads 0); Windows does.
bool hasPrivate(const Record& r) { return r.at("private_after") > 0; }

void printPeak(const char* label, const Record& r, double data, double buffers) {
    const double added = peakAdded(r);
    std::printf("    %-8s peak +%7.1f MiB = %.2fx the data; less the device buffers %.2fx (target: <= 1.5x)", label,
                added / MiB, added / data, (added - buffers) / data);
    if (hasPrivate(r)) std::printf("; private +%.1f MiB", (r.at("private_after") - r.at("private_before")) / MiB);
    std::printf("\n");
    const double earlier = r.at("peak_before") - r.at("ws_before");
    if (r.at("peak_after") <= r.at("peak_before"))
        std::printf("            (the load never rose above the peak before it, %.1f MiB over: a bound only)\n",
                    earlier / MiB);
}

}  // namespace

int memoryChild(const std::string& kind, const std::string& path, const std::string& out) {
    std::ofstream record(out);
    std::unique_ptr<OstrelDevice> device = makeDevice();
    if (!device) {
        record << "failed 1\n";
        return 1;
    }
    // One frame drawn first, so that what the driver sets up on its first frame lies
    // in the figures from before the load.
    OstrelScene none;
    drawSceneFrame(*device, none);
    const Counters before = counters();
    OstrelScene scene;
    LimitScene limit;
    LoadResult result;
    double buffers = 0;
    if (kind == "peak-real" || kind == "resident-real") {
        if (loadWhole(device.get(), path, scene, result) < 0 || result.objects == 0) {
            record << "failed 1\n";
            return 1;
        }
        for (const auto& mesh : scene.meshes)
            if (mesh->drawable()) buffers += double(mesh->vertexCount) * MeshVertexStride + double(mesh->faceCount) * 12;
        if (kind == "resident-real") drawSceneFrame(*device, scene);
    } else if (kind == "peak-limit" || kind == "resident-bare") {
        if (loadLimit(device->device, device->maxVerticesPerMesh, path, limit) < 0) {
            record << "failed 1\n";
            return 1;
        }
        result.vertices = limit.vertexCount;
        result.faces = limit.faceCount;
        if (limit.vertexBuffer && limit.indexBuffer) buffers = double(limit.dataBytes());
        if (kind == "resident-bare") drawLimitFrame(*device, limit);
    } else {
        record << "failed 1\n";
        return 2;
    }
    const Counters after = counters();
    record << "ws_before " << before.workingSet << "\npeak_before " << before.peakWorkingSet << "\nprivate_before "
           << before.privateUsage << "\nws_after " << after.workingSet << "\npeak_after " << after.peakWorkingSet
           << "\nprivate_after " << after.privateUsage << "\nvertices " << result.vertices << "\nfaces "
           << result.faces << "\ndata " << double(result.dataBytes()) << "\nbuffers " << buffers << "\n";
    return record ? 0 : 1;
}

void measureMemory(const std::vector<std::string>& peakFiles, const std::string& residentFile) {
    char module[MAX_PATH];
    const DWORD length = GetModuleFileNameA(nullptr, module, sizeof module);
    const std::string self(module, length < sizeof module ? length : 0);
    const std::string out = residentFile + ".memory";
    constexpr int Runs = 2;
    std::printf("memory, each line the least of %d child processes of its own; the data is vertices x 44 + faces x 12:\n",
                Runs);
    std::printf("  peak working set added by one load, over the working set just before it:\n");
    for (const std::string& path : peakFiles) {
        const Record real = leastOf(self, "peak-real", path, out, Runs, peakAdded);
        const Record limit = leastOf(self, "peak-limit", path, out, Runs, peakAdded);
        if (real.empty() || real.count("failed") || limit.empty() || limit.count("failed")) {
            std::printf("  %s: a child process failed\n", fileName(path).c_str());
            continue;
        }
        const double data = real.at("data");
        std::printf("  %s (%.0f vertices, %.0f faces): data %.1f MiB, device buffers %.1f MiB\n",
                    fileName(path).c_str(), real.at("vertices"), real.at("faces"), data / MiB,
                    real.at("buffers") / MiB);
        printPeak("Load All", real, data, real.at("buffers"));
        printPeak("limit", limit, data, limit.at("buffers"));
    }

    const Record viewer = leastOf(self, "resident-real", residentFile, out, Runs, resident);
    const Record bare = leastOf(self, "resident-bare", residentFile, out, Runs, resident);
    std::remove(out.c_str());
    if (viewer.empty() || viewer.count("failed") || bare.empty() || bare.count("failed")) {
        std::printf("  resident: a child process failed\n");
        return;
    }
    std::printf("  resident after one frame, %s (%.0f vertices, %.0f faces, data %.1f MiB):\n",
                fileName(residentFile).c_str(), viewer.at("vertices"), viewer.at("faces"), viewer.at("data") / MiB);
    const auto line = [](const char* label, const Record& r) {
        std::printf("    %-54s working set %6.1f MiB (+%6.1f over before the load)", label, r.at("ws_after") / MiB,
                    (r.at("ws_after") - r.at("ws_before")) / MiB);
        if (hasPrivate(r))
            std::printf(", private %6.1f MiB (+%6.1f)", r.at("private_after") / MiB,
                        (r.at("private_after") - r.at("private_before")) / MiB);
        std::printf("\n");
    };
    line("viewer (Load All, buffers, one frame drawn)", viewer);
    line("bare (the limit's arrays and buffers, one frame drawn)", bare);
    std::printf("    viewer / bare: %.2fx the working set (target: <= 1.2x); of what the load added alone %.2fx",
                viewer.at("ws_after") / bare.at("ws_after"),
                (viewer.at("ws_after") - viewer.at("ws_before")) / (bare.at("ws_after") - bare.at("ws_before")));
    if (hasPrivate(viewer) && hasPrivate(bare))
        std::printf("; private %.2fx", viewer.at("private_after") / bare.at("private_after"));
    std::printf("\n");
}

#endif

}  // namespace bench
