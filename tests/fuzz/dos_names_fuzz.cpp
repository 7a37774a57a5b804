// The names the Linux target gives the entries of one directory, and the
// way a name given back finds its entry.
//
// Input: host names separated by "/" or zero bytes (the two bytes no host
// name holds); empty names, "." and ".." and repeats are dropped, as no
// directory lists them. Checked: each name finds its own entry; a name given
// back in upper case finds its own entry, one of that very name, or none,
// never another.
#include <string.h>

#include <set>
#include <string>
#include <vector>

#include "../../platform/linux/drives/dos_names.h"
#include "../../platform/linux/walk/listing.h"
#include "fuzz_check.h"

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

    const std::vector<std::string>& names = hosts;
    Listing listing;
    for (const std::string& n : names) {
        ListEntry e{};
        e.host_at = (uint32_t)listing.names.size();
        e.host_len = (uint32_t)n.size();
        listing.names.append(n.c_str(), n.size() + 1);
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
    return 0;
}
