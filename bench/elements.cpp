// What the element base costs, each figure beside an anchor in the same binary: a flat scene graph
// (parent indices, plain 2x3 matrices, struct fields, a std::unordered_map of named values per node)
// doing the same work.
//   Transforms: 10,000 nested elements (a random tree, depth up to 12): every element moved (x one
//     step along), so that every matrix is really rebuilt, then one point per element mapped through
//     its chain to the canvas. Goal: within 2x of the flat graph. A second pair does the same on a tree
//     where nothing moved: the flat graph only maps the points.
//   Hit tests: 10,000 topmost hit tests by the descent of the tree (content bounds kept between
//     changes) against a brute force over every node with precomputed inverses and the same hit
//     areas (a node's own box joined with its children's). Goal: at least as fast.
//   Accessors: x, y and rotation read and written by accessor (goal within 2x of struct fields) and
//     by name (goal within 4x of the map).
//   Memory: sizeof(CImage) and the bytes per created Image and Sprite, property table included:
//     pooled blocks, the elements' matrix blocks (made in chunks of their own, apart from the pool)
//     and their sum (goal at most 4 KiB per Image).
#include <benchmark/benchmark.h>

#include <sys/wait.h>
#include <unistd.h>

#include <algorithm>
#include <cmath>
#include <random>
#include <string>
#include <unordered_map>
#include <vector>

#include "core/pool_alloc.h"
#include "elements/display_classes.h"
#include "elements/image.h"
#include "object/type_registry.h"
#include "shell/startup.h"
#include "values/value_units.h"
#include "bench_setup.h"

namespace {

constexpr int kElements = 10000;
constexpr int kMaxDepth = 12;

using bench_support::Setup;

// An element whose content is a fixed rectangle of its own coordinates.
class Box : public CImage {
public:
    Box(int32_t l, int32_t t, int32_t r, int32_t b) : CImage(1), box_{l, t, r, b} {}
    CRect GetLocalBounds(uint32_t flags) override {
        CRect bounds = GetContentBounds(flags);
        if (bounds.left < bounds.right && bounds.top < bounds.bottom)
            bounds.Union(box_);
        else
            bounds = box_;
        return bounds;
    }

private:
    CRect box_;
};

// One node's values, shared by both scenes.
struct NodeSpec {
    int parent;
    double x, y, sx, sy, hx, hy, rotation, cx, cy;
    int32_t l, t, r, b;
};

std::vector<NodeSpec> RandomTree() {
    std::mt19937 rng(20261214);
    std::uniform_real_distribution<double> unit(0, 1);
    std::vector<NodeSpec> nodes;
    std::vector<int> depth;
    nodes.push_back(NodeSpec{-1, 400, 300, 1, 1, 0, 0, 0, 0, 0, -10, -10, 10, 10});
    depth.push_back(0);
    while (static_cast<int>(nodes.size()) < kElements) {
        int p = static_cast<int>(unit(rng) * nodes.size());
        if (depth[p] >= kMaxDepth)
            continue;
        NodeSpec n{};
        n.parent = p;
        n.x = unit(rng) * 200 - 100;
        n.y = unit(rng) * 200 - 100;
        n.sx = 0.6 + unit(rng) * 0.8;
        n.sy = 0.6 + unit(rng) * 0.8;
        n.hx = unit(rng) < 0.2 ? unit(rng) * 0.2 - 0.1 : 0;
        n.hy = 0;
        n.rotation = unit(rng) < 0.5 ? unit(rng) * 360 : 0;
        n.cx = unit(rng) * 10;
        n.cy = unit(rng) * 10;
        n.l = static_cast<int32_t>(unit(rng) * 40) - 20;
        n.t = static_cast<int32_t>(unit(rng) * 40) - 20;
        n.r = n.l + 2 + static_cast<int32_t>(unit(rng) * 20);
        n.b = n.t + 2 + static_cast<int32_t>(unit(rng) * 20);
        nodes.push_back(n);
        depth.push_back(depth[p] + 1);
    }
    return nodes;
}

// ---- the element tree ----

struct ElementScene {
    std::vector<CImage*> elements;
    explicit ElementScene(const std::vector<NodeSpec>& nodes) {
        for (const NodeSpec& n : nodes) {
            CImage* e = new Box(n.l, n.t, n.r, n.b);
            e->SetPosition(n.x, n.y);
            e->SetScale(n.sx, n.sy);
            e->SetSheerX(n.hx);
            e->SetRotation(n.rotation);
            e->SetCenter(n.cx, n.cy);
            if (n.parent >= 0)
                elements[static_cast<size_t>(n.parent)]->AddUnit(e, -1, kItemParent);
            else
                AddReference(e);
            elements.push_back(e);
        }
        elements[0]->SetOwners(nullptr, nullptr, nullptr, nullptr);
    }
    ~ElementScene() { ReleaseReference(elements[0]); }
};

// ---- the flat anchor ----

struct FlatScene {
    struct Node {
        int parent;
        double x, y, sx, sy, hx, hy, rotation, cx, cy;
        double m[6];    // a b c d tx ty
        double inv[4];  // inverse of the 2x2 part
        double l, t, r, b;
    };
    std::vector<Node> nodes;
    std::vector<std::unordered_map<std::string, double>> named;
    explicit FlatScene(const std::vector<NodeSpec>& specs) {
        for (const NodeSpec& s : specs) {
            Node n{};
            n.parent = s.parent;
            n.x = s.x, n.y = s.y, n.sx = s.sx, n.sy = s.sy, n.hx = s.hx, n.hy = s.hy, n.rotation = s.rotation;
            n.cx = s.cx, n.cy = s.cy;
            n.l = s.l, n.t = s.t, n.r = s.r, n.b = s.b;
            nodes.push_back(n);
            named.push_back({{"x", s.x}, {"y", s.y}, {"rotation", s.rotation}});
        }
    }
    void Rebuild(Node& n) {
        double theta = n.rotation * 3.14159265359 / 180, c = std::cos(theta), s = std::sin(theta);
        n.m[0] = c * n.sx + s * n.hy;
        n.m[1] = c * n.hx - s * n.sy;
        n.m[2] = s * n.sx - c * n.hy;
        n.m[3] = s * n.hx + c * n.sy;
        n.m[4] = n.x;
        n.m[5] = n.y;
        double det = n.m[0] * n.m[3] - n.m[1] * n.m[2];
        n.inv[0] = n.m[3] / det, n.inv[1] = -n.m[1] / det, n.inv[2] = -n.m[2] / det, n.inv[3] = n.m[0] / det;
    }
    void ToGlobal(int i, double& x, double& y) const {
        for (; i >= 0; i = nodes[static_cast<size_t>(i)].parent) {
            const Node& n = nodes[static_cast<size_t>(i)];
            double px = x - n.cx, py = y - n.cy;
            x = n.m[0] * px + n.m[1] * py + n.m[4];
            y = n.m[2] * px + n.m[3] * py + n.m[5];
        }
    }
    void ToLocal(int i, double& x, double& y) const {
        const Node& n = nodes[static_cast<size_t>(i)];
        if (n.parent >= 0)
            ToLocal(n.parent, x, y);
        double px = x - n.m[4], py = y - n.m[5];
        x = n.inv[0] * px + n.inv[1] * py + n.cx;
        y = n.inv[2] * px + n.inv[3] * py + n.cy;
    }
    // The last node in drawing order (depth first, parents before children) whose area holds the
    // point: every node tested, its inverse chain composed beforehand. A node's area is what an
    // element answers hits with: its own box joined with its children's areas as the parent sees
    // them (bounding boxes, rounded outwards).
    std::vector<int> order;
    void JoinChildAreas() {
        for (size_t i = nodes.size(); i-- > 1;) {
            const Node& c = nodes[i];
            Node& p = nodes[static_cast<size_t>(c.parent)];
            double minX = 1e300, minY = 1e300, maxX = -1e300, maxY = -1e300;
            for (double x : {c.l, c.r})
                for (double y : {c.t, c.b}) {
                    double px = x - c.cx, py = y - c.cy;
                    double gx = c.m[0] * px + c.m[1] * py + c.m[4], gy = c.m[2] * px + c.m[3] * py + c.m[5];
                    minX = std::min(minX, gx), maxX = std::max(maxX, gx);
                    minY = std::min(minY, gy), maxY = std::max(maxY, gy);
                }
            p.l = std::min(p.l, std::floor(minX)), p.t = std::min(p.t, std::floor(minY));
            p.r = std::max(p.r, std::ceil(maxX)), p.b = std::max(p.b, std::ceil(maxY));
        }
    }
    std::vector<double> composed;  // per node in drawing order: 6 numbers mapping canvas to local
    void PrepareHits() {
        JoinChildAreas();
        std::vector<std::vector<int>> children(nodes.size());
        for (size_t i = 1; i < nodes.size(); ++i)
            children[static_cast<size_t>(nodes[i].parent)].push_back(static_cast<int>(i));
        order.clear();
        std::vector<int> stack{0};
        while (!stack.empty()) {
            int i = stack.back();
            stack.pop_back();
            order.push_back(i);
            for (auto it = children[static_cast<size_t>(i)].rbegin(); it != children[static_cast<size_t>(i)].rend(); ++it)
                stack.push_back(*it);
        }
        composed.assign(order.size() * 6, 0);
        for (size_t k = 0; k < order.size(); ++k) {
            // Canvas to local is affine: take the images of three points.
            double ox = 0, oy = 0, ux = 1, uy = 0, vx = 0, vy = 1;
            ToLocal(order[k], ox, oy);
            ToLocal(order[k], ux, uy);
            ToLocal(order[k], vx, vy);
            double* c = &composed[k * 6];
            c[0] = ux - ox, c[1] = vx - ox, c[2] = uy - oy, c[3] = vy - oy, c[4] = ox, c[5] = oy;
        }
    }
    int Hit(double x, double y) const {
        for (size_t k = order.size(); k-- > 0;) {
            const double* c = &composed[k * 6];
            double lx = std::floor(c[0] * x + c[1] * y + c[4]), ly = std::floor(c[2] * x + c[3] * y + c[5]);
            const Node& n = nodes[static_cast<size_t>(order[k])];
            if (lx >= n.l && lx < n.r && ly >= n.t && ly < n.b)
                return order[k];
        }
        return -1;
    }
};

const std::vector<NodeSpec>& Specs() {
    static std::vector<NodeSpec> specs = RandomTree();
    return specs;
}

std::vector<double> Points(int n) {
    std::mt19937 rng(7);
    std::uniform_real_distribution<double> unit(0, 1);
    std::vector<double> out;
    for (int i = 0; i < n; ++i) {
        out.push_back(unit(rng) * 1000 - 100);
        out.push_back(unit(rng) * 800 - 100);
    }
    return out;
}

// With moved, every element first moves one step along x (forth and back on alternate passes).
void TransformElements(benchmark::State& state, bool moved) {
    Setup();
    ElementScene scene(Specs());
    double sum = 0, step = 1;
    for (auto _ : state) {
        if (moved) {
            for (CImage* e : scene.elements)
                e->SetX(e->GetX() + step);
            step = -step;
        }
        for (CImage* e : scene.elements)
            e->UpdateMatrix();
        for (CImage* e : scene.elements) {
            double gx, gy;
            e->LocalToGlobal(gx, gy, 1, 2, true);
            sum += gx;
        }
    }
    benchmark::DoNotOptimize(sum);
    state.SetItemsProcessed(state.iterations() * kElements);
}
void BM_TransformsElements(benchmark::State& state) { TransformElements(state, true); }
BENCHMARK(BM_TransformsElements)->Unit(benchmark::kMillisecond);
void BM_TransformsUnmovedElements(benchmark::State& state) { TransformElements(state, false); }
BENCHMARK(BM_TransformsUnmovedElements)->Unit(benchmark::kMillisecond);

// With moved, every node moves as the elements do and every matrix is rebuilt; without, the matrices
// built once stand and only the points are mapped.
void TransformFlat(benchmark::State& state, bool moved) {
    FlatScene flat(Specs());
    for (FlatScene::Node& n : flat.nodes)
        flat.Rebuild(n);
    double sum = 0, step = 1;
    for (auto _ : state) {
        if (moved) {
            for (FlatScene::Node& n : flat.nodes)
                n.x += step;
            step = -step;
            for (FlatScene::Node& n : flat.nodes)
                flat.Rebuild(n);
        }
        for (int i = 0; i < kElements; ++i) {
            double x = 1, y = 2;
            flat.ToGlobal(i, x, y);
            sum += x;
        }
    }
    benchmark::DoNotOptimize(sum);
    state.SetItemsProcessed(state.iterations() * kElements);
}
void BM_TransformsFlatAnchor(benchmark::State& state) { TransformFlat(state, true); }
BENCHMARK(BM_TransformsFlatAnchor)->Unit(benchmark::kMillisecond);
void BM_TransformsUnmovedFlatAnchor(benchmark::State& state) { TransformFlat(state, false); }
BENCHMARK(BM_TransformsUnmovedFlatAnchor)->Unit(benchmark::kMillisecond);

void BM_HitTestsElements(benchmark::State& state) {
    Setup();
    ElementScene scene(Specs());
    std::vector<double> points = Points(kElements);
    CImage* root = scene.elements[0];
    root->FindElementAt(0, 0);   // the content bounds are kept from here on
    int64_t found = 0;
    for (auto _ : state)
        for (size_t i = 0; i < points.size(); i += 2)
            found += root->FindElementAt(points[i], points[i + 1]) != nullptr;
    state.counters["hits"] = static_cast<double>(found) / static_cast<double>(state.iterations());
    state.SetItemsProcessed(state.iterations() * kElements);
}
BENCHMARK(BM_HitTestsElements)->Unit(benchmark::kMillisecond);

void BM_HitTestsBruteForceAnchor(benchmark::State& state) {
    FlatScene flat(Specs());
    for (FlatScene::Node& n : flat.nodes)
        flat.Rebuild(n);
    flat.PrepareHits();
    std::vector<double> points = Points(kElements);
    int64_t found = 0;
    for (auto _ : state)
        for (size_t i = 0; i < points.size(); i += 2)
            found += flat.Hit(points[i], points[i + 1]) >= 0;
    state.counters["hits"] = static_cast<double>(found) / static_cast<double>(state.iterations());
    state.SetItemsProcessed(state.iterations() * kElements);
}
BENCHMARK(BM_HitTestsBruteForceAnchor)->Unit(benchmark::kMillisecond);

void BM_AccessorsElements(benchmark::State& state) {
    Setup();
    ElementScene scene(Specs());
    for (auto _ : state)
        for (CImage* e : scene.elements) {
            e->SetX(e->GetX() + 1);
            e->SetY(e->GetY() - 1);
            e->SetRotation(e->GetRotation() + 0.5);
        }
    state.SetItemsProcessed(state.iterations() * kElements);
}
BENCHMARK(BM_AccessorsElements)->Unit(benchmark::kMillisecond);

void BM_AccessorsStructAnchor(benchmark::State& state) {
    FlatScene flat(Specs());
    for (auto _ : state) {
        for (FlatScene::Node& n : flat.nodes) {
            n.x += 1;
            n.y -= 1;
            n.rotation += 0.5;
        }
        benchmark::ClobberMemory();
    }
    state.SetItemsProcessed(state.iterations() * kElements);
}
BENCHMARK(BM_AccessorsStructAnchor)->Unit(benchmark::kMillisecond);

void BM_NamesElements(benchmark::State& state) {
    Setup();
    ElementScene scene(Specs());
    static const char* const kNames[] = {"x", "y", "rotation"};
    static const double kSteps[] = {1, -1, 0.5};
    for (auto _ : state)
        for (CImage* e : scene.elements)
            for (int k = 0; k < 3; ++k) {
                CUnit* v = e->GetProperty(kNames[k], nullptr);
                AddReference(v);
                double next = v->AsNumber(nullptr) + kSteps[k];
                ReleaseReference(v);
                e->SetProperty(kNames[k], NewNumberUnit(next), 0, nullptr);
            }
    state.SetItemsProcessed(state.iterations() * kElements);
}
BENCHMARK(BM_NamesElements)->Unit(benchmark::kMillisecond);

void BM_NamesMapAnchor(benchmark::State& state) {
    FlatScene flat(Specs());
    static const std::string kNames[] = {"x", "y", "rotation"};
    static const double kSteps[] = {1, -1, 0.5};
    for (auto _ : state) {
        for (auto& node : flat.named)
            for (int k = 0; k < 3; ++k) {
                double next = node.find(kNames[k])->second + kSteps[k];
                node[kNames[k]] = next;
            }
        benchmark::ClobberMemory();
    }
    state.SetItemsProcessed(state.iterations() * kElements);
}
BENCHMARK(BM_NamesMapAnchor)->Unit(benchmark::kMillisecond);

// Bytes per created element, pooled and in matrix blocks, measured in a child process so that the
// pool starts empty.
int64_t PooledBytes() {
    int64_t bytes = 0;
    for (int c = 0; c < kPoolClassCount; ++c)
        bytes += PoolBlocksInUse(c) * kPoolClassSizes[c];
    return bytes;
}

struct ElementBytes {
    double pooled = -1;
    double matrixBlocks = -1;
};

template <class Make>
ElementBytes BytesPerElement(Make make) {
    int pipes[2];
    if (pipe(pipes) != 0)
        return ElementBytes{};
    pid_t pid = fork();
    if (pid == 0) {
        close(pipes[0]);
        constexpr int kCount = 10000;
        std::vector<CUnit*> held(kCount);
        // Units left in the per-type pools by earlier benchmarks would serve part of the requests
        // from blocks already counted: with the pools emptied, every unit an element takes is counted.
        ReleasePooledUnits();
        int64_t before = PooledBytes();
        int64_t blocksBefore = ElementHotBlocksInUse();
        for (int i = 0; i < kCount; ++i) {
            held[static_cast<size_t>(i)] = make();
            AddReference(held[static_cast<size_t>(i)]);
        }
        ElementBytes per;
        per.pooled = static_cast<double>(PooledBytes() - before) / kCount;
        per.matrixBlocks =
            static_cast<double>((ElementHotBlocksInUse() - blocksBefore) * int64_t{sizeof(CElementHot)}) / kCount;
        ssize_t written = write(pipes[1], &per, sizeof per);
        _exit(written == sizeof per ? 0 : 1);
    }
    close(pipes[1]);
    ElementBytes per;
    if (read(pipes[0], &per, sizeof per) != sizeof per)
        per = ElementBytes{};
    close(pipes[0]);
    int status = 0;
    waitpid(pid, &status, 0);
    return per;
}

void BM_ElementMemory(benchmark::State& state) {
    Setup();
    ElementBytes image = BytesPerElement([] { return static_cast<CUnit*>(new CImage(1)); });
    ElementBytes sprite = BytesPerElement([] { return CreateObjectByName("Sprite", nullptr); });
    for (auto _ : state)
        benchmark::DoNotOptimize(image);
    state.counters["sizeof_CImage"] = sizeof(CImage);
    state.counters["pool_bytes_per_Image"] = image.pooled;
    state.counters["matrix_block_bytes_per_Image"] = image.matrixBlocks;
    state.counters["bytes_per_Image"] = image.pooled + image.matrixBlocks;
    state.counters["pool_bytes_per_Sprite"] = sprite.pooled;
    state.counters["matrix_block_bytes_per_Sprite"] = sprite.matrixBlocks;
    state.counters["bytes_per_Sprite"] = sprite.pooled + sprite.matrixBlocks;
}
BENCHMARK(BM_ElementMemory)->Iterations(1);

}  // namespace
