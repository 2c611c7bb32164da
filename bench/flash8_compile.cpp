// Compiling a 1,000-line program (40 functions of 25 lines: for and while loops with break and
// continue, if-else chains, a switch with a default, for-in with a return, an object literal,
// try/catch/finally, array and text methods, typeof, the conditional operator) for Flash 8: the text
// compiled, lowered, turned into action records and written as DoAction bytes. Times are per 1,000
// lines and set against, in the same binary, the same text compiled and lowered for running
// (counter f8_over_run, goal 2), and against mujs and duk compiling the JavaScript twin with new
// Function (counters f8_over_mujs, goal 1.5, and f8_over_duk). All times are processor times: the
// twins' are the processor time of a run that compiles the text 20 times less that of a run that
// compiles it never, divided by 20.
//
// BM_Flash8DoActionBytes sets the size of our DoAction beside the encoding it does without: the same
// records re-encoded with a ConstantPool of every text pushed twice or more (the most used first, so
// they get one-byte indices) and adjacent Pushes merged where no branch or block boundary lies
// between them; raw and after zlib (counters raw_over_pooled and zlib_over_pooled, goal 1.2 after zlib).
#include <benchmark/benchmark.h>

#include <zlib.h>

#include <algorithm>
#include <ctime>
#include <cstdlib>
#include <cstring>
#include <filesystem>
#include <fstream>
#include <map>
#include <set>
#include <string>
#include <vector>

#include "codegen/avm1_compiler.h"
#include "core/byte_stream.h"
#include "object/deferred_release.h"
#include "object/object.h"
#include "object/script_context.h"
#include "script/action_script.h"
#include "script/compile.h"
#include "script/statement_list.h"
#include "swf/swf_action.h"
#include "swf/swf_record.h"

#include "bench_process.h"
#include "compile_programs.h"
#include "bench_setup.h"

namespace {

// The processor time the calling thread has used, in seconds: the machine is shared, so times are
// processor times on both sides.
double Now() {
    timespec now{};
    clock_gettime(CLOCK_THREAD_CPUTIME_ID, &now);
    return static_cast<double>(now.tv_sec) + static_cast<double>(now.tv_nsec) * 1e-9;
}
double SecondsSince(double start) { return Now() - start; }

CActionScript* NewScript(const std::string& text) {
    CActionScript* script = new CActionScript(1);
    AddReference(script);
    script->SetText(text.c_str());
    return script;
}

void Release(CActionScript* script) {
    ReleaseReference(script);
    ReleaseDeferred();
}

// The phases of one Flash 8 compile, in seconds; the DoAction's bytes in `bytes` when asked.
struct Flash8Times {
    double compile = 0, lower = 0, records = 0, write = 0;
    double Total() const { return compile + lower + records + write; }
};

bool CompileFlash8(const std::string& text, Flash8Times& times, std::string* bytes, int32_t* recordCount) {
    CActionScript* script = NewScript(text);
    CScriptContext ctx;
    double start = Now();
    bool ok = CompileScript(script, kBindSource, &ctx);
    times.compile += SecondsSince(start);
    start = Now();
    ok = ok && LowerStatements(script, nullptr, 0, -1, kBindSource, nullptr, &ctx);
    times.lower += SecondsSince(start);
    CSwfDoAction action;
    start = Now();
    ok = ok && CompileStatementsToAvm1(script, nullptr, 0, 0, action.actions, nullptr, 4, 0, kAvm1AllBranches, &ctx);
    times.records += SecondsSince(start);
    start = Now();
    CByteStream stream;
    action.Write(stream);
    times.write += SecondsSince(start);
    if (bytes != nullptr) bytes->assign(reinterpret_cast<const char*>(stream.data), static_cast<size_t>(stream.length));
    if (recordCount != nullptr) *recordCount = action.actions.Count();
    Release(script);
    return ok && action.actions.Count() > 0;
}

// Our compile for running: the text compiled and lowered as the preview does.
bool CompileForRunning(const std::string& text, double& seconds) {
    CActionScript* script = NewScript(text);
    CObject* owner = new CObject(0);
    AddReference(owner);
    bool ok;
    {
        CScriptContext ctx;
        double start = Now();
        ok = CompileScript(script, 2, &ctx) && LowerStatements(script, nullptr, 0, -1, 2, owner, &ctx);
        seconds += SecondsSince(start);
    }
    ReleaseReference(owner);
    Release(script);
    return ok;
}

// The JavaScript twin: the program as a text compiled `times` times; prints how often.
std::string WriteTwin(const std::string& text, int times) {
    std::string json = "\"";
    for (char ch : text) {
        if (ch == '\n') json += "\\n";
        else if (ch == '"' || ch == '\\') json += std::string("\\") + ch;
        else json += ch;
    }
    json += "\"";
    std::filesystem::path path =
        std::filesystem::temp_directory_path() / ("vorp_flash8_compile_twin" + std::to_string(times) + ".js");
    std::ofstream out(path);
    out << "var source = " << json << ";\n"
        << "for (var i = 0; i < " << times << "; i++) new Function(source);\n"
        << "print(" << times << " + 1);\n";
    return path.string();
}

// The engine's processor seconds for one compile of the twin: a run of 20 compiles less a run of none
// (start-up and reading the text), the faster of three each.
double TwinSeconds(const char* engine, const std::string& twin20, const std::string& twin0) {
    double best[2] = {0, 0};
    const std::string* files[2] = {&twin20, &twin0};
    for (int k = 0; k < 2; ++k) {
        for (int run = 0; run < 3; ++run) {
            std::vector<std::string> arguments = {engine, *files[k]};
            std::string out;
            double cpu = 0;
            if (!RunCaptured(arguments, out, &cpu)) return 0;
            if (run == 0 || cpu < best[k]) best[k] = cpu;
        }
    }
    return (best[0] - best[1]) / 20;
}

void BM_Flash8CompileThousandLines(benchmark::State& state) {
    bench_support::SetupWithScripts();
    const std::string text = compile_programs::Flash8Program();
    const std::string twin20 = WriteTwin(text, 20);
    const std::string twin0 = WriteTwin(text, 0);
    Flash8Times times;
    double running = 0;
    int64_t runs = 0;
    for (auto _ : state) {
        const double before = times.Total();
        if (!CompileFlash8(text, times, nullptr, nullptr)) {
            state.SkipWithError("the Flash 8 compile failed");
            break;
        }
        const double seconds = times.Total() - before;
        if (!CompileForRunning(text, running)) {
            state.SkipWithError("the compile for running failed");
            break;
        }
        ++runs;
        state.SetIterationTime(seconds);
    }
    if (runs == 0) return;
    const double per = static_cast<double>(runs);
    state.counters["compile_ms"] = times.compile / per * 1000;
    state.counters["lower_ms"] = times.lower / per * 1000;
    state.counters["records_ms"] = times.records / per * 1000;
    state.counters["bytes_ms"] = times.write / per * 1000;
    state.counters["run_ms"] = running / per * 1000;
    if (running > 0) state.counters["f8_over_run"] = times.Total() / running;
    for (const char* engine : {"mujs", "duk"}) {
        const double seconds = TwinSeconds(engine, twin20, twin0);
        if (seconds > 0) {
            state.counters[std::string(engine) + "_ms"] = seconds * 1000;
            state.counters[std::string("f8_over_") + engine] = (times.Total() / per) / seconds;
        }
    }
}
BENCHMARK(BM_Flash8CompileThousandLines)->UseManualTime()->Unit(benchmark::kMillisecond)->Iterations(30);

// ---- the pooled encoding ----

struct Action {
    int32_t offset = 0;  // in the original stream
    int32_t end = 0;
    int32_t code = 0;
    std::string body;
};

int32_t U16(const std::string& s, size_t at) {
    return static_cast<uint8_t>(s[at]) | static_cast<uint8_t>(s[at + 1]) << 8;
}
void PutU16(std::string& s, size_t at, int32_t value) {
    s[at] = static_cast<char>(value & 0xFF);
    s[at + 1] = static_cast<char>((value >> 8) & 0xFF);
}

// The actions of a stream of action records (without the end byte).
std::vector<Action> ParseActions(const std::string& bytes) {
    std::vector<Action> actions;
    size_t at = 0;
    while (at < bytes.size()) {
        Action a;
        a.offset = static_cast<int32_t>(at);
        a.code = static_cast<uint8_t>(bytes[at++]);
        if (a.code >= 0x80) {
            const int32_t length = U16(bytes, at);
            at += 2;
            a.body = bytes.substr(at, static_cast<size_t>(length));
            at += static_cast<size_t>(length);
        }
        a.end = static_cast<int32_t>(at);
        actions.push_back(a);
    }
    return actions;
}

// The values of a Push body, one encoded value each (type byte first).
std::vector<std::string> PushValues(const std::string& body) {
    std::vector<std::string> values;
    size_t at = 0;
    while (at < body.size()) {
        const size_t start = at;
        const int type = static_cast<uint8_t>(body[at++]);
        switch (type) {
            case 0: at = body.find('\0', at) + 1; break;
            case 1: case 7: at += 4; break;
            case 4: case 5: case 8: at += 1; break;
            case 6: at += 8; break;
            case 9: at += 2; break;
            default: break;
        }
        values.push_back(body.substr(start, at - start));
    }
    return values;
}

// The block ends and branch targets of the stream: no Push merges across one of them. Each entry
// names the action and the byte of its field, with the old offset the field points to.
struct Field {
    size_t action;
    size_t at;       // byte of the 16-bit field in the body
    int32_t from;    // old offset the field counts from
    int32_t target;  // old offset it reaches
};

std::vector<Field> SizeFields(const std::vector<Action>& actions) {
    std::vector<Field> fields;
    for (size_t i = 0; i < actions.size(); ++i) {
        const Action& a = actions[i];
        auto add = [&](size_t at, int32_t from) {
            int32_t value = U16(a.body, at);
            if (a.code == 0x99 || a.code == 0x9D) value = static_cast<int16_t>(value);
            fields.push_back({i, at, from, from + value});
        };
        if (a.code == 0x99 || a.code == 0x9D || a.code == 0x94) add(0, a.end);
        if (a.code == 0x9B || a.code == 0x8E) add(a.body.size() - 2, a.end);
        if (a.code == 0x8F) {
            const int32_t tryEnd = a.end + U16(a.body, 1);
            const int32_t catchEnd = tryEnd + U16(a.body, 3);
            fields.push_back({i, 1, a.end, tryEnd});
            fields.push_back({i, 3, tryEnd, catchEnd});
            fields.push_back({i, 5, catchEnd, catchEnd + U16(a.body, 5)});
        }
    }
    return fields;
}

std::string EncodeAction(const Action& a) {
    std::string out(1, static_cast<char>(a.code));
    if (a.code >= 0x80) {
        out += "  ";
        PutU16(out, 1, static_cast<int32_t>(a.body.size()));
        out += a.body;
    }
    return out;
}

// The action stream (no end byte) with a ConstantPool in front and merged Pushes; `unmapped` counts
// the branch and block fields whose target is no action start (none when our records are sound).
std::string PooledActions(const std::string& bytes, int32_t& unmapped) {
    std::vector<Action> actions = ParseActions(bytes);
    std::vector<Field> fields = SizeFields(actions);
    std::set<int32_t> boundaries;
    for (const Field& f : fields) boundaries.insert(f.target);
    std::map<std::string, int32_t> uses;
    for (const Action& a : actions)
        if (a.code == 0x96)
            for (const std::string& v : PushValues(a.body))
                if (v[0] == 0) ++uses[v.substr(1, v.size() - 2)];
    std::vector<std::pair<int32_t, std::string>> pooled;
    for (const auto& [text, count] : uses)
        if (count >= 2) pooled.push_back({-count, text});
    std::sort(pooled.begin(), pooled.end());
    if (pooled.size() > 65535) pooled.resize(65535);
    std::map<std::string, int32_t> index;
    std::string pool = "  ";
    PutU16(pool, 0, static_cast<int32_t>(pooled.size()));
    for (size_t k = 0; k < pooled.size(); ++k) {
        index[pooled[k].second] = static_cast<int32_t>(k);
        pool += pooled[k].second;
        pool += '\0';
    }
    // Pushes re-encoded; a Push whose start no field reaches joins the Push before it.
    std::vector<Action> out;
    std::vector<int32_t> newIndexOf(actions.size());
    for (size_t i = 0; i < actions.size(); ++i) {
        Action a = actions[i];
        if (a.code == 0x96) {
            std::string body;
            for (const std::string& v : PushValues(a.body)) {
                auto found = v[0] == 0 ? index.find(v.substr(1, v.size() - 2)) : index.end();
                if (found == index.end()) body += v;
                else if (found->second < 256) body += std::string(1, '\x08') + static_cast<char>(found->second);
                else {
                    body += std::string("\x09  ", 3);
                    PutU16(body, body.size() - 2, found->second);
                }
            }
            a.body = body;
            if (!out.empty() && out.back().code == 0x96 && boundaries.count(a.offset) == 0 &&
                out.back().body.size() + body.size() < 65535) {
                out.back().body += body;
                newIndexOf[i] = static_cast<int32_t>(out.size()) - 1;
                continue;
            }
        }
        newIndexOf[i] = static_cast<int32_t>(out.size());
        out.push_back(a);
    }
    // New offsets, the pool in front; the old offsets the fields reach are mapped onto them.
    const int32_t poolSize = 3 + static_cast<int32_t>(pool.size());
    std::vector<int32_t> newOffset(out.size() + 1);
    int32_t at = poolSize;
    for (size_t k = 0; k < out.size(); ++k) {
        newOffset[k] = at;
        at += static_cast<int32_t>(EncodeAction(out[k]).size());
    }
    newOffset[out.size()] = at;
    std::map<int32_t, int32_t> moved;
    for (size_t i = 0; i < actions.size(); ++i) moved[actions[i].offset] = newOffset[static_cast<size_t>(newIndexOf[i])];
    moved[static_cast<int32_t>(bytes.size())] = at;
    for (const Field& f : fields) {
        auto target = moved.find(f.target);
        auto from = moved.find(f.from);
        if (target == moved.end() || from == moved.end()) {
            ++unmapped;
            continue;
        }
        PutU16(out[static_cast<size_t>(newIndexOf[f.action])].body, f.at, target->second - from->second);
    }
    std::string result = EncodeAction({0, 0, 0x88, pool});
    for (const Action& a : out) result += EncodeAction(a);
    return result;
}

size_t Zlibbed(const std::string& bytes) {
    uLongf size = compressBound(static_cast<uLong>(bytes.size()));
    std::vector<Bytef> packed(size);
    if (compress2(packed.data(), &size, reinterpret_cast<const Bytef*>(bytes.data()), static_cast<uLong>(bytes.size()),
                  9) != Z_OK)
        return 0;
    return size;
}

void BM_Flash8DoActionBytes(benchmark::State& state) {
    bench_support::SetupWithScripts();
    const std::string text = compile_programs::Flash8Program();
    std::string tag;
    int32_t records = 0;
    Flash8Times times;
    if (!CompileFlash8(text, times, &tag, &records)) {
        state.SkipWithError("the Flash 8 compile failed");
        return;
    }
    // The DoAction's actions: after the tag header (long form: 6 bytes), before the end byte.
    const std::string actions = tag.substr(6, tag.size() - 7);
    std::string pooled;
    int32_t unmapped = 0;
    for (auto _ : state) {
        unmapped = 0;
        pooled = PooledActions(actions, unmapped);
        benchmark::DoNotOptimize(pooled.data());
    }
    const double ours = static_cast<double>(tag.size());
    const double theirs = static_cast<double>(pooled.size() + 7);
    if (unmapped != 0) state.SkipWithError("a branch or block size reaches no action start");
    state.counters["records"] = records;
    state.counters["doaction_bytes"] = ours;
    state.counters["pooled_bytes"] = theirs;
    state.counters["raw_over_pooled"] = ours / theirs;
    const double oursPacked = static_cast<double>(Zlibbed(tag));
    const double theirsPacked = static_cast<double>(Zlibbed(std::string(6, ' ') + pooled + '\0'));
    state.counters["zlib_bytes"] = oursPacked;
    state.counters["zlib_pooled_bytes"] = theirsPacked;
    if (theirsPacked > 0) state.counters["zlib_over_pooled"] = oursPacked / theirsPacked;
}
BENCHMARK(BM_Flash8DoActionBytes)->Unit(benchmark::kMillisecond)->Iterations(5);

}  // namespace
