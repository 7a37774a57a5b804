// The 8.3 names the Linux target gives the host names of one directory.
//
// Input: host names separated by "/" or zero bytes (the two bytes no host
// name holds); empty names, "." and ".." and repeats are dropped, as no
// directory lists them. Checked: every name is a valid DOS name (1..8
// characters, a dot and 1..3 more; or, for a host name that begins with a
// dot, the dot and 1..8 characters), in upper case and of the characters DOS
// allows; no two are the same; a host name that is an 8.3 name no sibling
// shares keeps it; and the names do not depend on the order of the listing.
#include <string.h>

#include <algorithm>
#include <memory>
#include <set>
#include <string>
#include <vector>

#include "../../platform/linux/dos_names.h"
#include "fuzz_check.h"

namespace {

bool legal(char c) { return c != '.' && !(c >= 'a' && c <= 'z') && dos_legal_char((uint8_t)c); }

bool valid_dos_name(const char* name, bool dot_name) {
    const size_t len = strlen(name);
    if (dot_name) {
        if (len < 2 || len > 9 || name[0] != '.') return false;
        for (size_t i = 1; i < len; i++)
            if (!legal(name[i])) return false;
        return true;
    }
    const char* dot = strchr(name, '.');
    const size_t stem = dot ? (size_t)(dot - name) : len;
    const size_t ext = dot ? len - stem - 1 : 0;
    if (stem < 1 || stem > 8 || (dot && (ext < 1 || ext > 3))) return false;
    for (size_t i = 0; i < len; i++)
        if (name + i != dot && !legal(name[i])) return false;
    return true;
}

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
    for (size_t i = 0; i < hosts.size(); i++) {
        FUZZ_CHECK(valid_dos_name(names[i].c_str(), hosts[i][0] == '.'), "a valid DOS name");
        FUZZ_CHECK(unique.insert(names[i]).second, "no two names alike");
    }
    // An 8.3 name that no sibling shares is kept as it is.
    for (size_t i = 0; i < hosts.size(); i++) {
        char form[DOS_NAME_SIZE];
        if (!dos_short_form(hosts[i].data(), hosts[i].size(), form)) continue;
        bool shared = false;
        for (size_t j = 0; j < hosts.size() && !shared; j++) {
            char other[DOS_NAME_SIZE];
            shared = j != i && dos_short_form(hosts[j].data(), hosts[j].size(), other) &&
                     strcmp(form, other) == 0;
        }
        if (!shared) FUZZ_CHECK(names[i] == form, "an unshared 8.3 name is kept");
    }
    // The same names whatever the order of the listing.
    std::vector<std::string> reversed(hosts.rbegin(), hosts.rend());
    const std::vector<std::string> again = assign(reversed);
    for (size_t i = 0; i < hosts.size(); i++)
        FUZZ_CHECK(again[hosts.size() - 1 - i] == names[i], "names independent of the order");
    return 0;
}
