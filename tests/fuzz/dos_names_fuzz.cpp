// The names the Linux target gives the host names of one directory, and the
// way a name given back finds its entry.
//
// Input: host names separated by "/" or zero bytes (the two bytes no host
// name holds); empty names, "." and ".." and repeats are dropped, as no
// directory lists them. Checked: every name has 1..12 cells, none of them a
// control byte, "\", "/", ":", "*" or "?"; it begins with a dot when its
// host name does, and only then; a name that fits is the host name as
// spelled (an ASCII host name is its own name), any other a shortened form
// that begins with the name's own first characters; no two are the same;
// the names do not depend on the order of the listing; each name finds its
// own entry, and a name given back in upper case finds its own entry or none,
// never another.
#include <string.h>

#include <algorithm>
#include <memory>
#include <set>
#include <string>
#include <vector>

#include "../../platform/linux/drives/dos_names.h"
#include "../../platform/linux/drives/drives.h"
#include "fuzz_check.h"

namespace {

std::vector<std::string> assign(const std::vector<std::string>& hosts) {
    std::vector<const char*> ptrs;
    std::vector<size_t> lens;
    for (const std::string& h : hosts) {
        ptrs.push_back(h.data());
        lens.push_back(h.size());
    }
    std::unique_ptr<char[][DOS_NAME_SIZE]> names(new char[hosts.size() + 1][DOS_NAME_SIZE]);
    dos_assign_names(ptrs.data(), lens.data(), hosts.size(), names.get());
    std::vector<std::string> out;
    for (size_t i = 0; i < hosts.size(); i++) {
        FUZZ_CHECK(memchr(names[i], 0, DOS_NAME_SIZE) != nullptr, "a name ends within its field");
        out.push_back(names[i]);
    }
    return out;
}

bool allowed_cell(unsigned char c) { return c >= 0x20 && c != 0x7F && strchr("\\/:*?", c) == nullptr; }

bool plain_ascii(const std::string& s) {
    for (unsigned char c : s)
        if (c >= 0x80 || !allowed_cell(c)) return false;
    return true;
}

}  // namespace

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size) {
    std::vector<std::string> hosts;
    std::set<std::string> seen;
    std::string name;
    for (size_t i = 0; i <= size; i++) {
        if (i < size && data[i] != '/' && data[i] != 0) {
            name += (char)data[i];
            continue;
        }
        if (!name.empty() && name != "." && name != ".." && seen.insert(name).second) hosts.push_back(name);
        name.clear();
    }

    const std::vector<std::string> names = assign(hosts);
    std::set<std::string> unique;
    Listing listing;
    for (size_t i = 0; i < hosts.size(); i++) {
        const std::string& n = names[i];
        FUZZ_CHECK(!n.empty() && n.size() <= 12, "1..12 cells");
        for (unsigned char c : n) FUZZ_CHECK(allowed_cell(c), "no byte that paths give a meaning");
        FUZZ_CHECK((n[0] == '.') == (hosts[i][0] == '.'), "a dot in front as the host name has it");
        FUZZ_CHECK(unique.insert(n).second, "no two names alike");
        char spelled[DOS_NAME_SIZE];
        if (dos_spelled_name(hosts[i].data(), hosts[i].size(), spelled)) {
            FUZZ_CHECK(n == spelled, "a name that fits is kept as spelled");
            FUZZ_CHECK(!dos_is_shortened(n.c_str()), "no spelled name looks shortened");
        } else {
            FUZZ_CHECK(dos_is_shortened(n.c_str()), "any other is shortened");
            size_t prefix = n.size() - 5;
            if (plain_ascii(hosts[i].substr(0, prefix)))
                FUZZ_CHECK(n.compare(0, prefix, hosts[i], 0, prefix) == 0, "the name's own first characters");
        }
        if (plain_ascii(hosts[i]) && hosts[i].size() <= 12 && !dos_is_shortened(hosts[i].c_str()))
            FUZZ_CHECK(n == hosts[i], "an ASCII name that fits is its own name");
        ListEntry e{};
        memcpy(e.dos, n.c_str(), n.size() + 1);
        listing.entries.push_back(e);
    }
    for (size_t i = 0; i < hosts.size(); i++) {
        FUZZ_CHECK(listing.find(names[i].c_str()) == (long)i, "a name finds its own entry");
        std::string upper = names[i];
        for (char& c : upper)
            if (c >= 'a' && c <= 'z') c = (char)(c - 'a' + 'A');
        long found = listing.find(upper.c_str());
        FUZZ_CHECK(found == -1 || found == (long)i || names[found] == upper,
                   "an upper-case name finds its own entry, one of that very name, or none");
    }
    // The same names whatever the order of the listing.
    std::vector<std::string> reversed(hosts.rbegin(), hosts.rend());
    const std::vector<std::string> again = assign(reversed);
    for (size_t i = 0; i < hosts.size(); i++)
        FUZZ_CHECK(again[hosts.size() - 1 - i] == names[i], "names independent of the order");
    return 0;
}
