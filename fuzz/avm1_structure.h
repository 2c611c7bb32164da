// The structure rules of compiled AVM1 code, checked on its bytes: every record is whole, every If and
// Jump lands on a record boundary inside the block that holds it, and every With, DefineFunction and
// DefineFunction2 covers a whole number of records inside its own block. Used by the compiler's tests
// and its fuzz target.
#pragma once

#include <cstdint>
#include <set>
#include <string>
#include <vector>

namespace avm1_structure {

// Empty when the bytes (records only, without the end byte) follow the rules, else the first problem.
inline std::string Check(const std::vector<uint8_t>& code) {
    const size_t n = code.size();
    std::set<size_t> boundaries{0};
    struct Branch {
        size_t at;
        long target;
        size_t blockStart;
        size_t blockEnd;
    };
    std::vector<Branch> branches;
    struct Block {
        size_t start;
        size_t end;
    };
    std::vector<Block> blocks{{0, n}};
    size_t p = 0;
    while (p < n) {
        while (blocks.size() > 1 && p >= blocks.back().end) {
            if (p != blocks.back().end) return "a block ends inside a record at " + std::to_string(blocks.back().end);
            blocks.pop_back();
        }
        uint8_t op = code[p];
        size_t end = p + 1;
        size_t payload = p + 3;
        if (op >= 0x80) {
            if (p + 3 > n) return "a record header runs past the end at " + std::to_string(p);
            end = p + 3 + (code[p + 1] | (code[p + 2] << 8));
            if (end > n) return "a record runs past the end at " + std::to_string(p);
        }
        if (end > blocks.back().end) return "a record runs past its block at " + std::to_string(p);
        if (op == 0x99 || op == 0x9D) {
            if (end - payload != 2) return "a branch of the wrong size at " + std::to_string(p);
            int16_t offset = static_cast<int16_t>(code[payload] | (code[payload + 1] << 8));
            branches.push_back({p, static_cast<long>(end) + offset, blocks.back().start, blocks.back().end});
        }
        size_t covered = 0;
        bool opens = false;
        if (op == 0x94 && end - payload == 2) {
            covered = code[payload] | (code[payload + 1] << 8);
            opens = true;
        } else if ((op == 0x8E || op == 0x9B) && end - payload >= 2) {
            covered = code[end - 2] | (code[end - 1] << 8);
            opens = true;
        }
        boundaries.insert(end);
        p = end;
        if (opens) {
            if (p + covered > blocks.back().end) return "a block runs past its own block at " + std::to_string(p);
            blocks.push_back({p, p + covered});
        }
    }
    while (blocks.size() > 1) {
        if (blocks.back().end != n && !boundaries.count(blocks.back().end))
            return "a block ends inside a record at " + std::to_string(blocks.back().end);
        blocks.pop_back();
    }
    for (const Branch& b : branches) {
        if (b.target < static_cast<long>(b.blockStart) || b.target > static_cast<long>(b.blockEnd))
            return "a branch at " + std::to_string(b.at) + " leaves its block";
        if (!boundaries.count(static_cast<size_t>(b.target)))
            return "a branch at " + std::to_string(b.at) + " lands inside a record";
    }
    return "";
}

}  // namespace avm1_structure
