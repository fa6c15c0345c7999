// The profile store on any file: every write that is accepted reads back as written
// (trimmed, cut to the longest string), leaves every other key's value as it read
// before, and a refused write leaves the file's bytes alone. Input: the file's bytes, a
// NUL, then writes as section NUL key NUL value NUL.
#include "FuzzSupport.h"
#include "Profile.h"

#include <cstdint>
#include <cstdlib>
#include <fstream>
#include <iterator>
#include <string>
#include <unistd.h>
#include <utility>
#include <vector>

namespace {

std::string_view Trim(std::string_view s) {
    const std::size_t first = s.find_first_not_of(" \t");
    if (first == std::string_view::npos) {
        return {};
    }
    return s.substr(first, s.find_last_not_of(" \t") - first + 1);
}

bool SameName(std::string_view a, std::string_view b) {
    a = Trim(a);
    b = Trim(b);
    if (a.size() != b.size()) {
        return false;
    }
    for (std::size_t i = 0; i < a.size(); ++i) {
        auto fold = [](char c) { return c >= 'a' && c <= 'z' ? static_cast<char>(c - 32) : c; };
        if (fold(a[i]) != fold(b[i])) {
            return false;
        }
    }
    return true;
}

// One place for the profile a process uses; in memory when the machine has /dev/shm, as
// every write is flushed to the disk.
std::string g_strDirectory;

void RemoveProfile() {
    ::unlink((g_strDirectory + "/QUORLEX.INI").c_str());
    ::rmdir(g_strDirectory.c_str());
}

const std::string& ProfileFile() {
    static const std::string path = [] {
        g_strDirectory = ::access("/dev/shm", W_OK) == 0 ? "/dev/shm" : "/tmp";
        g_strDirectory += "/quorlex-fuzz-XXXXXX";
        if (!::mkdtemp(g_strDirectory.data())) {
            qfuzz::Fail("mkdtemp");
        }
        std::atexit(RemoveProfile);
        return g_strDirectory + "/QUORLEX.INI";
    }();
    return path;
}

std::string FileBytes(const std::string& path) {
    std::ifstream in(path, std::ios::binary);
    return std::string(std::istreambuf_iterator<char>(in), std::istreambuf_iterator<char>());
}

} // namespace

extern "C" int LLVMFuzzerTestOneInput(const std::uint8_t* data, std::size_t size) {
    qfuzz::CInput in(data, size);
    const std::string_view nul("\0", 1);
    const std::string text(in.Until(nul));
    const std::string& path = ProfileFile();
    {
        std::ofstream out(path, std::ios::binary | std::ios::trunc);
        out << text;
    }
    CProfile profile(path);

    // The names the file holds are the keys to watch.
    std::vector<std::pair<std::string, std::string>> probes;
    std::string section;
    for (std::size_t at = 0; at < text.size() && probes.size() < 12;) {
        std::size_t lf = text.find('\n', at);
        const std::string_view line =
            std::string_view(text).substr(at, lf == std::string::npos ? std::string::npos : lf - at);
        at = lf == std::string::npos ? text.size() : lf + 1;
        const std::string_view trimmed = Trim(line);
        if (!trimmed.empty() && trimmed.front() == '[') {
            section = std::string(Trim(trimmed.substr(1, trimmed.find(']') - 1)));
        } else if (line.find('=') != std::string_view::npos && !section.empty()) {
            probes.emplace_back(section, std::string(Trim(line.substr(0, line.find('=')))));
        }
    }
    const std::string def = "\x01(missing)";
    std::vector<std::string> values;
    for (const auto& [s, k] : probes) {
        values.push_back(profile.GetString(s, k, def));
        (void)profile.GetInt(s, k, -1);
    }

    for (int write = 0; write < 4 && !in.Rest().empty(); ++write) {
        const std::string s(in.Until(nul));
        const std::string k(in.Until(nul));
        const std::string v(in.Until(nul));
        const std::string before = FileBytes(path);
        const std::string detail = "file: " + qfuzz::Escape(before) + "\nwrite [" + qfuzz::Escape(s) +
                                   "] " + qfuzz::Escape(k) + " = " + qfuzz::Escape(v);
        if (!profile.WriteString(s, k, v)) {
            FUZZ_CHECK(FileBytes(path) == before, detail);
            continue;
        }
        std::string want(Trim(v));
        if (want.size() > CProfile::kMaxString) {
            want.resize(CProfile::kMaxString);
        }
        const std::string got = profile.GetString(s, k, def);
        FUZZ_CHECK(got == want, detail + "\nreads back as " + qfuzz::Escape(got));
        for (std::size_t n = 0; n < probes.size(); ++n) {
            if (SameName(probes[n].first, s) && SameName(probes[n].second, k)) {
                values[n] = got;
                continue;
            }
            const std::string now = profile.GetString(probes[n].first, probes[n].second, def);
            FUZZ_CHECK(now == values[n], detail + "\n[" + qfuzz::Escape(probes[n].first) + "] " +
                                             qfuzz::Escape(probes[n].second) + " was " +
                                             qfuzz::Escape(values[n]) + ", now " + qfuzz::Escape(now));
        }
    }
    return 0;
}
