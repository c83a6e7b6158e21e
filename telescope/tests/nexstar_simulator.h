// A NexStar GPS-family hand controller on a pseudo-terminal, answering the published NexStar
// serial command set: echo "Kx", version "V", model "m", the position in 16-bit ("E") and
// 32-bit ("e") fractions of a turn, gotos "R"/"r" and syncs "S"/"s" of either size, tracking
// mode "t"/"T", alignment "J", goto in progress "L", cancel "M", location "w"/"W", time
// "h"/"H", and the 8-byte pass-through "P" (its last byte says how many bytes answer).
#pragma once

#include <cstdint>
#include <cstdio>
#include <cstdlib>
#include <mutex>
#include <string>
#include <vector>

#include "telescope/tests/pty_mount.h"

struct NexStarState {
    uint32_t ra = 0x40000000u, dec = 0xF0000000u; // fractions of a turn, 32 bits
    std::vector<std::string> pass_through;        // the "P" commands received
    std::string gotos;                            // the goto letters received, in order
};

class NexStarSimulator {
  public:
    NexStarState state;
    std::mutex lock;
    PtyMount mount{[this](std::string& pending) { return serve(pending); }};

    const std::string& path() const { return mount.path(); }

  private:
    static uint32_t hex(const std::string& s, size_t at, size_t digits) {
        return static_cast<uint32_t>(std::strtoul(s.substr(at, digits).c_str(), nullptr, 16));
    }

    std::string serve(std::string& pending) {
        std::lock_guard<std::mutex> hold(lock);
        std::string out;
        while (!pending.empty()) {
            const char c = pending[0];
            size_t used = 1;
            char b[32];
            switch (c) {
            case 'K':
                if (pending.size() < 2) return out;
                out += pending[1];
                out += '#';
                used = 2;
                break;
            case 'V': out += std::string("\x04\x15#", 3); break;
            case 'm': out += std::string("\x0e#", 2); break;
            case 'E':
                std::snprintf(b, sizeof b, "%04X,%04X#", state.ra >> 16, state.dec >> 16);
                out += b;
                break;
            case 'e':
                std::snprintf(b, sizeof b, "%08X,%08X#", state.ra, state.dec);
                out += b;
                break;
            case 'R':
            case 'S':
            case 'r':
            case 's': {
                const bool wide = c == 'r' || c == 's';
                const size_t digits = wide ? 8 : 4;
                if (pending.size() < 2 * digits + 2) return out;
                uint32_t a = hex(pending, 1, digits), d = hex(pending, 2 + digits, digits);
                if (!wide) {
                    a <<= 16;
                    d <<= 16;
                }
                state.ra = a;
                state.dec = d;
                if (c == 'R' || c == 'r') state.gotos += c;
                out += '#';
                used = 2 * digits + 2;
                break;
            }
            case 't': out += std::string("\x02#", 2); break;
            case 'T':
                if (pending.size() < 2) return out;
                out += '#';
                used = 2;
                break;
            case 'J': out += std::string("\x01#", 2); break;
            case 'L': out += "0#"; break;
            case 'M': out += '#'; break;
            case 'p': out += "W#"; break;
            case 'w': out += std::string("\x34\x1e\x00\x00\x04\x36\x00\x01#", 9); break;
            case 'h': out += std::string("\x0c\x00\x00\x0c\x12\x1a\x00\x00#", 9); break;
            case 'W':
            case 'H':
                if (pending.size() < 9) return out;
                out += '#';
                used = 9;
                break;
            case 'P':
                if (pending.size() < 8) return out;
                state.pass_through.push_back(pending.substr(0, 8));
                out += std::string(static_cast<unsigned char>(pending[7]), '\0') + "#";
                used = 8;
                break;
            default: break; // not a command of this controller
            }
            pending.erase(0, used);
        }
        return out;
    }
};
