// An LX200 mount on a pseudo-terminal, answering the published LX200 command set: ":GR#" and
// ":GD#" in the short (HH:MM.T, sDD*MM) or long (HH:MM:SS, sDD*MM:SS) form that ":U#"
// toggles, ":Sr"/":Sd" targets answered '1' (taken) or '0' (invalid), ":MS#" answered '0'
// (slewing; the mount is then at the target), "1<message>#" below the horizon or
// "2<message>#" beyond the upper limit, ":CM#" syncing on the target with a message, and the
// motion, rate, focuser and site commands without a reply (':Sg'/':St' answer '1').
#pragma once

#include <cmath>
#include <cstdio>
#include <cstdlib>
#include <mutex>
#include <string>
#include <vector>

#include "telescope/tests/pty_mount.h"

struct Lx200State {
    double ra_hours = 0.0, dec_deg = 0.0;       // where the mount points
    double target_ra = 0.0, target_dec = 0.0;   // the last target taken
    bool long_form = false;
    double horizon_dec = -90.0;   // targets with a declination below it are "below the horizon"
    double upper_dec = 90.0;      // and above this one "beyond the limit"
    bool answer_targets = true;   // false: a readout that does not answer ':Sr'/':Sd'
    bool reject_targets = false;  // answer every target '0' (invalid)
    std::vector<std::string> commands; // every complete command, in order
    std::string site_longitude;        // the text of the last ':Sg'
};

class Lx200Simulator {
  public:
    Lx200State state;
    std::mutex lock;
    PtyMount mount{[this](std::string& pending) { return serve(pending); }};

    const std::string& path() const { return mount.path(); }

  private:
    static int field(const std::string& s, size_t at) { return std::atoi(s.c_str() + at); }

    // "HH:MM.T" or "HH:MM:SS" -> hours; "sDD*MM" or "sDD*MM:SS" -> degrees. -1000 when the
    // text has neither shape.
    static double parse_ra(std::string s) {
        while (!s.empty() && s[0] == ' ') s.erase(0, 1);
        if (s.size() == 7 && s[2] == ':' && s[5] == '.')
            return field(s, 0) + (field(s, 3) + (s[6] - '0') / 10.0) / 60.0;
        if (s.size() >= 8 && s[2] == ':' && s[5] == ':')
            return field(s, 0) + field(s, 3) / 60.0 + std::atof(s.c_str() + 6) / 3600.0;
        return -1000;
    }
    static double parse_dec(std::string s) {
        while (!s.empty() && s[0] == ' ') s.erase(0, 1);
        if (s.size() < 6 || (s[0] != '+' && s[0] != '-')) return -1000;
        double d = field(s, 1) + field(s, 4) / 60.0;
        if (s.size() >= 9 && s[6] == ':') d += std::atof(s.c_str() + 7) / 3600.0;
        return s[0] == '-' ? -d : d;
    }
    std::string position_ra() const {
        char b[32];
        const double h = std::fmod(state.ra_hours + 24.0, 24.0);
        if (state.long_form) {
            const int s = static_cast<int>(std::floor(h * 3600.0 + 0.5)) % 86400;
            std::snprintf(b, sizeof b, "%02d:%02d:%02d#", s / 3600, s / 60 % 60, s % 60);
        } else {
            const int t = static_cast<int>(std::floor(h * 600.0 + 0.5)) % 14400;
            std::snprintf(b, sizeof b, "%02d:%02d.%d#", t / 600, t / 10 % 60, t % 10);
        }
        return b;
    }
    std::string position_dec() const {
        char b[32];
        const char sign = state.dec_deg < 0 ? '-' : '+';
        const double a = std::fabs(state.dec_deg);
        if (state.long_form) {
            const int s = static_cast<int>(std::floor(a * 3600.0 + 0.5));
            std::snprintf(b, sizeof b, "%c%02d\xdf%02d:%02d#", sign, s / 3600, s / 60 % 60, s % 60);
        } else {
            const int m = static_cast<int>(std::floor(a * 60.0 + 0.5));
            std::snprintf(b, sizeof b, "%c%02d\xdf%02d#", sign, m / 60, m % 60);
        }
        return b;
    }

    std::string serve(std::string& pending) {
        std::lock_guard<std::mutex> hold(lock);
        std::string out;
        for (;;) {
            // A '#' alone clears the mount's command buffer; commands run from ':' to '#'.
            const size_t start = pending.find(':');
            if (start == std::string::npos) {
                pending.clear();
                break;
            }
            const size_t end = pending.find('#', start);
            if (end == std::string::npos) {
                pending.erase(0, start);
                break;
            }
            const std::string c = pending.substr(start + 1, end - start - 1);
            pending.erase(0, end + 1);
            state.commands.push_back(":" + c + "#");
            if (c == "GR") {
                out += position_ra();
            } else if (c == "GD") {
                out += position_dec();
            } else if (c == "U") {
                state.long_form = !state.long_form;
            } else if (c.rfind("Sr", 0) == 0) {
                const double h = parse_ra(c.substr(2));
                const bool ok = h >= 0 && h < 24 && !state.reject_targets;
                if (ok) state.target_ra = h;
                if (state.answer_targets) out += ok ? "1" : "0";
            } else if (c.rfind("Sd", 0) == 0) {
                const double d = parse_dec(c.substr(2));
                const bool ok = d >= -90 && d <= 90 && !state.reject_targets;
                if (ok) state.target_dec = d;
                if (state.answer_targets) out += ok ? "1" : "0";
            } else if (c == "MS") {
                if (state.target_dec < state.horizon_dec) {
                    out += "1Object Below Horizon#";
                } else if (state.target_dec > state.upper_dec) {
                    out += "2Object Below Higher#";
                } else {
                    out += "0";
                    state.ra_hours = state.target_ra;
                    state.dec_deg = state.target_dec;
                }
            } else if (c == "CM") {
                state.ra_hours = state.target_ra;
                state.dec_deg = state.target_dec;
                out += "Coordinates     matched.        #";
            } else if (c.rfind("Sg", 0) == 0 || c.rfind("St", 0) == 0) {
                if (c[1] == 'g') state.site_longitude = c.substr(2);
                out += "1";
            }
        }
        return out;
    }
};
